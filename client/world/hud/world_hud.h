#pragma once
// WorldHud is the heads-up display over the world: one full-screen overlay that lets the pointer
// through (only its panels take it) and owns every in-world display: the party frames, the bottom
// column with the gather box, the action bar and the experience bar, the feed, the NPC speech box,
// the help and hint strips, the warning banners, the boss and duel displays, the death screen, the
// minimap, the active-events panel, the quest layer, the touch controls and, over all of them, the
// loading and teleport cover with its iris and motes.
//
// It has no server connection of its own: the world screen, the main shell, the windows host, the
// pad driver and the monster entities call its operations. Timings read the tree's monotonic clock
// in seconds, so the whole display runs on a hand-stepped clock in tests.
//
// Sources: world_hud.cpp (construction, scaling, party frames, bag warning, the bottom-left stack),
// world_hud_tick.cpp (the tick, input state, help and hint strips, banners), world_hud_bar.cpp
// (the action bar, the binding picker and the potion target), world_hud_feed.cpp (feed, rewards,
// gathering, NPC speech and yes/no questions), world_hud_cover.cpp (the cover, the area title
// and the death screen), world_hud_boss.cpp (the boss panel, boss lines, warnings, ground
// markings, world-boss news and story banners) and world_hud_duel.cpp (the duel display and the
// channel picker).
//
// Lifetime: made once by the world screen, which sets `world` before it joins the tree; lives as
// long as the screen. Main thread only.
#include "engine/core/object.h"
#include "engine/core/scheduler.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/ui/control.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class ColorRect;
class Label;
class Material;
class PanelContainer;
class ProgressBar;
class RichTextLabel;
class Tween;
}  // namespace engine

namespace nadrel {

class DungeonLoad;

class EventsWidget;
class GradBar;
class HotSlot;
class Minimap;
class MobEnt;
class QuestUI;
class TouchControls;
class Voice;
class WorldScreen;

// One party frame: index 0 is the player's own hero.
struct PartyFrame {
  engine::PanelContainer* panel = nullptr;
  engine::Label* name = nullptr;
  engine::Label* lv = nullptr;
  GradBar* hp = nullptr;
  GradBar* mp = nullptr;
};

// One rising mote of the cover.
struct CoverMote {
  engine::Vec2 p;
  double v = 0, r = 1, ph = 0, life = 0, max = 1;
  bool gold = false;
};

class WorldHud : public engine::Control {
 public:
  // --- looks shared by the panels ---
  static constexpr engine::Color NAVY{12.0f / 255.0f, 16.0f / 255.0f, 28.0f / 255.0f, 1.0f};
  static constexpr const char* SLATE = "#222a3d";
  static constexpr double LOW_HP = 0.3;
  static constexpr float FEED_MAX_W = 360.0f;
  static constexpr int FEED_MAX = 6;
  static constexpr std::size_t FEED_WRAP_CHARS = 56;
  static constexpr double FEED_STAY_S = 5.0;
  static constexpr double FEED_FADE_S = 0.8;
  static constexpr double PLAIN_FADE_S = 0.22;
  // The most the first steps of the plain fade take from one frame (a short frame's time).
  static constexpr double PLAIN_SHORT_STEP_S = 0.05;
  static constexpr double HELP_STAY_S = 9.0;
  static constexpr double TP_CLOSE_DELAY_S = 0.18;
  static constexpr double TP_OPEN_DELAY_S = 0.14;
  static constexpr float RULE_W = 392.0f;
  static constexpr double MOTE_AREA_PX = 14000.0;
  static constexpr float EXP_MIN_W = 560.0f;
  static constexpr std::array<const char*, 11> SLOT_KEYS = {"lmb", "swap", "rmb", "s1", "s2", "s3",
                                                            "s4",  "s5",   "div", "hp", "mp"};

  WorldHud();
  ~WorldHud() override;

  // Set by the world screen before the HUD joins the tree.
  WorldScreen* world = nullptr;
  // The HUD itself: every display is added to it.
  engine::Control* root = nullptr;
  // The one voice player: NPC, boss, quest, story-scroll and story-scene lines go through it.
  Voice* voice = nullptr;
  Minimap* minimap = nullptr;
  EventsWidget* events = nullptr;
  QuestUI* quests = nullptr;
  TouchControls* touch = nullptr;

