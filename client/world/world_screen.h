#pragma once
// WorldScreen is the in-world screen. It draws the world into an off-screen canvas shown scaled
// over the whole screen, owns the tree of the current map (the map drawing, the entities and
// every per-map layer) and, for its whole life, the HUD, the sound synthesiser, the ambience and
// the atmosphere overlay. It enters maps on "world_enter" (the cover goes up, the old map is torn
// down, the new one is fetched and built layer by layer, then "world_ready" is sent and the cover
// lifts), leaves on "world_leave" and "game_stopped", and hands the player's state to the HUD.
//
// A map build waits for the map drawing inside a task owned by that drawing: a newer entry tears
// the drawing down and so ends the older build, and every build also checks its entry number
// after the wait, so only the newest entry ever creates layers.
//
// Lifetime: made by the main shell inside the page's frame at every build of the page, hidden
// until the first entry, freed with the page. UI holds it by a weak handle. Its children are
// built when it first enters the tree. Main thread only.
#include "client/ui/ui.h"

#include "engine/core/natural_order.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"
#include "engine/ui/control.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace engine {
struct InputEvent;
class Camera2D;
class CanvasItem;
class OffscreenCanvas;
class TextureRect;
}  // namespace engine

namespace nadrel {

class Ambience;
class Atmo;
class CharEnt;
class Footprints;
class Lighting;
class MapView;
class MobEnt;
class PlotLayer;
class Portals;
class Rifts;
class Sfx;
class ShrineFx;
class Vfx;
class Weather;
class WorldCollision;
class WorldHud;
class WorldObjects;

// The predicted local player.
struct MeState {
  double x = 0, y = 0;
  std::string f = "south";
  bool moving = false;
  bool sprinting = false;
  double stamina = 100.0;
  double since = 99.0;
  bool winded = false;
  // An automatic walk is under way.
  bool auto_ = false;
};

// The light of an hour.
struct DayLight {
  double night = 0;   // 0 .. 1
  double warm = 0;    // 0 .. 1
  std::string phase;  // "Night", "Dawn", "Day" or "Dusk"
};

class WorldScreen : public engine::Control, public UI::World {
 public:
  static constexpr double STAMINA_MAX = 100.0;
  static constexpr int MOVE_SEND_MS = 100;
  static constexpr int MOVE_FLIP_MS = 33;
  static constexpr double SPRINT_MULT = 1.6;
  static constexpr double STAMINA_DRAIN = 33.0;
  static constexpr double STAMINA_REGEN = 20.0;
  static constexpr double STAMINA_REGEN_DELAY = 0.8;
  static constexpr double STAMINA_RECOVER = 35.0;
  static constexpr double SS_MAX_PX = 8300000.0;
  static constexpr double FRAME_CAP_S = 0.05;
  static constexpr double MOVE_DEAD = 0.15;
  static constexpr double DAY_SECONDS = 2400.0;
  static constexpr double SPEED_DEFAULT = 150.0;
  static constexpr float CAM_LIMIT = 10'000'000.0f;
  static constexpr double NPC_SPEED = 26.0;
  static constexpr const char* NPC_NAME_COL = "#f0c46a";
  static constexpr const char* LOAD_FAILED_TEXT = "Couldn't load the map.";
  static constexpr const char* LEAVE_TITLE = "…";

  WorldScreen();
  ~WorldScreen() override;

  // From the end of a map build until teardown, "world_leave" or "game_stopped".
  bool active() const override { return _active; }

  // --- the screen's nodes ---
  engine::OffscreenCanvas* sub = nullptr;
  engine::TextureRect* view = nullptr;
  engine::CanvasItem* root = nullptr;
  engine::Camera2D* cam = nullptr;
  WorldHud* hud = nullptr;
  Sfx* sfx = nullptr;
  Ambience* ambience = nullptr;
  Atmo* atmo = nullptr;

