#pragma once
// CharEnt is the world node of every humanoid: the local hero, other players and characters,
// non-player characters and humanoid monsters. Its position is its feet. It shows the composed
// walking sheet of its look (CharSheet) with walking frames, idle breathing, blinking, leaning,
// attack animations, a knocked-out pose and teleport effects, a blob shadow and a shadow cast
// by the sun, the name, title and guild labels, a quest mark, an interaction prompt, speech
// bubbles and a small health and stamina bar. Enhanced gear glows around its parts in its
// tier's colour, a glowing weapon sheds flames, and an aura wraps the figure in flame light
// (char_glow.cpp). It decides nothing about the game: its owner sets its fields and calls its
// operations, and it interpolates its position from server samples when asked.
//
// Everything it waits for (sheets, attack sheets, blink frames, glow sheets) is checked on
// arrival against the entity still being alive and its look key, attack token or glow
// signature still being current; stale results are dropped.
//
// Lifetime: made by its owner and placed on the map's actors layer (or under a monster); freed by
// its owner or with the map. Main thread only.
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/interp_buffer.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Label;
class Material;
class Node;
class PanelContainer;
class ParticleEmitter;
class Sprite;
class Texture;
}  // namespace engine

namespace nadrel {

// The gathering swing a character plays while it works a node.
struct GatherAnim {
  std::string k = "ore";  // "ore", "tree" or "herb"
  double x = 0, y = 0;    // the point it works on
  double until = 0;       // monotonic s when it stops
  double next = 0;        // monotonic s of the next swing
};

// The idle life of a non-player character, kept on its entity.
struct NpcLife {
  double hx = 0, hy = 0;  // home spot
  double x = 0, y = 0;    // exact position
  double tx = 0, ty = 0;  // walking target (the position when idle)
  std::string base_f = "south";
  bool roam = false;
  double spd = 26.0;  // px/s
  double next = 0;    // monotonic s of the next idle act
  double look_until = 0;
  std::string look_f = "south";
  double chat_at = 0;  // monotonic s of the next line
  int work = 0;        // swings left
  double work_at = 0;
};

class CharBar;

// One weapon flame, in map coordinates: it stays where it was shed while the entity moves on.
struct FlameSpark {
  engine::Vec2 pos;
  engine::Vec2 vel;
  float accel = 0;  // upward, pixels per second squared
  double age = 0, life = 0.5;
  float size = 0.42f;
  std::array<engine::Color, 3> ramp;
};

class CharEnt : public engine::CanvasItem {
 public:
  static constexpr float STRIDE = 9.0f;
  static constexpr double INTERP = 0.12;
  static constexpr double STILL_GRACE = 0.2;
  static constexpr double LEAN_DEG = 7.0;
  static constexpr std::size_t INTERP_SAMPLES = 20;
  // The name, guild and title labels over the head, their sizes and the heights of their middles.
  static constexpr float NAME_SIZE = 8.0f;
  static constexpr float SMALL_SIZE = 7.0f;
  static constexpr float NAME_Y = -66.0f;
  static constexpr float GUILD_Y = -75.0f;
  static constexpr float TITLE_Y_WITH_GUILD = -84.0f;
  static constexpr float MARK_Y = -100.0f;
  // The bottom of a chat bubble over a guild label, or over the name alone.
  static constexpr float CHAT_OVER_GUILD_Y = -81.0f;
  static constexpr float CHAT_OVER_NAME_Y = -72.0f;
  static constexpr float PROMPT_Y = -92.0f;
  static constexpr float BAR_Y = -58.0f;
  static constexpr const char* NAME_COL = "#e6dfcf";
  static constexpr const char* GUILD_COL = "#8fd0c0";
  static constexpr const char* TITLE_COL = "#f0c46a";
  static constexpr const char* PROMPT_COL = "#fbf5e6";
  static constexpr const char* STUN_COL = "#9cc4f2";
  static constexpr const char* BUBBLE_BG = "#f3ead7";
  static constexpr const char* BUBBLE_INK = "#2a2118";
  static constexpr std::size_t BUBBLE_MAX_CHARS = 90;
  static constexpr int BUBBLE_Z = 40;
  static constexpr int LABEL_Z = 30;
  static constexpr std::size_t MAX_FLAMES = 90;
  // World labels are laid out this many times larger and drawn scaled down by as much, so their
  // glyphs stay sharp on the supersampled world picture.
  static constexpr float LABEL_SHARPNESS = 3.0f;

