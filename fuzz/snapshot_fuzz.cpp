// World snapshots and world events on the real world screen: its services (Settings, Game with a
// fake WebSocket, Api with a scripted HTTP transport, UI) on a hand-stepped clock, a small map
// entered, then snapshots ("world_snap" with any data, "world_snap2" with any text), snapshot
// events fed to `_event` directly, other world events and time passing, in any order. Nothing
// faults; snapshots and their events never move the hero or take it out of the entities; every
// entity in `ents` is alive and has an id; the server clock stays finite.
//
// One set of services serves every input (making them is slow); each input begins with a new
// entry of the town. The input is a script, one line each: "s JSON" a "world_snap" (data that does not parse rides as
// text), "s2 TEXT" a "world_snap2" of that text, "e JSON" one snapshot event, "~w MS" time passing,
// "~enter town" or "~enter field" a new map entry, and "NAME JSON" any other server event.
#include "fuzz/fuzz_lines.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/fake_websocket.h"
#include "tests/support/temp_dir.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/ui.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/world_screen.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/ui_root.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Json;
using State = engine::WebSocketPeer::State;

constexpr std::int64_t FRAME_MS = 16;
constexpr std::int64_t WAIT_FRAME_MS = 100;
constexpr std::int64_t MAX_WAIT_MS = 3000;
constexpr std::size_t MAX_LINES = 200;

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

engine::HttpResponse json_answer(const Json& body) {
  return testing_support::http_reply(200, {"Content-Type: application/json"}, engine::json_dump(body));
}

// A grass map of w × h tiles with a wall row at the top.
Json map_doc(int w, int h) {
  Json data = Json::array();
  std::string walls;
  for (int i = 0; i < w * h; ++i) {
    data.push_back(1);
    walls.push_back(i < w ? '1' : '0');
  }
  return Json{{"width", w},
              {"height", h},
              {"tilewidth", 32},
              {"tileheight", 32},
              {"properties", Json::array({{{"name", "collision"}, {"type", "string"}, {"value", walls}}})},
              {"tilesets", Json::array({{{"firstgid", 1}, {"columns", 8}}})},
              {"layers", Json::array({{{"name", "grass"},
                                       {"type", "tilelayer"},
                                       {"visible", true},
                                       {"width", w},
                                       {"height", h},
                                       {"data", data}}})}};
}

Json entry(const std::string& area) {
  return Json{{"map", area},
              {"area", area},
              {"title", area},
              {"me", {{"id", "p1"}, {"x", 100}, {"y", 120}, {"f", "east"}, {"look", {{"body", "male"}}}}},
              {"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 200}, {"h", 200}}})},
              {"npcs", Json::array({{{"id", "npc1"}, {"x", 300}, {"y", 200}, {"n", "Mara"}, {"k", "merchant"}}})},
              {"map_url", "/maps/" + area + ".json"},
              {"props_url", "/maps/props.json"},
              {"props_img", "/maps/props.png"},
              {"tiles_img", "/maps/tiles.png"},
              {"meta", {{"id", area}}}};
}

struct Rig {
  engine::ManualClock clock{1000};
  testing_support::FakeHttp http;
  testing_support::FakeWebSocketFactory sockets;
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
  nadrel::Game* game = nullptr;
  nadrel::WorldScreen* world = nullptr;

  Rig() {
    tree->rng().set_seed(7);
    tree->root()->make_child<nadrel::Settings>();
    game = tree->root()->make_child<nadrel::Game>();
    auto* api = tree->root()->make_child<nadrel::Api>();
    api->base = "http://play.test";
    tree->root()->make_child<nadrel::UI>();
    http.responder = [](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find('/', r.url.find("//") + 2));
      if (path.ends_with("/api/session/new")) return json_answer({{"session_id", "s1"}, {"resumed", false}});
      if (path == "/maps/props.json") return json_answer(Json::object());
      if (path == "/maps/town.json") return json_answer(map_doc(20, 15));
      if (path == "/maps/field.json") return json_answer(map_doc(40, 30));
      return testing_support::http_reply(404);
    };
    game->connect_and_start();
    frames(2);
    if (auto* line = sockets.last()) {
      line->state = State::open;
      line->push_text(R"(0{"sid":"e1","pingInterval":25000,"pingTimeout":20000})");
      line->push_text(R"(40{"sid":"s"})");
    }
    frames(4);
    auto* page = tree->root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({1280, 800});
    world = page->make_child<nadrel::WorldScreen>();
    frames(2);
  }
  ~Rig() {
    tree.reset();
    engine::drain_main_queue();
  }

  void frames(int n, std::int64_t ms = FRAME_MS) {
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(ms);
      tree->step();
    }
  }
  void event(const std::string& name, const Json& data) {
    game->server_event.emit(name, data);
    frames(1);
  }
  void enter(const std::string& area) {
    event("world_enter", entry(area));
    frames(12);
  }
};

