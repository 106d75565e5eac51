#pragma once
// MobEnt is one monster in the world: a node on the map's actors layer that the world screen makes
// from the first snapshot row of a monster id, feeds with positions and states from every later
// row, and tells about swings, hits and death. So far it draws its blob shadow and the label
// "Lv%d %s" coloured by level (a champion's "★ Lv%d %s %s"); the body, its rig, the bar and the
// boss presentation come later behind the same calls.
//
// Class-wide it holds what the rest of the client reads of monsters: the world tables (the packaged data/world_tables.json: monster rigs and looks, the
// NPC looks, acts, lines and roaming kinds, skill effects, ambience, item pictures) and the local
// player's level that colours monster labels.
//
// Lifetime: made by the world screen (or the automation driver) and freed by it, or by itself once
// its death has played; the class-wide values live for the run. Main thread only.
#include "client/world/entities/interp_buffer.h"

#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Label;
class Sprite;
}  // namespace engine

namespace nadrel {

class MobEnt : public engine::CanvasItem {
 public:
  static constexpr double INTERP = 0.12;
  static constexpr double DEATH_S = 1.2;
  static constexpr double BOSS_DEATH_K = 1.8;
  static constexpr float LABEL_H = 48.0f;
  static constexpr float CHAMPION_SCALE = 1.18f;
  static constexpr const char* CHAMPION_COL = "#ffd76a";
  static constexpr const char* SPRITE_DEFAULT = "001_1";

  MobEnt();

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
  // Counters of what the monster was told (the body that plays it comes later).
  int hits = 0;
  int swings = 0;

  // Builds the look for the sprite; the caller has set id, name, level, champion and position.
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
  // Starts the death: the label goes, and the monster frees itself when it has played.
  void die();
  static std::string level_color(int mob_level);
  // The boss presentation's moments (drawn later): a leap of the seconds, its landing, a roar.
  void boss_leap(double seconds) { leap_s = seconds; }
  void boss_landed() { ++landings; }
  void boss_roar() { ++roars; }
  double leap_s = 0.0;
  int landings = 0;
  int roars = 0;

  engine::Label* label() const { return _label; }
  engine::Sprite* blob() const { return _blob; }

  static constexpr const char* TABLES_FILE = "data/world_tables.json";
  // A tables file larger than this is refused rather than read.
  static constexpr std::size_t MAX_TABLES_BYTES = std::size_t{32} << 20;

  // The parsed world tables; empty until load_tables succeeds.
  static inline engine::Json tables = engine::Json::object();
  static inline int my_level = 1;

  // When `tables` is empty, reads and parses the packaged file. A missing file, or one that is
  // not a JSON object, leaves `tables` empty (and the next call tries again). True when the
  // tables are loaded after the call.
  static bool load_tables();
  // Parses the text of a tables file: the object, or nothing when it is not one.
  static std::optional<engine::Json> parse_tables(std::string_view text);

 protected:
  void _process(double delta_s) override;

 private:
  InterpBuffer _samples;
  std::vector<std::string> _status;
  engine::Label* _label = nullptr;
  engine::Sprite* _blob = nullptr;
  double _death_clock = 0.0;
};

}  // namespace nadrel
