#pragma once
// MobEnt will be one monster in the world. For now it holds what the rest of the client reads of
// it class-wide: the world tables (the packaged data/world_tables.json: monster rigs and looks, the
// NPC looks, acts, lines and roaming kinds, skill effects, ambience, item pictures) and the local
// player's level that colours monster labels.
//
// Lifetime: the class-wide values live for the run. load_tables is main thread only.
#include "engine/platform/json.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace nadrel {

class MobEnt {
 public:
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
};

}  // namespace nadrel