  // Gear glow by level: halo strength, reach, pulse rate (radians per second).
  struct GlowLevel {
    double outer, dist, rate;
  };
  static constexpr std::array<GlowLevel, 3> GEAR_GLOW{{{4.0, 12.0, 2.4}, {5.5, 14.0, 3.3}, {7.0, 16.0, 4.8}}};
  // Weapon flames by level: flames per second, start scale, rise speed (pixels per second).
  struct FlameLevel {
    double rate, size, rise;
  };
  static constexpr std::array<FlameLevel, 3> GEAR_FLAME{{{12.0, 0.42, 34.0}, {20.0, 0.52, 42.0}, {32.0, 0.62, 52.0}}};
  struct Tier {
    std::string_view name;
    const char* col;
  };
  static constexpr std::array<Tier, 5> GLOW_TIER{{{"common", "#dcdce6"},
                                                  {"uncommon", "#5adc64"},
                                                  {"legendary", "#ffc107"},
                                                  {"epic", "#c084fc"},
                                                  {"mythic", "#ff6a3d"}}};
  struct Aura {
    std::string_view name;
    const char* col;
    const char* mote;
  };
  static constexpr std::array<Aura, 6> AURAS{{{"holy", "#ffe28a", "#fff4c8"},
                                              {"inferno", "#ff5a1f", "#ffc04a"},
                                              {"frost", "#6fd0ff", "#e6f8ff"},
                                              {"void", "#a35cff", "#e2c8ff"},
                                              {"verdant", "#43e07a", "#d2ffdf"},
                                              {"nadrel", "#5e17c9", "#e58cff"}}};

  CharEnt();
  ~CharEnt() override;

  std::string id;
  std::string kind = "p";  // "p", "c" or "npc"
  engine::Json look = engine::Json::object();
  std::string facing = "south";
  bool moving = false;
  bool sprinting = false;
  double hp = 1.0;
  double mhp = 1.0;
  bool down = false;
  bool is_me = false;
  double stamina = 1.0;
  bool winded = false;
  engine::Color light_tint = engine::Color::white();
  double flash = 0.0;
  bool stunned = false;
  engine::Weak<engine::Node> track;
  // Used in place of every received gear glow when set (the automation sets it).
  std::optional<engine::Json> glow_override;
  // The current aura name ("" for none).
  std::string aura;
  // Only on non-player characters.
  std::optional<NpcLife> npc_life;
  // From snapshots: the account's player id, the name, the equipment overlay last received.
  std::string player_id;
  std::string name;
  engine::Json eq;
  std::optional<GatherAnim> gather;
  // True while an attack animation shows.
  bool attacking = false;
  // Whether the sun casts this figure's shadow (actors off the map, as in a story scene, cast none).
  bool sun_shadow = true;

  // Takes the look unless it has the same key as the one worn (a change of glow or aura alone
  // recomposes nothing); the body keeps its picture until the new sheet arrives, and the glows
  // stay hidden until then.
  void set_look(const engine::Json& l);
  const std::string& look_key() const { return _look_key; }
  // Name in the colour, centred at y −66; the guild ("«%s»", size 7) and title (size 7) labels are
  // made the first time one is given.
  void set_name_text(const std::string& n, const std::string& col = NAME_COL, const std::string& title = "",
                     const std::string& guild = "");
  // A quest mark over the head ("" hides it); a story "!" shows "*", "…" shows "?".
  void set_mark(const std::string& m, bool story = false);
  // The interaction prompt over the head.
  void set_prompt(bool on, const std::string& text = "");
  // A speech bubble; with `chat` it sits above the labels. The text is shown as it is, never as markup.
  void say(const std::string& text, bool chat = false);

