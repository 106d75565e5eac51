#pragma once
// QuestUI is the HUD's quest layer: one full-screen layer that lets clicks through except on its
// own widgets. It keeps the latest quest state from the server and shows the tracked quests in a
// tracker under the minimap, puts quest marks over the non-player characters, gives the minimap
// the quest places of the current map, opens the quest menu and quest dialog the server sends
// (answered through the server's current prompt), the quest journal (where the player picks the
// tracked quests, abandons quests and sees their places on a small map), and shows the
// getting-started checklist card.
//
// Sources: quest_ui.cpp (state, tracker, marks, places, notes), quest_ui_windows.cpp (the quest
// windows and their builders), quest_ui_journal.cpp (the journal and its map) and
// quest_ui_tutorial.cpp (the checklist card).
//
// Lifetime: the HUD's child for the whole run; `hud` is set before it joins the tree; it keeps its
// states across maps. Main thread only.
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/text/font.h"
#include "engine/ui/control.h"
#include "engine/ui/panel_container.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class Label;
class RichTextLabel;
}  // namespace engine

namespace nadrel {

class WorldHud;

// The panel of tracker cards, the folded bar and the tutorial card: a dark rounded card with a
// coloured stripe down its left side.
class QuestCard : public engine::PanelContainer {
 public:
  explicit QuestCard(engine::Color stripe, float border_a = 0.22f, std::array<float, 4> margins = {10, 7, 10, 8});
  engine::Color stripe;
  void set_border_alpha(float a);

 protected:
  void _draw(engine::DrawList& list) override;
};

class QuestUI : public engine::Control {
 public:
  static constexpr const char* QW_SAY = "#ddd5c3";
  static constexpr const char* QW_READY = "#8fe0a2";
  static constexpr const char* QW_PROG = "#ffd23f";
  static constexpr const char* STORY_COL = "#ff9f43";
  static constexpr const char* STORY_LIGHT = "#ffbf73";
  // Mark colours: "!" and "?" for story NPCs, and for every other NPC.
  static constexpr const char* MARK_STORY_OFFER = "#ffd23f";
  static constexpr const char* MARK_STORY_TURNIN = "#ffcf6a";
  static constexpr const char* MARK_SIDE_OFFER = "#89cff0";
  static constexpr const char* MARK_SIDE_TURNIN = "#b8e3f8";
  static constexpr const char* MARK_BUSY = "#9aa0b0";
  static constexpr const char* MARK_OUTLINE = "#05070c";
  static constexpr double FINISH_HOLD_S = 9.0;
  static constexpr double WALK_S = 1.5;
  static constexpr double RUN_S = 1.0;

  QuestUI();
  ~QuestUI() override;

  WorldHud* hud = nullptr;
  // The latest QuestState; empty until the first.
  engine::Json state = engine::Json::object();
  // The latest TutorialState; empty until the first.
  engine::Json tut = engine::Json::object();

  // Gives a label the look of a quest mark: "!" work on offer (a story "!" is shown as "*"), "?" a
  // quest to hand in, "…" one in progress.
  static void style_mark(engine::Label* label, const std::string& m, bool story);
  static engine::Color mark_color(const std::string& m, bool story);
  // The interface font at its heaviest weight, made once.
  static const engine::Font& mark_font();

  // --- what the HUD and the others call ---
  void entered(const engine::Json& d);
  void on_event(const std::string& name, const engine::Json& d);
  bool is_open() const;
  bool main_shown() const;
  // The quest places of the current area: the main quest's (with `main` 1) first, then those of
  // the tracked quests.
  engine::Json map_markers() const;
  void tick(double dt);
  // Whether a place lies in an area: its `m` is the area id cut at the first "#".
  static bool in_area(const engine::Json& loc, const std::string& area);