  // --- the current map (none between maps) ---
  MapView* map = nullptr;
  std::unique_ptr<WorldCollision> col;
  WorldObjects* objects = nullptr;
  Rifts* rifts = nullptr;
  Portals* portals = nullptr;
  ShrineFx* shrine = nullptr;
  Vfx* vfx = nullptr;
  Lighting* lighting = nullptr;
  PlotLayer* plot = nullptr;
  Weather* weather = nullptr;
  Footprints* footprints = nullptr;

  engine::Json data = engine::Json::object();
  std::optional<MeState> me;
  std::string me_id;
  engine::Json self_state = engine::Json::object();
  std::map<std::string, engine::Weak<engine::Node>> ents;
  // Kept in reading order of their ids ("npc2" before "npc10"): their lives and the nearest
  // one's prompt go through them in that order.
  std::map<std::string, engine::Weak<CharEnt>, engine::NaturalLess> npcs;
  std::map<std::string, engine::Json, engine::NaturalLess> npc_data;
  // Character id to its last look; kept for the whole run, across maps.
  std::map<std::string, engine::Json> looks;
  std::map<std::string, engine::Json> mob_static;
  bool paused = false;
  engine::Json _tables = engine::Json::object();
  std::uint64_t _entering = 0;
  double _entered_at = 0.0;
  bool _was_interior = false;
  // Render scale: screen pixels per world pixel, and viewport pixels per screen pixel.
  double zoom = 1.0;
  double _k = 1.0;

  // --- map life (called by the event routing) ---
  void _enter(const engine::Json& d);
  void _teardown();
  void _leave();
  // The interface over the world and the atmosphere run only while the world is shown or a map
  // is in play: behind the login and the menu before any world they would place, tick and animate
  // what nobody sees, every frame.
  void _set_active(bool on);
  void _sync_overlay_processing();
  void _on_self(const engine::Json& d);
  // The character entity of the id, made on the map's actors layer when there is none.
  CharEnt* _char(const std::string& id, const std::string& kind);
  // One non-player character of the entry.
  void _add_npc(const engine::Json& rec);

  // --- time ---
  // Seconds of server time.
  double server_now() const;
  // The hour of day, 0 to under 24 (NADREL_HOUR fixes it).
  double world_hour() const;
  static DayLight day_light(double hour);
  // The clock estimate: server time minus monotonic time, and whether a snapshot has set it.
  double srv_off() const { return _srv_off; }
  bool srv_off_set() const { return _srv_off_set; }
  // The zoom for a screen size: quarter steps from 1.0 to 2.5.
  static double css_zoom(double width, double height);

