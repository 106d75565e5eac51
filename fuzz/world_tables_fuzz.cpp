// The packaged world tables as the client reads them: the bytes are the file data/world_tables.json
// in a packaged folder of its own. They are loaded the way the world screen loads them, and a map
// is then dressed from them as an entry would: every NPC look key of the file (and a few the file
// may lack) is put on a character, and the collision grid takes the roaming kinds. Whatever the
// file holds, the tables are an object (empty when the file is not one), every NPC wears a look
// that is an object, and nothing faults.
#include "fuzz/fuzz_lines.h"
#include "tests/support/temp_dir.h"

#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::MobEnt;

// Each NPC shapes its name label: a few keep a run quick.
constexpr std::size_t MAX_NPCS = 16;

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  fuzzing::check(engine::files::make_dirs(folder().path() / "data").ok,
                 "the packaged folder could not be made");
  engine::data_files::set_packaged_dir(folder().path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    // A plain write: the file's safety on a crash is not what is tried here, and fsync is slow.
    std::ofstream out(folder().path() / MobEnt::TABLES_FILE, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    fuzzing::check(bool(out), "the tables file was not written");
  }
  MobEnt::tables = Json::object();
  const bool loaded = MobEnt::load_tables();
  fuzzing::check(MobEnt::tables.is_object(), "the tables are not an object");
  fuzzing::check(loaded == !MobEnt::tables.empty(), "load_tables reported the wrong outcome");

  // One screen for the run (making one per input is what would dominate): each input is loaded as
  // at the screen's start and dressed on a fresh map, which the next input tears down.
  // Never freed: the engine's own class-wide records may be gone before a static tree would be.
  static auto* clock = new engine::ManualClock(1000);
  static auto* tree = new engine::SceneTree(*clock);
  static nadrel::WorldScreen* world = [] {
    auto* w = tree->root()->make_child<nadrel::WorldScreen>();
    tree->step();
    return w;
  }();
  world->_teardown();
  world->_tables = MobEnt::tables;
  world->map = world->root->make_child<nadrel::MapView>();
  world->map->actors = world->map->make_child<engine::CanvasItem>("actors");

  std::vector<std::string> keys{"merchant", "guard", "", "nobody"};
  const Json& looks = engine::jobj(world->_tables, "NPC_LOOKS");
  for (auto it = looks.begin(); it != looks.end() && keys.size() < MAX_NPCS; ++it) keys.push_back(it.key());
  Json npcs = Json::array();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Json rec{{"id", "npc" + std::to_string(i)},
             {"x", double(i) * 8},
             {"y", 16},
             {"look", keys[i]},
             {"n", keys[i]},
             {"k", keys[i]}};
    npcs.push_back(rec);
    world->_add_npc(rec);
  }
  fuzzing::check(world->npcs.size() == keys.size(), "an NPC was not placed");
  for (const auto& [id, ent] : world->npcs) {
    auto* e = ent.get();
    fuzzing::check(e != nullptr, "an NPC entity is gone");
    fuzzing::check(e->look.is_object(), "an NPC wears a look that is not an object");
    fuzzing::check(e->look_key().rfind("lpc_", 0) == 0, "a look key lacks its prefix");
    (void)nadrel::CharSheet::town_look(e->look, true);
  }
  const Json* roam = engine::jfind(world->_tables, "NPC_ROAM_KINDS");
  nadrel::WorldCollision col(world->map->doc, world->map->props_meta, Json::array(), npcs,
                             roam && roam->is_array() ? *roam : Json::array(), Json::array());
  (void)col.in_safe(0, 0);
  clock->advance_ms(16);
  tree->step();
  engine::drain_main_queue();
  MobEnt::tables = Json::object();
  return 0;
}