  // --- quest windows ---
  static constexpr const char* KIND_ICON_READY = "✔";
  struct Kind {
    const char* icon;
    const char* tag;
    engine::Color color;
  };
  static Kind kind_of(const std::string& k);
  void _menu(const engine::Json& d);
  void _dialog(const engine::Json& d);
  void _answer(const std::string& v);
  void _close();
  engine::BoxContainer* _win(float width = 460, float height = 0, std::array<float, 4> margins = {20, 18, 20, 16});
  engine::Control* window() const { return _window.get(); }
  bool journal_open() const { return _window.get() && _is_journal; }
  // The reward chips' texts, in order.
  static std::vector<std::pair<std::string, std::string>> reward_chips(const engine::Json& rw);

  // --- journal ---
  void toggle_journal();
  void _open_journal();
  void _set_shown(const std::string& id, bool on);
  std::string _journal_sel;
  // The journal map's view: canvas units per map pixel and the map point at the canvas origin.
  struct JournalView {
    double k = 1;
    engine::Vec2 o;
  };
  static JournalView journal_view(const engine::Json& here, engine::Vec2 player, engine::Vec2 map_px);
  // The note under the journal map ("" when places lie on this map).
  static std::string away_note(const engine::Json& locs, const std::string& area);
  engine::Control* abandon_confirm() const { return _confirm.get(); }

  // --- tutorial ---
  void tutorial(const engine::Json& d);
  void step_done(const std::string& step);
  void place_tutorial(float top);
  // The getting-started card (hidden when there is nothing to show), or null before it is built.
  engine::Control* tutorial_card() const;
  static std::array<std::string, 2> step_text(const std::string& step, bool touch);
  static std::string kbd(const std::string& label);
  // The card's texts for the current state (tests read them).
  engine::Label* tut_head() const { return _tut_head; }
  engine::Label* tut_title() const { return _tut_title; }
  engine::RichTextLabel* tut_body() const { return _tut_label; }
  engine::BoxContainer* tut_pips() const { return _tut_pips; }
  engine::Button* tut_skip() const { return _tut_skip; }
  float pip_alpha(double t) const;
  // Whether a step is reported by the client now.
  bool tut_takes(const std::string& step) const;

  // --- parts ---
  engine::Control* _tracker_panel = nullptr;
  engine::BoxContainer* _tracker = nullptr;
  bool _tracker_has = false;
  QuestCard* _tut_panel = nullptr;
  void _render_tracker();
  void _apply_marks();
  void _render_tut();
  // The clock (seconds) and whether touch controls are wanted; tests replace them.
  std::function<double()> now_source;
  std::function<bool()> touch_source;

 protected:
  void _enter_tree() override;
  void _gui_input(const engine::InputEvent& event) override;

 private:
  double _now() const;
  bool _touch() const;
  static void _drop_children(engine::Control* c);
  std::string _area() const;
  void _track_card(const std::string& qid, const std::string& title, const std::vector<std::pair<std::string, std::string>>& lines,
                   engine::Color stripe, engine::Color title_col);
  std::unique_ptr<engine::Control> _head_row(int count, bool folded);
  void _build_tut();
  void _finished();
  void _on_server(const std::string& name, const engine::Json& d);
  void _journal_map(engine::BoxContainer* into, const engine::Json& locs);

  engine::Weak<engine::Control> _window;
  bool _is_journal = false;
  engine::Weak<engine::Control> _confirm;
  // The last menu or dialog and the prompt it answers, shown again when an answer fails and the
  // same prompt comes back.
  std::string _last_kind;
  engine::Json _last_data;
  std::string _last_prompt;
  bool _answered = false;
  bool _hooked = false;
  // tutorial
  engine::Label* _tut_head = nullptr;
  engine::Label* _tut_title = nullptr;
  engine::RichTextLabel* _tut_label = nullptr;
  engine::Button* _tut_skip = nullptr;
  engine::BoxContainer* _tut_pips = nullptr;
  engine::Control* _tut_cur = nullptr;
  double _tut_win_until = 0;
  double _walk_t = 0, _run_t = 0;
};

}  // namespace nadrel