  // Plays one attack animation; the override look (when not empty) is drawn instead of the
  // entity's, and with `hold` the last frame stays until end_attack.
  void attack(const std::string& kind = "melee", const engine::Json& look_override = engine::Json::object(),
              bool hold = false);
  void end_attack();
  // The animation of the attack playing or waiting for its sheet ("" for none).
  const std::string& attack_anim() const { return _atk_anim; }

  // Teleport: out (true starts, false cancels) and in.
  void ghost(bool out);
  void condense();

  // The gear glow of the equipment (a GearGlowMap) and the aura.
  void set_glow(const engine::Json& gw);
  void set_aura(const std::string& name);
  // The last GearGlowMap received.
  const engine::Json& glow() const { return _glow_last; }
  // The signature of the glows built: each glow as slot, level, tier, ":" and its parts' key.
  const std::string& glow_signature() const { return _glow_sig; }

  // The interpolation buffer: samples of (server time, position), times strictly rising.
  void push(double t, engine::Vec2 p);
  // Empties the buffer and puts the entity at p, so no walking distance is counted.
  void snap_to(engine::Vec2 p);
  // Stands at the position for server time t minus the interpolation delay.
  void interpolate(double t);
  std::size_t sample_count() const { return _samples.size(); }
  const InterpBuffer& samples() const { return _samples; }

  // The frame step; the entity's own _process calls it with the frame time.
  void update(double dt);

  // Pieces, for the world screen, tests and tools.
  engine::Sprite* blob() const { return _blob; }
  engine::Sprite* body() const { return _body; }
  engine::Sprite* cast_shadow() const { return _cast; }
  engine::Label* name_label() const { return _name; }
  engine::Label* guild_label() const { return _guild; }
  engine::Label* title_label() const { return _title; }
  engine::Label* mark_label() const { return _mark; }
  engine::Label* prompt_label() const { return _prompt; }
  engine::PanelContainer* bubble() const;
  engine::Label* bubble_label() const;
  engine::CanvasItem* bar() const;
  engine::Sprite* aura_sprite() const { return _aura_sprite; }
  engine::ParticleEmitter* aura_particles() const { return _aura_fx; }
  engine::CanvasItem* flame_layer() const { return _flame_layer; }
  std::size_t glow_count() const { return _glows.size(); }
  engine::Sprite* glow_sprite(std::size_t i) const;
  std::size_t flame_count() const { return _flames.size(); }
  const std::vector<FlameSpark>& flames() const { return _flames; }
  // The walking frame shown (column of the sheet), -1 while no walking frame shows.
  int frame() const { return _frame_col; }
  bool showing_blink() const { return _showing == Showing::blink; }
  bool showing_attack() const { return _showing == Showing::attack; }
  double lean_deg() const { return _lean; }
  // The tint the body is drawn with, before the flash (which goes through its material).
  engine::Color body_tint() const { return _tint; }
  // The flash the body's material draws with (0 to 1).
  float body_flash() const;

  // The points where a glowing part sheds flames: on a 2-pixel grid, opaque pixels (alpha 140
  // or more) with a clear pixel (alpha below 40, or outside) 3 above, left or right.
  static std::vector<engine::Vec2> emission_points(const engine::Image& img, engine::Rect2i cell);
  // The glows a GearGlowMap asks for on a look: (slot, level 8..10, tier, partial look).
  struct WantedGlow {
    std::string slot;
    int level = 8;
    std::string tier;
    engine::Json part_look;
  };
  static std::vector<WantedGlow> wanted_glows(const engine::Json& gw, const engine::Json& look);
  static const engine::Color& tier_colour(std::string_view tier);
  static const Aura* aura_named(std::string_view name);
  static const char* const GLOW_SHADER;
  static const char* const AURA_SHADER;

 protected:
  void _process(double delta_s) override;

 private:
  enum class Showing { none, walk, blink, attack };
  struct AttackGlow {
    bool loading = true;
    CharSheet::AttackSheet sheet;
  };
  struct Glow {
    std::string slot;
    int level = 8;
    std::string tier;
    engine::Json part_look;
    CharSheet::SheetEntry sheet;
    engine::Sprite* sprite = nullptr;
    std::shared_ptr<engine::Material> material;
    double phase = 0;
    double acc = 0;
    std::map<std::string, std::vector<engine::Vec2>> points;
    std::map<std::string, AttackGlow> attacks;
  };

