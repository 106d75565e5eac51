#include "client/world/entities/mob_ent.h"

#include "engine/core/log.h"
#include "engine/platform/data_files.h"

#include <string>

namespace nadrel {

namespace {
// The packaged file, through the mounted content packs.
std::optional<std::string> read_tables_file() { return engine::data_files::read(MobEnt::TABLES_FILE); }
}  // namespace

std::optional<engine::Json> MobEnt::parse_tables(std::string_view text) {
  if (text.size() > MAX_TABLES_BYTES) return std::nullopt;
  auto doc = engine::json_parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

bool MobEnt::load_tables() {
  if (tables.is_object() && !tables.empty()) return true;
  tables = engine::Json::object();
  auto text = read_tables_file();
  if (!text) {
    ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is missing: the world runs without its tables");
    return false;
  }
  auto doc = parse_tables(*text);
  if (!doc) {
    ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is not a JSON object: the world runs without its tables");
    return false;
  }
  tables = std::move(*doc);
  return !tables.empty();
}

}  // namespace nadrel
