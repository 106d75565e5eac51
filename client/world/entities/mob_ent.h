#pragma once
// MobEnt is one monster in the world: a node on the map's actors layer that the world screen makes
// from the first snapshot row of a monster id, feeds with positions and states from every later
// row, and tells about swings, hits and death. A monster whose sprite has a character look in the
// world tables is a humanoid built on a character entity; every other one fetches its one picture
// from the server and deforms it each frame with a rig (gaits, fidgets, strikes, flinches, a
// death). Round the body it draws its name label coloured by level, an HP bar, a blob shadow and
// the picture's cast shadow, a champion's gold halo, the "!" mark when it notices the player, and
// for a boss the boss presentation: scorched ground, a pulsing aura, embers, a subtitle, roars,
// leaps, the warning when the player comes near and the ward ring round its aggro range.
//
// Class-wide it holds what the rest of the client reads of monsters: the world tables (the
// packaged data/world_tables.json: monster rigs and looks, the NPC looks, acts, lines and roaming
// kinds, skill effects, ambience, item pictures), the visible world rectangle and the local
// player's level that colours monster labels.
//
// Lifetime: made by the world screen (or the automation driver) and freed by it, or by itself once
// its death has played or when it dies out of view; the class-wide values live for the run.
// Picture loading runs in a task owned by the monster. Main thread only.
#include "client/world/entities/interp_buffer.h"
#include "client/world/entities/mob_rig.h"

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Image;
class Label;
class Material;
class Shader;
class Sprite;
class Texture;
}  // namespace engine

namespace nadrel {

class CharEnt;
class WorldScreen;

// A node that draws what its owner's function records, redrawn when asked.
class MobDrawer : public engine::CanvasItem {
 public:
  using Fn = std::function<void(engine::DrawList&)>;
  MobDrawer(std::string name, Fn fn) : engine::CanvasItem(std::move(name)), _fn(std::move(fn)) {}

 protected:
  void _draw(engine::DrawList& list) override {
    if (_fn) _fn(list);
  }

 private:
  Fn _fn;
};

class MobEnt : public engine::CanvasItem {
 public:
  static constexpr double INTERP = 0.12;
  static constexpr float VIEW_PAD = 120.0f;
  static constexpr float CHAMPION_SCALE = 1.22f;
  static constexpr const char* CHAMPION_COL = "#ffd76a";
  static constexpr float BOSS_AGGRO = 260.0f;
  static constexpr float LABEL_H = 48.0f;
  static constexpr double DEATH_S = 1.2;  // humanoids; the rig times its own
  static constexpr double BOSS_DEATH_K = 1.8;
  static constexpr double BOSS_BODY_PX = 150.0;
  static constexpr const char* BOSS_COL = "#ff2a14";
  static constexpr const char* SPRITE_DEFAULT = "001_1";
  static constexpr int ALPHA_MIN = 16;
  static constexpr double WARN_NEAR_PX = 300.0;
  static constexpr double WARN_REARM_PX = 700.0;
  static constexpr double RING_FAR_PX = 580.0;

  MobEnt();
  ~MobEnt() override;

  std::string id;
  std::string sprite_id;
  bool boss = false;
  bool fresh = false;
  std::string facing = "south";
  bool moving = false;
  double hp = 1.0;
  double mhp = 1.0;
  int lv = 1;
  std::string mob_name;
  std::string state;
  bool dying = false;
  std::string champion;
  bool enraged = false;
  bool dungeon_boss = false;
  bool stunned = false;
  // How often it showed the notice mark and was told to swing (for status displays and tests).
  int notices = 0;
  int swings = 0;

  // Builds the look for the sprite; the caller has set id, name, level, champion and position
  // and added the node to the actors layer first.
  void setup(const std::string& sprite, bool is_boss, bool is_fresh = false);
  void set_champion(const std::string& title);
  void refresh_label();
  void push(double t, engine::Vec2 p) { _samples.push(t, p); }
  void interpolate(double t);
  // The newest sample, or the position when there is none.
  engine::Vec2 newest_pos() const;
  const InterpBuffer& samples() const { return _samples; }
  void swing();
  void hit(bool crit = false, bool dot = false);
  void set_status(const std::vector<std::string>& names);
  const std::vector<std::string>& statuses() const { return _status; }
  // Starts the death: the label and the bar go, and the monster frees itself when it has played.
  void die();
  // Boss cues of snapshot events; nothing before the boss presentation exists.
  void boss_leap(double seconds);
  void boss_landed();
  void boss_roar();

  // --- what is shown (the world screen, the HUD, tests) ---
  engine::Label* label() const { return _label; }
  engine::Sprite* blob() const { return _blob; }
  MobRig* rig() const { return _rig.get(); }
  CharEnt* character() const { return _char; }
  // The "!" mark while it shows.
  engine::Label* notice_mark() const;
  engine::CanvasItem* bar() const { return _bar; }
  engine::CanvasItem* body() const { return _body; }
  engine::CanvasItem* cast_shadow() const { return _cast; }
  engine::CanvasItem* halo() const { return _halo; }
  engine::Sprite* ward() const { return _ward; }
  engine::Label* subtitle() const { return _subtitle; }
  engine::Sprite* aura() const { return _aura; }
  engine::CanvasItem* hitbox() const { return _hitbox; }
  const std::shared_ptr<engine::Material>& body_material() const { return _body_mat; }
  // Where the name label goes above the feet.
  float label_height() const { return _label_h; }
  // The HP bar's vertical offset.
  float bar_y() const { return _bar_y; }
  double ring_alpha() const { return _ring_a; }
  bool warned() const { return _warned; }
  double roar() const { return _roar; }
  bool culled() const { return _culled; }
  int frame_parity() const { return _parity; }
  // The picture's state: not asked yet, on its way, arrived, or failed.
  enum class Picture { none, loading, ready, failed };
  Picture picture() const { return _pic_state; }
  // The boss colour (bosses), the ember count.
  engine::Color boss_color() const { return _boss_col; }
  std::size_t ember_count() const { return _embers.size(); }