  // Set a sprite's offset or picture only when it changes, so that it is not recorded again.
  static void _offset(engine::Sprite* s, engine::Vec2 offset);
  static void _region(engine::Sprite* s, const std::shared_ptr<engine::Texture>& tex, engine::Rect2 rect);
  double _now() const;
  double _rand(double lo, double hi);
  engine::Label* _world_label(float size);
  void _center(engine::Label* label, float y);
  void _set_frame(int col);
  void _show_blink(int row);
  void _blink_step(double now);
  void _attack_step(double now);
  void _bubble_step(double dt);
  void _update_bar();
  void _cast_step();
  void _apply_tint();
  void _insert_below_body(engine::Node* n);
  void _glow_step(double now);
  void _aura_step(double now);
  // Flames age before new ones are shed, so a long frame lets the cap count living flames only.
  void _flame_age(double dt);
  engine::Vec2 _flame_origin() const;
  void _flame_step();
  void _emit_flames(Glow& g, double dt);
  void _load_glow_attack(std::size_t index, const std::string& anim);
  void _free_glows();
  engine::Task<void> _compose(std::string key, engine::Json l);
  engine::Task<void> _run_attack(int token, engine::Json l, std::string anim, bool hold);
  engine::Task<void> _build_glows(std::string sig, std::vector<WantedGlow> wanted);
  engine::Task<void> _glow_attack(std::string sig, std::size_t index, engine::Json part_look, std::string anim);

  std::string _look_key;
  InterpBuffer _samples;
  engine::Vec2 _ref_point;
  bool _ref_set = false;
  double _vel_x = 0, _vel_y = 0;
  double _still = 0;
  double _walked = 0;
  double _phase = 0;
  double _lean = 0;
  float _rot_deg = 0;
  engine::Vec2 _body_scale{1, 1};
  engine::Color _tint = engine::Color::white();
  std::shared_ptr<engine::Material> _flash_material;

  std::shared_ptr<engine::Texture> _sheet;
  std::shared_ptr<engine::Texture> _nb_sheet;  // the same look without its back item
  std::shared_ptr<engine::Texture> _blink_tex;
  Showing _showing = Showing::none;
  int _frame_col = -1;
  double _blink_at = -1;

  int _atk_token = 0;
  std::string _atk_anim;
  bool _atk_playing = false;
  bool _atk_hold = false;
  double _atk_start = 0;
  int _atk_col = 0;
  CharSheet::AttackSheet _atk_sheet;

  double _tin_t = -1;
  double _tout_t = -1;

  engine::Json _glow_last;
  bool _glow_received = false;
  bool _glow_held = false;
  std::string _glow_sig;
  // The look key the signature was last worked out for ("" under an override): the same map on
  // the same look is known to change nothing.
  std::string _glow_sig_look;
  int _glow_gen = 0;
  std::vector<Glow> _glows;
  std::vector<FlameSpark> _flames;

  double _aura_phase = 0;
  engine::Sprite* _aura_sprite = nullptr;
  engine::ParticleEmitter* _aura_fx = nullptr;
  std::shared_ptr<engine::Material> _aura_material;

  engine::Sprite* _blob = nullptr;
  engine::Sprite* _cast = nullptr;
  engine::Sprite* _body = nullptr;
  engine::Label* _name = nullptr;
  CharBar* _bar = nullptr;
  engine::Label* _guild = nullptr;
  engine::Label* _title = nullptr;
  engine::Label* _mark = nullptr;
  bool _mark_story = false;
  engine::Label* _prompt = nullptr;
  engine::Weak<engine::Node> _bubble;
  engine::Label* _bubble_text = nullptr;
  float _bubble_y0 = -84.0f;
  double _bubble_age = -1;
  double _bubble_stay = 0;
  int _bubble_frames = 0;
  float _bubble_x = 0;
  engine::CanvasItem* _flame_layer = nullptr;
};

}  // namespace nadrel