  // --- player actions (world_screen_actions.cpp) ---
  static constexpr double AIM_UP = 16.0;
  static constexpr double INTERACT_RANGE = 58.0;
  static constexpr double NAG_S = 1.5;
  static constexpr const char* NO_FIGHT_TEXT = "No fighting in town";
  static constexpr const char* FAR_TEXT = "You can't reach that from here.";
  // The mouse action of a button ("lmb" or "rmb") at a world point.
  void use(const std::string& button, engine::Vec2 point);
  // Casts the skill of an action bar slot (from 0) at a world point.
  void cast_slot(int slot, engine::Vec2 point);
  // A game-pad action the world takes itself; true when taken (the pad driver hands the others
  // to the shell).
  bool pad_action(const std::string& id);
  // An action id of the world's own; true when taken.
  bool world_action(const std::string& id);
  std::string binding_of(const std::string& button) const;
  engine::Json skill(const std::string& name) const;
  double cooldown_of(const std::string& name) const;
  engine::Vec2 default_aim() const;
  engine::Vec2 pad_aim() const;
  std::optional<std::string> potion_for(const std::string& slot) const;
  void use_potion(const std::string& slot);
  bool in_safe() const;
  bool in_town() const;
  bool click_mode() const;
  void clear_click_goal();
  // The aim assist of mouse actions, and the live monster under a point (null: none).
  engine::Vec2 _aim_at(engine::Vec2 point) const;
  MobEnt* _mob_at(engine::Vec2 point) const;
  CharEnt* _click_npc(engine::Vec2 point) const;
  CharEnt* _player_at(engine::Vec2 point) const;
  const engine::Json* _waystone_at(engine::Vec2 point) const;
  void _attack_mob(MobEnt* m);
  // One mouse button event at a world point (the screen's input calls it); true when taken.
  bool _mouse(const engine::InputEvent& e, engine::Vec2 world_point);
  // One key press that nobody took; true when taken.
  bool _key(const engine::InputEvent& e);
  // An input event that nobody took (the main shell hands it on before its own keys): mouse
  // buttons outside the screen's own rectangle and keys; true when taken.
  bool _unhandled(const engine::InputEvent& e);
  // The click-to-move direction for this frame (zero: none).
  engine::Vec2 _click_steer(double dt);
  void _walk_and_talk(CharEnt* npc);
  void _walk_to_point(engine::Vec2 point, double reach);
  void _waystone(const engine::Json& door);
  // The cool-down table: key to the monotonic second before which the action is refused.
  std::map<std::string, double> cooldowns;
  std::optional<engine::Vec2> _goal;
  std::string _goal_mob;
  bool _move_held = false;
  engine::Vec2 _goal_last{NO_POINT, NO_POINT};
  double _goal_stuck = 0.0;
  std::string _held_btn;
  // The NPC showing the talk prompt.
  engine::Weak<engine::Node> _talk_ent;
  // The interaction hint last given to the HUD.
  std::string hint_text;
  // Whether the left mouse button is down (tests may set a source).
  static inline std::function<bool()> left_button_source;

  // --- non-player character life (world_screen_npc.cpp) ---
  static constexpr double NPC_FACE_RANGE = 96.0;
  static constexpr double NPC_TALK_RANGE = 340.0;
  static constexpr double NPC_WANDER = 8.0;
  void _npc_walk(const std::string& id, engine::Vec2 from, engine::Vec2 to, double seconds);
  // Uniform numbers in [0, 1) for the NPCs' acts and lines (tests give a seeded source).
  std::function<double()> npc_random;
  double _npc_rand(double hi);
  // --- movement, camera and render scale (world_screen_move.cpp) ---
  static constexpr float NO_POINT = std::numeric_limits<float>::infinity();
  // Written by the touch controls: a vector up to 1 long, and the sprint button.
  engine::Vec2 touch_move{0, 0};
  bool touch_sprint = false;
  // A point the camera follows instead of the player; both coordinates infinite: the player.
  engine::Vec2 cam_override{NO_POINT, NO_POINT};
  // The world rectangle the camera shows, refreshed every frame.
  engine::Rect2 view_rect;
  // The display's scale factor (window pixels per window point); the app sets it, 1 without.
  static inline std::function<double()> display_scale_source;
  // The world point under the mouse, and a world point in the screen's own coordinates.
  engine::Vec2 get_global_mouse_world() const;
  engine::Vec2 world_to_screen(engine::Vec2 world_point) const;
  // The character of that player id says the text in a chat bubble.
  void chat_bubble(const std::string& pid, const std::string& text) override;
  // Facing from a movement vector (with a lean toward the current side), and toward a point.
  static std::string _move_face(engine::Vec2 v, const std::string& f);
  static std::string _face(engine::Vec2 v, const std::string& f);
  // One frame of the world; `_process` runs it with the frame time.
  void _frame(double delta_s);
  // The player's wanted movement this frame, before the dead zone.
  engine::Vec2 _input_vector() const;
  bool _sprint_held() const;
  bool _input_open() const;
  void _stamina(bool sprint_wanted, double dt);
  void _move(engine::Vec2 v, double dt);
  void _send_move(std::int64_t now_ms);
  void _follow_camera(double dt);
  void _render_plan(bool force = false);
  // What the last render plan chose: the viewport size and whether it filters linearly.
  engine::Vec2 viewport_size() const;
  bool view_linear = false;
  // Send state: monotonic ms of the last "world_move", and what it carried.
  struct SentMove {
    double x = -1, y = -1;
    bool m = false, sp = false;
  };
  std::int64_t _last_send = 0;
  SentMove _sent;
  // The smoothed camera point (infinite: none yet).
  engine::Vec2 _cam_pos{NO_POINT, NO_POINT};

