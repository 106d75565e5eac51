#pragma once
// CharEnt is the world node of every humanoid: the local hero, other players and characters,
// non-player characters and humanoid monsters. Its position is its feet. It shows a blob shadow,
// the body and the name, title and guild labels above it, and keeps the look it wears and a short
// buffer of server positions to draw it between snapshots. It decides nothing about the game:
// its owner sets its fields and calls its operations.
//
// The body sheet, walking and attack animations, the bar and the speech bubble come with the
// sprite-sheet compositor; until then the body shows no picture and the look is only kept.
//
// Lifetime: made by its owner and placed on the map's actors layer (or under a monster); freed by
// its owner or with the map. Main thread only.
#include "client/world/entities/interp_buffer.h"
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace engine {
class Label;
class Node;
class Sprite;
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

class CharEnt : public engine::CanvasItem {
 public:
  static constexpr float STRIDE = 9.0f;
  static constexpr double INTERP = 0.12;
  static constexpr double STILL_GRACE = 0.2;
  static constexpr double LEAN_DEG = 7.0;
  static constexpr std::size_t INTERP_SAMPLES = 20;
  static constexpr float NAME_Y = -66.0f;
  static constexpr float GUILD_Y = -75.0f;
  static constexpr float TITLE_Y_WITH_GUILD = -84.0f;
  static constexpr const char* NAME_COL = "#e6dfcf";
  static constexpr const char* GUILD_COL = "#8fd0c0";
  static constexpr const char* TITLE_COL = "#f0c46a";

  CharEnt();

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
  // Only on non-player characters.
  std::optional<NpcLife> npc_life;
  // From snapshots: the account's player id, the name, the equipment overlay last received.
  std::string player_id;
  std::string name;
  engine::Json eq;
  std::optional<GatherAnim> gather;
  bool attacking = false;

  // The gear glow and the aura; the glow layers are not drawn yet, so they are only kept.
  void set_glow(const engine::Json& gw);
  void set_aura(const std::string& aura);
  const engine::Json& glow() const { return _glow; }
  const std::string& aura() const { return _aura; }
  // One attack animation ("melee", "cast", ...); the animations come with the sheets, so for now
  // only `attacking` and the kind are kept.
  void attack(const std::string& kind = "melee");
  void end_attack();
  const std::string& attack_kind() const { return _attack_kind; }

  // Takes the look unless it has the same key as the one worn (a change of glow or aura alone
  // recomposes nothing).
  void set_look(const engine::Json& l);
  const std::string& look_key() const { return _look_key; }
  // Name in the colour, centred at y −66; the guild ("«%s»", size 7) and title (size 7) labels are
  // made the first time one is given.
  void set_name_text(const std::string& n, const std::string& col = NAME_COL, const std::string& title = "",
                     const std::string& guild = "");

  // The interpolation buffer: samples of (server time, position), times strictly rising.
  void push(double t, engine::Vec2 p);
  // Empties the buffer and puts the entity at p, so no walking distance is counted.
  void snap_to(engine::Vec2 p);
  // Stands at the position for server time t minus the interpolation delay.
  void interpolate(double t);
  std::size_t sample_count() const { return _samples.size(); }
  const InterpBuffer& samples() const { return _samples; }

  engine::Sprite* blob() const { return _blob; }
  engine::Sprite* body() const { return _body; }
  engine::Label* name_label() const { return _name; }
  engine::Label* guild_label() const { return _guild; }
  engine::Label* title_label() const { return _title; }
  engine::CanvasItem* bar() const { return _bar; }

 private:
  std::string _look_key;
  InterpBuffer _samples;
  engine::Json _glow;
  std::string _aura;
  std::string _attack_kind;
  engine::Vec2 _ref_point;
  engine::Sprite* _blob = nullptr;
  engine::Sprite* _body = nullptr;
  engine::Label* _name = nullptr;
  engine::Label* _guild = nullptr;
  engine::Label* _title = nullptr;
  engine::CanvasItem* _bar = nullptr;
};

}  // namespace nadrel