struct Hero {
  bool present = false;
  double x = 0, y = 0;
};

Hero hero_of(const Rig& rig) {
  const nadrel::WorldScreen* w = rig.world;
  if (!w->active() || !w->me) return {};
  return {w->ents.count(w->me_id) > 0, w->me->x, w->me->y};
}

void check(const Rig& rig, const Hero& before, bool snapshot_line) {
  const nadrel::WorldScreen* w = rig.world;
  fuzzing::check(std::isfinite(w->server_now()), "the server clock is not finite");
  for (const auto& [id, weak] : w->ents) {
    fuzzing::check(!id.empty(), "an entity without an id");
    const engine::Node* n = weak.get();
    fuzzing::check(n != nullptr || id == w->me_id, "a freed entity is still listed");
    if (const auto* m = dynamic_cast<const nadrel::MobEnt*>(n)) fuzzing::check(!m->dying, "a dying monster is listed");
  }
  if (!snapshot_line || !before.present) return;
  const Hero after = hero_of(rig);
  fuzzing::check(after.present, "a snapshot took the hero out of the entities");
  fuzzing::check(after.x == before.x && after.y == before.y, "a snapshot moved the hero");
}

void run_line(Rig& rig, std::string_view line) {
  const std::size_t blank = line.find(' ');
  const std::string head(line.substr(0, blank));
  const std::string_view arg = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  const Json data = arg.empty() ? Json() : engine::json_parse(arg).value_or(Json(std::string(arg)));
  const Hero before = hero_of(rig);
  if (head == "s") {
    rig.event("world_snap", data);
    check(rig, before, true);
  } else if (head == "s2") {
    rig.event("world_snap2", Json(std::string(arg)));
    check(rig, before, true);
  } else if (head == "e") {
    rig.world->_event(data);
    rig.frames(1);
    check(rig, before, true);
  } else if (head.starts_with("~w")) {
    const std::int64_t ms = std::min(fuzzing::leading_number(arg.empty() ? head.substr(2) : arg, 100), MAX_WAIT_MS);
    rig.frames(int(ms / WAIT_FRAME_MS) + 1, WAIT_FRAME_MS);
    check(rig, before, false);
  } else if (head == "~enter") {
    rig.enter(arg == "field" ? "field" : "town");
    check(rig, before, false);
  } else if (!head.empty()) {
    rig.event(head, data);
    check(rig, before, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::set_user_data_dir(folder().path());
  engine::CommandLine::set(std::vector<std::string>{});
  for (const char* v : {"NADREL_SERVER", "NADREL_DEBUG_HITS", "NADREL_DEBUG_TOWN", "NADREL_SHOTS", "NADREL_HOUR"})
    engine::env_override(v, std::nullopt);
  nadrel::MobEnt::tables = Json{{"NPC_LOOKS", {{"merchant", {{"body", "merchant"}}}}},
                                {"NPC_ROAM_KINDS", Json::array({"villager"})}};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The services and the screen take long to make: one set serves every input, and each input
  // starts on a freshly entered map (what a run keeps across maps, looks and the clock estimate,
  // carries over as it does in play).
  static Rig* shared = new Rig();
  Rig& rig = *shared;
  rig.enter("town");
  fuzzing::FuzzLines lines(data, size);
  std::size_t n = 0;
  while (auto line = lines.next()) {
    if (++n > MAX_LINES) break;
    run_line(rig, *line);
  }
  rig.frames(5, WAIT_FRAME_MS);
  check(rig, Hero{}, false);
  return 0;
}