  // --- snapshots (world_screen_snap.cpp) ---
  // Applies one snapshot: looks and monster statics always; the rest only while a map is active.
  void _on_snap(const engine::Json& snap);
  void _snap_char(const engine::Json& e, const std::string& kind, double t);
  void _snap_mob(const engine::Json& e, double t);
  // One snapshot event.
  void _event(const engine::Json& ev);
  // Every entity but the hero to its position at the server time.
  void _interp_all(double t);
  // The effect record of a skill: SKILL_FX by name, else EFFECT_FALLBACK by effect, else null.
  engine::Json skill_fx(const std::string& name, const std::string& effect) const;
  // Monotonic seconds when a shard ceremony began (beams of snapshots are held back after it).
  double _ceremony_at = -100.0;
  std::string _last_toast;
  double _last_toast_at = -1e18;  // monotonic ms
  // Saves the drawn screen as PNG (set by the application's main loop; none in tests).
  static inline std::function<bool(const std::string& path)> save_screen;

  // Number of "world_ready" sent so far (status displays and tests).
  int ready_sent() const { return _ready_sent; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;

 private:
  void _build_children();
  void _on_event(const std::string& name, const engine::Json& d);
  void _toast_event(const engine::Json& d);
  void _gathered(const engine::Json& d);
  void _shard_restore(const engine::Json& d);
  void _shard_whole(const engine::Json& d);
  void _unstuck(const engine::Json& d);
  void _float(engine::Vec2 at, const std::string& text, const std::string& col, bool big, float rise, float size);
  void _kill_burst(MobEnt* m);
  void _shake_near(engine::Vec2 at, double within, double d, double k);
  void _town_watch();
  void _shots_step();
  engine::Task<void> _build(std::uint64_t number, engine::Weak<MapView> view);
  void _build_layers();
  void _light_tint();
  void _sprint_dust(double dt);
  void _npc_life(double dt);
  engine::Task<void> _walk_task(engine::Weak<engine::Node> npc, std::optional<engine::Vec2> point, double reach);
  engine::Task<void> _waystone_task(engine::Json door);
  bool _auto_step(engine::Vec2 to, double dt, bool count_moving);
  void _nag();
  void _gui_input(const engine::InputEvent& e) override;
  void _held_actions();
  void _prompts(double now_s);
  double _now_s() const;
  // Why an entry cannot be taken, or nothing when it can.
  static std::optional<std::string> _refuse_reason(const engine::Json& d);
  static std::string _id_text(const engine::Json& v);

  bool _built = false;
  bool _active = false;
  int _ready_sent = 0;
  engine::Vec2 _plan_size{0, 0};
  double _srv_off = 0.0;
  bool _srv_off_set = false;
  double _prompts_at = 0.0;
  std::map<std::string, double> _dust_timers;
  // Monsters of this map that died and still play their death: rows of their ids are ignored.
  std::map<std::string, engine::Weak<MobEnt>> _dying;

  // Per entity id: the number of the snapshot that last named it (ids the newest one leaves out
  // leave the map), and for characters what their entity was last given from a row.
  struct SeenRow {
    std::uint64_t number = 0;
    engine::Weak<engine::Node> ent;
    bool safe = false;
    std::string look_key, name, col, title, guild;
  };
  std::unordered_map<std::string, SeenRow> _rows;
  std::uint64_t _snap_number = 0;
  // The settings that hide titles and guild names, read once per snapshot.
  bool _hide_titles = false;
  bool _hide_guilds = false;
  std::optional<bool> _town_in;
  std::string _shots_word;
  int _shots_left = 0;
  int _shots_taken = 0;
};

}  // namespace nadrel