  // --- frame and party frames ---
  // Keeps a panel the HUD holds scaled with the interface (freed panels drop out).
  void add_scaled(engine::Control* panel);
  void set_self(const engine::Json& state);
  // |n| in decimal digits with a comma between groups of three, "-" in front when negative.
  static std::string _thousands(std::int64_t n);
  // A number of a payload for _thousands: not a number, or not finite, gives the default.
  static std::int64_t whole(const engine::Json& v, std::int64_t fallback = 0);
  // A blank and the status icon for each status record; an unknown key gives the blank alone.
  static std::string _fx_icons(const engine::Json& fx);
  // The horizontal shift of the bottom column beside the chat dock (see _clear_chat).
  struct ChatClear {
    float lift = 0;          // pixels the dock covers at the bottom
    float cover_w = 0;       // pixels the dock covers from the left, 0 without a dock
    bool has_chat = false;
    bool touch = false;
    float width = 1280;      // the HUD's width
    float bottom_w = 600;    // the bottom column's unscaled width
    float k = 1;             // interface factor
    bool events_visible = false;
    float events_h = 0;      // the events widget's unscaled height
    float bottom_h = 0;      // the bottom column's unscaled height
    // The pieces standing from the top of the left edge (party frames, the getting-started
    // card): their lowest edge from the top and their rightmost edge, in pixels; 0 for none.
    float height = 720;      // the HUD's height
    float top_bottom = 0;
    float top_right = 0;
  };
  struct ChatPlace {
    float events_bottom = 12;  // px above the screen's bottom
    float feed_bottom = 12;
    float shift = 0;           // the bottom column's horizontal offset
    float left = 12;           // the left edge of the events panel and the feed
  };
  static ChatPlace _clear_chat(const ChatClear& in);
  // What the bag warning shows for a `bag` value; nothing when the value is no [used, capacity].
  struct BagWarn {
    bool show = false;
    std::string text;
    std::string color;
  };
  static std::optional<BagWarn> bag_warning(const engine::Json& bag);

  // --- tick, input state and hints ---
  void tick(double delta_s);
  void hurt_flash();
  bool typing() const;
  bool blocking() const;
  void focus_chat();
  void toggle_journal();
  void toggle_inventory();
  void toggle_map();
  void quest_event(const std::string& name, const engine::Json& payload);
  void tutorial_event(const engine::Json& payload);
  void hint(const std::string& text);
  void banner(const std::string& title, const std::string& sub);
  void _show_help();
  // The help strip's text for a control scheme.
  static std::string help_text(bool click_mode);
  // The heartbeat's state after one step: danger, period and the flash floor.
  struct Beat {
    bool on = false;
    double danger = 0, period = 0, flash = 0;
    bool sound = false;
  };
  static Beat heartbeat_step(double frac, bool down, bool active, bool in_town, double& beat_t, double dt,
                             double flash_now);
  // The tick's steps in order, for whoever watches them (tests).
  std::function<void(const char* step)> tick_watch;

  // --- action bar ---
  void toggle_target(int i);
  void _toggle_target(int i) { toggle_target(i); }
  // The chosen party member's id, sent as `tid` with every potion; "" while potions go to
  // whoever needs them.
  std::optional<std::string> potion_target() const { return _potion_target; }
  void _render_bar(const engine::Json& state);
  void _open_picker(const std::string& button);
  void _close_picker();
  HotSlot* slot(const std::string& key) const;
  engine::Control* picker() const { return _picker; }
  engine::Button* swap_button() const { return _swap_btn; }
  GradBar* exp_bar() const { return _exp; }
  // What a picker choice sends: "world_bind_swap" or "world_bind".
  static std::string choice_event(const std::string& name, const std::string& cur, const std::string& other);
  // The input mode the bar shows, for tests: pad, click to move.
  std::function<bool()> pad_source;
  std::function<bool()> click_source;

  // --- feed, rewards, gathering and NPC speech ---
  void feed(const std::string& text, const std::string& kind = "");
  void reward(const engine::Json& data);
  void gathered(const engine::Json& data);
  // The feed lines (text, kind) of a reward or a gathering.
  static std::vector<std::pair<std::string, std::string>> reward_lines(const engine::Json& data);
  static std::pair<std::string, std::string> gathered_line(const engine::Json& data);
  void gather_bar(double duration, const std::string& kind, const engine::Json& node = nullptr);
  bool gathering() const { return _gather_d > 0 && _gather_t < _gather_d; }
  void npc_dialog(const std::string& name, const std::string& text, const std::string& vo = "");
  void hide_npc_dialog();
  void confirm(const engine::Json& data);
  // Seconds an NPC speech stays for its text.
  static double dialog_seconds(const std::string& text);
  // Visible characters (code points) of markup.
  static std::size_t visible_chars(const std::string& markup);
  engine::BoxContainer* feed_column() const { return _feed; }
  engine::PanelContainer* dialog() const { return _dialog; }
  engine::Label* dialog_name() const { return _dialog_name; }
  engine::RichTextLabel* dialog_text() const { return _dialog_text; }
  engine::PanelContainer* gather_box() const { return _gather_box; }
  engine::Label* gather_label() const { return _gather_label; }

