#pragma once
// QuestUI is the HUD's quest layer: the tracker, the quest marks over non-player characters, the
// quest windows, the journal and the tutorial card. For now it holds the look of the quest marks
// (shared with the character entities, the shrine and the minimap) and the calls the HUD makes,
// which do nothing until the layer is built around them.
//
// Lifetime: the HUD's child for the whole run; `hud` is set before it joins the tree. Main thread
// only.
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/text/font.h"
#include "engine/ui/control.h"

#include <string>

namespace engine {
class Label;
}

namespace nadrel {

class WorldHud;

class QuestUI : public engine::Control {
 public:
  // Mark colours: "!" and "?" for story NPCs, and for every other NPC.
  static constexpr const char* MARK_STORY_OFFER = "#ffd23f";
  static constexpr const char* MARK_STORY_TURNIN = "#ffcf6a";
  static constexpr const char* MARK_SIDE_OFFER = "#89cff0";
  static constexpr const char* MARK_SIDE_TURNIN = "#b8e3f8";
  static constexpr const char* MARK_BUSY = "#9aa0b0";
  static constexpr const char* MARK_OUTLINE = "#05070c";

  QuestUI();

  WorldHud* hud = nullptr;

  // Gives a label the look of a quest mark: "!" work on offer (a story "!" is shown as "*"), "?" a
  // quest to hand in, "…" one in progress.
  static void style_mark(engine::Label* label, const std::string& m, bool story);
  static engine::Color mark_color(const std::string& m, bool story);
  // The interface font at its heaviest weight, made once.
  static const engine::Font& mark_font();

  // The last quest state (QuestState); its `npcs` maps NPC names to marks.
  engine::Json state = engine::Json::object();
  // The quest places of the current map.
  engine::Json map_markers() const;

  // What the HUD asks of the layer.
  bool is_open() const { return false; }
  void on_event(const std::string& name, const engine::Json& data);
  void tutorial(const engine::Json& data);
  void step_done(const std::string& step);
  void toggle_journal();
  void entered(const engine::Json& d);
  void tick(double dt) { (void)dt; }
  void place_tutorial(float top) { (void)top; }
  engine::Control* _tracker_panel = nullptr;
  engine::Control* _tut_panel = nullptr;
};

}  // namespace nadrel