  // --- class-wide ---
  static constexpr const char* TABLES_FILE = "data/world_tables.json";
  // A tables file larger than this is refused rather than read.
  static constexpr std::size_t MAX_TABLES_BYTES = std::size_t{32} << 20;

  // The parsed world tables; empty until load_tables succeeds.
  static inline engine::Json tables = engine::Json::object();
  static inline int my_level = 1;
  // The visible world rectangle; the world screen sets it every frame from the camera.
  static inline engine::Rect2 view{-1e9f, -1e9f, 2e9f, 2e9f};

  // When `tables` is empty, reads and parses the packaged file. A missing file, or one that is
  // not a JSON object, leaves `tables` empty (and the next call tries again). True when the
  // tables are loaded after the call.
  static bool load_tables();
  // Parses the text of a tables file: the object, or nothing when it is not one.
  static std::optional<engine::Json> parse_tables(std::string_view text);
  // A fresh copy of the sprite's rig spec: MOB_RIGS_SPRITE, else MOB_RIGS of its family (the
  // first three characters), else MOB_RIGS "default", else empty; MOB_SCALE replaces `scale`.
  static engine::Json rig_spec(const std::string& sprite);
  static std::string level_color(int mob_level);
  // The picture's server path; the sprite id is one percent-encoded path segment.
  static std::string picture_url(const std::string& sprite, bool is_boss);
  // FNV-1a (32 bits) of the id text: picks a humanoid's varied parts.
  static std::uint32_t vary_hash(std::string_view id);
  // A humanoid look from a MOB_LOOKS entry for that id: the varied parts chosen, and the keys
  // that are not parts (vary, size, aura, boss_col) taken out.
  static engine::Json humanoid_look(const engine::Json& mob_look, std::string_view id);
  // The smallest rectangle holding every pixel whose alpha exceeds 16; the whole picture when none.
  static engine::Rect2i body_bounds(const engine::Image& image);
  // The body shader, compiled once for every monster: Scale2x then a smooth sample; `fill` mixes
  // toward white.
  static const std::shared_ptr<engine::Shader>& mob_shader();
  // The rig's random source for monsters made from now on (tests fix it); empty: the tree's.
  static inline MobRig::Random rig_random;

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  engine::Task<void> _load_picture(std::string url);
  void _picture_arrived(const std::shared_ptr<engine::Texture>& tex, engine::Rect2i bounds, int w, int h);
  void _build_humanoid(const engine::Json& look);
  void _build_boss();
  void _add_hitbox();
  void _show_notice();
  void _boss_tick(double dt, double now);
  bool _cull();
  void _frame_humanoid(double dt, double now);
  void _frame_rig(double dt, double now);
  void _show_bar();
  void _draw_bar(engine::DrawList& list) const;
  void _draw_halo(engine::DrawList& list) const;
  void _draw_embers(engine::DrawList& list) const;
  double _now() const;
  WorldScreen* _world() const;
  // Removes the monster (once).
  void _remove();

  InterpBuffer _samples;
  std::vector<std::string> _status;
  engine::Label* _label = nullptr;
  engine::Sprite* _blob = nullptr;
  engine::CanvasItem* _cast = nullptr;
  engine::CanvasItem* _body = nullptr;
  engine::CanvasItem* _bar = nullptr;
  engine::CanvasItem* _halo = nullptr;
  engine::CanvasItem* _hitbox = nullptr;
  CharEnt* _char = nullptr;
  std::unique_ptr<MobRig> _rig;
  std::shared_ptr<engine::Texture> _tex;
  std::shared_ptr<const void> _pic_keep;
  std::shared_ptr<engine::Material> _body_mat;
  engine::Weak<engine::Node> _notice;
  Picture _pic_state = Picture::none;
  float _label_h = LABEL_H;
  float _bar_y = -(LABEL_H + 2.0f);
  float _size = 1.0f;
  double _death_clock = 0.0;
  std::string _prev_state;
  bool _had_state = false;
  int _parity = 0;
  double _owed = 0.0;
  bool _culled = false;
  double _bar_p = -1.0;
  mutable engine::Weak<engine::Node> _world_ref;

  // The boss presentation.
  bool _boss_built = false;
  engine::Sprite* _scorch = nullptr;
  engine::Sprite* _aura = nullptr;
  engine::CanvasItem* _ember_drawer = nullptr;
  engine::Label* _subtitle = nullptr;
  engine::Sprite* _ward = nullptr;
  engine::Color _boss_col = engine::Color::hex(BOSS_COL);
  double _roar = 0.0;
  double _next_roar = 0.0;
  bool _leaping = false;
  double _leap_at = 0.0, _leap_dur = 1.0;
  double _landed_at = -10.0;
  struct Ember {
    float x, y, rise, drift, life, age, side;
  };
  std::vector<Ember> _embers;
  double _ember_credit = 0.0;
  bool _warned = false;
  double _subtitle_at = 0.0;
  double _ring_a = 0.0;
};

}  // namespace nadrel