  // --- cover, area title and death screen ---
  void loading(const std::string& title);
  void set_paused(bool p, bool fade = false, bool text_ui = false, const engine::Json& dungeon = nullptr);
  void entered(const engine::Json& d);
  void show_down(double secs);
  void hide_down(std::int64_t gold_lost);
  void tp_out();
  void tp_in();
  bool is_down = false;
  // Whether the cover is up (shown and not being lifted).
  bool covered() const;
  const std::string& cover_title() const { return _cover_title; }
  engine::Control* cover() const { return _cover; }
  engine::Label* cover_label() const { return _cover_label; }
  engine::Label* area_title() const { return _area_title; }
  engine::Control* down_screen() const { return _down; }
  engine::Label* down_label() const { return _down_label; }
  const std::vector<CoverMote>& motes() const { return _tp_parts; }
  // The iris: "full", "closing", "opening" or "plain"; its radius and centre.
  int iris_mode() const { return _iris_mode; }
  float iris_radius() const { return _iris_r; }
  engine::Vec2 iris_center() const { return _iris_center; }
  bool tp_covered() const { return _tp_covered; }
  bool tp_going() const { return _tp_out; }
  bool plain() const { return _plain; }
  // The random source of the motes (tests seed it).
  std::mt19937 rng{std::random_device{}()};
  // The dungeon card waiting for this teleport (the card itself comes with the dungeon displays).
  const engine::Json& dungeon_card() const { return _dg_card; }
  DungeonLoad* dungeon_load() const { return _dg; }

  // --- boss displays, banners and warnings (world_hud_boss.cpp) ---
  // The panel opens for a boss this near, and once open follows it this far.
  static constexpr double BOSS_OPEN_PX = 520.0;
  static constexpr double BOSS_KEEP_PX = 900.0;
  // The panel hides when no boss row came for this long.
  static constexpr double BOSS_STALE_S = 1.0;
  // How fast the health bar's trailing band falls, in fractions per second.
  static constexpr double BOSS_TRAIL_RATE = 0.25;
  static constexpr double SPAWN_HERE_PX = 200.0;
  void boss_state(const engine::Json& row, MobEnt* ent);
  void boss_near(const std::string& name);
  void telegraph(const engine::Json& ev);
  void level_banner(int lv, const std::string& who);
  void boss_say(const engine::Json& ev);
  void story_banner(const std::string& title, const std::string& sub, const std::string& col);
  void boss_event(const engine::Json& data);
  // What the boss panel shows for a boss row and the cached static fields of that monster.
  struct BossLines {
    std::string name, meta, top, hp_text;
    double hp = 0, mhp = 1;
  };
  static BossLines boss_lines(const engine::Json& row, const engine::Json& cached);
  // " — right here!" or " to the " and a compass word, for a boss at `v` from the hero.
  static std::string spawn_direction(engine::Vec2 v);
  // The title and subtitle of world-boss news; nothing for an unknown kind.
  struct News {
    std::string title, sub;
  };
  static std::optional<News> boss_news(const engine::Json& d, engine::Vec2 hero);
  engine::Label* boss_name() const { return _boss_name; }
  engine::Label* boss_meta() const { return _boss_meta; }
  engine::Label* boss_top() const { return _boss_top; }
  GradBar* boss_bar() const { return _boss_bar; }
  // The boss line showing now, or null.
  engine::Control* boss_line() const { return _voice.get(); }

  // --- duel display and channel picker (world_hud_duel.cpp) ---
  static constexpr double DUEL_CLEAR_S = 4.0;
  static constexpr double DUEL_FIGHT_TEXT_S = 0.9;
  // The current duel: the "countdown" payload as received, with its later state, result and
  // reason, and the monotonic times its fight begins, ends and its end came.
  struct Duel {
    engine::Json d = engine::Json::object();
    double fight_at = 0, ends_at = 0, end_at = 0;
  };
  std::optional<Duel> duel;
  void duel_state(const engine::Json& data);
  void _tick_duel(double now);
  // What the duel display shows at `now`.
  struct DuelView {
    std::string vs, clock, big, second;
    engine::Color big_color;
  };
  static DuelView duel_view(const Duel& duel, double now);
  void channel_picker();
  // One button of the channel pop-up.
  struct ChannelChoice {
    std::int64_t ch = 0;
    std::string text;
    engine::Color color;
    bool current = false;
  };
  // The buttons for a "world_channels" reply; empty when it lists none or is no dictionary.
  static std::vector<ChannelChoice> channel_choices(const engine::Json& reply);
  engine::Control* duel_panel() const { return _duel; }
  engine::Label* duel_vs() const { return _duel_vs; }
  engine::Label* duel_clock() const { return _duel_time; }
  engine::ProgressBar* duel_bar() const { return _duel_bar; }
  engine::Label* duel_big() const { return _duel_big; }
  // The active-events widget's `reopen` and the quest layer's tutorial `step_done`.
  void reopen_events();
  void tutorial_step_done(const std::string& step);

