#pragma once
// WorldHud is the heads-up display over the world. So far it has the loading cover (a plain dark
// cover with the area's title), the two input questions the world and the game-pad driver ask
// every frame (is a blocking window open, is the player typing), and the number format the item
// windows share; party frames, bars, the action bar, feeds, dialogs, boss and duel displays, the
// death screen and the minimap come later behind the same calls, which do nothing yet.
//
// Lifetime: made once by the world screen, which sets `world` before it joins the tree; lives as
// long as the screen, drawn above everything in it. Main thread only.
#include "engine/platform/json.h"
#include "engine/ui/control.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class ColorRect;
class Label;
class Tween;
}  // namespace engine

namespace nadrel {

class MobEnt;
class Voice;
class WorldScreen;

class WorldHud : public engine::Control {
 public:
  static constexpr double COVER_FADE_S = 0.25;
  static constexpr float COVER_TITLE_PX = 28.0f;

  WorldHud();

  // Set by the world screen before the HUD joins the tree.
  WorldScreen* world = nullptr;
  // The one voice player: NPC, boss, quest, story-scroll and story-scene lines go through it.
  Voice* voice = nullptr;

  // A non-empty title shows the loading cover with it; an empty one lifts it with a short fade.
  void loading(const std::string& title);
  // Whether the cover is up (shown and not being lifted).
  bool covered() const { return _covered; }
  const std::string& cover_title() const { return _cover_title; }
  engine::ColorRect* cover() const { return _cover; }

  // True while a window that blocks the world is open.
  bool blocking() const;
  // True while the chat input has the keyboard focus.
  bool typing() const;
  // |n| in decimal digits with a comma between groups of three, "-" in front when negative.
  static std::string _thousands(std::int64_t n);

  // What the world screen tells the HUD; each is a no-op until its display exists.
  void entered(const engine::Json& entry);
  void set_self(const engine::Json& self_state);
  void set_paused(bool paused, bool fade = false, bool text_ui = false,
                  const engine::Json& dungeon = nullptr);
  void show_down(double seconds);
  void hide_down(std::int64_t gold_lost);
  bool is_down = false;
  void reward(const engine::Json& r);
  void story_banner(const std::string& title, const std::string& line, const std::string& col);
  void level_banner(int level, const std::string& name);
  void npc_dialog(const std::string& name, const std::string& text, const std::string& vo = "");
  void confirm(const engine::Json& payload);
  void gathered(const engine::Json& payload);
  void boss_event(const engine::Json& payload);
  void duel_state(const engine::Json& payload);
  void quest_event(const std::string& name, const engine::Json& payload);
  void tutorial_event(const engine::Json& payload);
  void boss_state(const engine::Json& snap, MobEnt* ent);
  void boss_near(const std::string& name);
  void hurt_flash();
  void telegraph(const engine::Json& ev);
  void gather_bar(double seconds, const std::string& kind, const engine::Json& node = nullptr);
  bool gathering() const { return false; }
  void boss_say(const engine::Json& ev);
  void tick(double delta_s);
  void toggle_journal();
  void channel_picker();
  // The active-events widget's `reopen` and the quest layer's tutorial `step_done`.
  void reopen_events();
  void tutorial_step_done(const std::string& step);
  void toggle_inventory();
  void toggle_map();
  void toggle_target(int member);
  std::optional<std::string> potion_target() const { return std::nullopt; }
  void focus_chat();
  void hint(const std::string& text);
  void feed(const std::string& rich_text);

 private:
  engine::ColorRect* _cover = nullptr;
  engine::Label* _cover_label = nullptr;
  bool _covered = false;
  std::string _cover_title;
  std::shared_ptr<engine::Tween> _fade;
  // The hero left with a teleport beam and lands with one when the world shows again.
  bool _tp_pending = false;
  void _teleport(bool out);
};

}  // namespace nadrel