  // --- parts (tests and the automation driver read them) ---
  const std::vector<PartyFrame>& frames() const { return _frames; }
  engine::BoxContainer* party_box() const { return _party_box; }
  engine::BoxContainer* bottom() const { return _bottom; }
  engine::PanelContainer* hotbar() const { return _hotbar; }
  engine::PanelContainer* bag_warn() const { return _bagwarn; }
  engine::Label* bag_warn_label() const { return _bagwarn_l; }
  engine::PanelContainer* help_strip() const { return _help; }
  engine::Label* help_label() const { return _help_l; }
  engine::PanelContainer* hint_strip() const { return _hint; }
  engine::Label* hint_label() const { return _hint_l; }
  engine::BoxContainer* banner_column() const { return _banner; }
  engine::ColorRect* hurt_layer() const { return _hurt; }
  engine::Control* boss_panel() const { return _boss; }
  double hp_frac() const { return _hp_frac; }
  const std::vector<engine::Control*>& scaled_parts_last() const { return _last_scaled; }
  std::vector<engine::Control*> _scaled_parts();
  void _apply_scale();

  // Panel builders of the HUD's look.
  static std::unique_ptr<engine::PanelContainer> _panel(float alpha = 0.82f, float radius = 10, float margin = 8);
  static std::unique_ptr<engine::ProgressBar> _progress(engine::Color fill, float height = 12);

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  double _now() const;
  engine::Scheduler* _sched() const;
  void _open_after_card();
  void _build();
  void _build_party();
  void _build_bottom();
  void _build_feed();
  void _build_dialog();
  void _build_misc();
  void _build_extra();
  void _build_boss();
  void _build_duel();
  void _tick_boss(double dt, double now);
  // Adds a centred column as the HUD's newest child, transparent, and places it after one frame
  // with its top edge at `top` of the HUD's height; `then` runs once it is placed.
  engine::BoxContainer* _overlay_column(const std::string& name, float top, std::function<void(engine::Control*)> then);
  // Moves a just placed warning or boss line down until it clears the open boss panel (warnings)
  // and the warnings and lines still showing, 10 px apart.
  void _clear_overlays(engine::Control* c);
  std::vector<engine::Weak<engine::Control>> _top_overlays;
  void _build_cover();
  PartyFrame& _frame_for(std::size_t i);
  void _member_style(PartyFrame& f, bool lead, bool target, bool down);
  void _pivot(engine::Control* c);
  void _place_stack();
  void _refresh_exp(const engine::Json& state);
  void _place_picker(const std::string& button);
  // What the bar asks of the world screen about the hero.
  std::string _w_binding_of(const std::string& button) const;
  engine::Json _w_skill(const std::string& name) const;
  std::optional<std::string> _w_potion_for(const std::string& kind) const;
  bool _w_click_mode() const;
  bool _w_in_town() const;
  bool _w_pad() const;
  const engine::Json& _w_state() const;
  void _w_cast(int i);
  void _w_potion(const std::string& kind);
  void _fade_hotbar(double dt);
  void _beat(double dt);
  void _gather_step(double dt);
  void _feed_expire();
  // Cover.
  engine::Vec2 _hero_point() const;
  float _diagonal() const;
  void _set_iris(int mode, float r, engine::Vec2 center);
  void _iris(float from, float to, double dur, int mode, bool ease_in, std::function<void()> done);
  void _iris_step();
  void _plain_step(double dt);
  void _tp_title(const std::string& text);
  void _show_waiting_card();
  void _tick_motes(double dt);
  void _stop_plain_fade();
  void _tp_title_clear();
  void _hero_fx(bool out);
  bool _card_showing() const { return false; }
  void _fade(engine::Control* c, float to, double seconds);

  // frame
  engine::ColorRect* _hurt = nullptr;
  engine::BoxContainer* _party_box = nullptr;
  std::vector<PartyFrame> _frames;
  engine::Label* _area_title = nullptr;
  std::shared_ptr<engine::Tween> _area_tw;
  engine::PanelContainer* _bagwarn = nullptr;
  engine::Label* _bagwarn_l = nullptr;
  engine::BoxContainer* _bottom = nullptr;
  // boss and duel displays
  engine::Control* _boss = nullptr;
  engine::Label* _boss_name = nullptr;
  engine::Label* _boss_meta = nullptr;
  engine::Label* _boss_top = nullptr;
  GradBar* _boss_bar = nullptr;
  double _boss_seen = 0;
  engine::Weak<engine::Control> _voice;
  engine::Control* _duel = nullptr;
  engine::Label* _duel_vs = nullptr;
  engine::Label* _duel_time = nullptr;
  engine::ProgressBar* _duel_bar = nullptr;
  engine::Label* _duel_big = nullptr;
  engine::Label* _duel_big2 = nullptr;
  std::vector<engine::Weak<engine::Control>> extra_scaled;
  std::vector<engine::Control*> _last_scaled;
  std::map<std::uint64_t, bool> _pivot_seen;  // by object index and generation
  bool _scale_hooked = false;
  // action bar
  engine::PanelContainer* _hotbar = nullptr;
  engine::BoxContainer* _bar = nullptr;
  std::map<std::string, HotSlot*> _slots;
  engine::Button* _swap_btn = nullptr;
  GradBar* _exp = nullptr;
  engine::Control* _picker = nullptr;
  std::string _picker_btn;
  std::string _potion_target;
  float _hot_alpha = 1.0f;
  // feed
  engine::BoxContainer* _feed = nullptr;
  struct FeedPopup {
    engine::Weak<engine::Control> panel;
    double born = 0;
  };
  std::vector<FeedPopup> _feed_items;
  engine::PanelContainer* _dialog = nullptr;
  engine::Label* _dialog_name = nullptr;
  engine::RichTextLabel* _dialog_text = nullptr;
  engine::TimerHandle _dialog_tw;
  engine::PanelContainer* _gather_box = nullptr;
  engine::Label* _gather_label = nullptr;
  engine::ProgressBar* _gather = nullptr;
  double _gather_t = 0, _gather_d = 0;
  // The last yes/no question, and whether its answer went out with no newer prompt since.
  engine::Json _confirm_data = engine::Json::object();
  bool _confirm_answered = false;
  bool _confirm_hooked = false;
  // tick
  double _hp_frac = 1.0;
  double _beat_t = 0;
  engine::PanelContainer* _help = nullptr;
  engine::Label* _help_l = nullptr;
  std::uint64_t _help_gen = 0;
  engine::PanelContainer* _hint = nullptr;
  engine::Label* _hint_l = nullptr;
  engine::BoxContainer* _banner = nullptr;
  std::shared_ptr<engine::Tween> _banner_tw;
  std::shared_ptr<engine::Tween> _help_tw;
  // cover
  engine::Control* _cover = nullptr;
  engine::Control* _cover_shade = nullptr;
  std::shared_ptr<engine::Material> _tp_mat;
  engine::BoxContainer* _tp_card = nullptr;
  engine::Label* _cover_label = nullptr;
  std::array<engine::Control*, 2> _tp_rules{};
  engine::Control* _tp_motes = nullptr;
  std::vector<CoverMote> _tp_parts;
  std::uint64_t _tp_iris = 0;
  bool _tp_covered = false;
  bool _tp_out = false;
  bool _plain = false;
  bool _tp_titled = false;
  std::uint64_t _open_gen = 0;
  engine::Json _dg_card = engine::Json::object();
  DungeonLoad* _dg = nullptr;
  // Set while tp_in waits out the card's minimum time.
  bool _dg_hold = false;
  std::string _cover_title;
  // Seconds left of the plain cover's fade, or below 0 when none runs. Its first two steps take
  // at most a short frame's time, so the long frame that finishes a map's build (before or after
  // the fade begins within it) cannot use up the fade unseen.
  double _plain_left = -1.0;
  int _plain_short_steps = 0;
  std::shared_ptr<engine::Tween> _title_tw;
  int _iris_mode = 0;
  float _iris_r = 0;
  engine::Vec2 _iris_center;
  struct IrisRun {
    std::uint64_t gen = 0;
    float from = 0, to = 0;
    double dur = 1, start = 0;
    bool ease_in = false;
    bool moved = false;  // a step has advanced it
    std::function<void()> done;
  };
  std::optional<IrisRun> _iris_run;
  // The cover is being lifted: the plain fade or the opening iris runs.
  bool _lifting = false;
  // death
  engine::Control* _down = nullptr;
  engine::Label* _down_label = nullptr;
  double _down_until = 0;
  bool _built = false;
};

}  // namespace nadrel
