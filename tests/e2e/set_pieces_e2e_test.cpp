// The whole client against the development server: the town's fountain playing beside the hero,
// and footprints on the sand, snow and mud of the road to the gate, left by the hero walking
// across them and by a townsperson who walks the same road; the shrine of the shards with two
// shards set, with a shard carried, a shard restored in a beam of light, the final ceremony and
// the whole stone, and snapshot shrine events held back after it; the town's boss guards, their
// wards idle and enraged in fire and in blue, and their slam, mark and leap warnings winding up
// and cooling. Screenshots of every stop go to the build folder's set_piece_shots/.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/chat_dock.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/footprints.h"
#include "client/world/fx/fountain.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/world_screen.h"
#include "tests/e2e/world_login.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using testing_support::world_settled;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Drives the whole client through scripted scenes, with the test code called back after a frame
// has been drawn. Each test is a small state machine: a step posts an order to the server, waits
// by frame count or clock until the client shows the result, notes what it saw and moves on. The
// notes live in locals captured by reference and are checked once run() has returned, when the
// client is closed. The fixture shares the frame counter, the list of saved pictures and the
// failure text between run() and the steps.
constexpr float T = 32.0f;
constexpr int SCAN_RIGHT = 79;
// SDL builds the key code of a key without a character from its scancode with bit 30 set: 79 is
// 0x4F, which gives 0x4000004F. Both numbers must name the same key.
constexpr int SDLK_RIGHT_CODE = 0x4000004F;

// A development server of its own and the whole client logged in as the test account; `run`
// calls the step once a frame from the frame the hero stands in the town, until it quits the app
// or the deadline passes. Pictures go to the build folder's set_piece_shots/.
class SetPiecesE2E : public ::testing::Test {
 protected:
  using StepFn = std::function<void(engine::App&, nadrel::Main&, nadrel::WorldScreen*, engine::Renderer&)>;

  void SetUp() override {
    DevServer::Options options;
    if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
    server.emplace(options);
    ASSERT_TRUE(server->start());
    // Set before client_main() starts, so the client's files go to this test's own folder. The two
    // setenv() calls pass 0 for overwrite, so drivers chosen by the caller stay in force.
    engine::set_user_data_dir(dir.path());
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    engine::env_override("NADREL_HOUR", std::nullopt);
    std::filesystem::create_directories(shots);
  }
  // Runs before the members are destroyed, so the engine stops using the folder before dir goes
  // away.
  void TearDown() override { engine::set_user_data_dir({}); }

  // Blocks until the client has quit and returns its exit code. The 150 s cover login as well as
  // the steps. The hook captures locals of this function by reference, which holds because
  // client_main() returns before they go.
  int run(StepFn step) {
    const auto deadline = Clock::now() + 150s;
    testing_support::WorldLogin login;
    // Latches once the hero stands in the town. From then on the town is not checked again here,
    // so a step may send the hero through another entry and still be called during the loading.
    bool in = false;
    nadrel::ClientHooks hooks;
    hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
      ++frame;
      if (Clock::now() > deadline) {
        // An existing text is kept, because the shrine and boss tests write their current step
        // into it on each call and that says more.
        if (failure.empty()) failure = "ran out of time";
        app.request_quit();
        return;
      }
      auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
      // The first frames may come before the main node exists.
      if (!shell) return;
      if (!in) {
        in = login.advance(app.input(), *shell) && world_settled(shell->world, "brightwater");
        if (!in) return;
      }
      step(app, *shell, shell->world, renderer);
    };
    // argv takes char pointers into this string's own buffer, so it must be a named, writable
    // string that outlives the call.
    std::string server_arg = "--server=" + server->origin();
    std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
    return nadrel::client_main(int(argv.size()), argv.data(), hooks);
  }
  // A name is listed only if its picture was saved. Comparing the list at the end of a test
  // therefore checks the saving, the order and that no stop was skipped.
  void shoot(engine::App& app, engine::Renderer& renderer, const std::string& name) {
    if (renderer.save_screen_png(shots + "/" + name + ".png", app.window().pixel_width(), app.window().pixel_height()))
      taken.push_back(name);
  }
  // The reply is dropped. Where a test needs to know that an order was accepted, as with holding
  // the guards, it calls post_json() itself.
  void post(const std::string& path, const json& body) { server->post_json(path, body.dump()); }

  std::optional<DevServer> server;
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/set_piece_shots";
  // Counts from the client's first frame, login included, so steps compare it with a stored mark
  // and not with fixed numbers.
  int frame = 0;
  std::vector<std::string> taken;
  std::string failure;
};

TEST_F(SetPiecesE2E, TheFountainPlaysAndWalkersLeavePrintsOnSoftGround) {
  enum class Step { login, fountain_enter, fountain, road_enter, walking, behind, others, done };
  Step step = Step::login;
  int mark = 0, ready_before = 0;
  Clock::time_point until{};
  bool fountain_plays = false;
  std::set<std::string> hero_kinds;  // the terrains the hero's prints lie on
  std::size_t prints_at_stop = 0;
  bool others_printed = false;

  // Tells the ground from the exact colour of a print. An unknown colour becomes "?", which then
  // spoils the comparison with the three expected kinds.
  auto kind_of = [](const engine::Color& c) -> std::string {
    if (c == engine::Color::from_rgba8(74, 52, 32)) return "sand";
    if (c == engine::Color::from_rgba8(86, 105, 138)) return "snow";
    if (c == engine::Color::from_rgba8(26, 18, 10)) return "mud";
    return "?";
  };

  const int code = run([&](engine::App& app, nadrel::Main& shell, nadrel::WorldScreen* world, engine::Renderer& renderer) {
    // The local name hides the fixture's method, so the call inside has to be qualified to reach
    // it.
    auto shoot = [&](const std::string& name) { SetPiecesE2E::shoot(app, renderer, name); };
    auto enter = [&](const std::string& map, double hour, engine::Vec2 at, const char* facing) {
      // Read before the order is posted. Read afterwards, the count might already include the new
      // entry, and arrived() would wait for one more that does not come.
      ready_before = world->ready_sent();
      post("/__test/world_enter", json{{"map", map}, {"hour", hour}, {"x", at.x}, {"y", at.y}, {"f", facing}});
      mark = frame;
    };
    auto arrived = [&](const std::string& map) {
      // The hero enters the map it is already on, so a settled town proves nothing by itself. The
      // higher ready count is what tells the new entry from the old one.
      return world->ready_sent() > ready_before && world_settled(world, map) && world->me;
    };
    switch (step) {
      case Step::login:
        enter("brightwater", 12.0, {24 * T, 20.4f * T}, "north");
        step = Step::fountain_enter;
        break;
      case Step::fountain_enter:
        if (arrived("brightwater")) {
          mark = frame;
          step = Step::fountain;
        }
        break;
      case Step::fountain: {
        // Gives the fountain 40 frames to put drops and ripples into play.
        if (frame < mark + 40) break;
        auto* f = world->map->find_child_of_type<nadrel::Fountain>();
        fountain_plays = f && !f->drops().empty() && !f->ripples().empty();
        shoot("fountain");
        enter("brightwater", 12.0, {31.5f * T, 17 * T}, "east");
        step = Step::road_enter;
        break;
      }
      case Step::road_enter:
        // The start is at 31.5 tiles, x = 1008. Being within 1 px of it shows that the hero has
        // really been moved before the walk begins.
        if (arrived("brightwater") && std::abs(world->me->x - 31.5 * T) < 1 && frame > mark + 10) {
          // A press without a release keeps the key held, so the hero walks on until the matching
          // event in the next step.
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, true));
          until = Clock::now() + 20s;
          step = Step::walking;
        }
        break;
      case Step::walking:
        // The goal is 43.8 tiles, x = 1401.6, about 394 px from the start. A hero that gets stuck
        // also ends the walk after 20 s; the kinds of print found then tell how far it came.
        if (world->me->x >= 43.8f * T || Clock::now() > until) {
          // Must be sent on both ways out, or the hero would go on leaving prints that the later
          // step takes for someone else's.
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, false));
          if (world->footprints)
            for (const auto& p : world->footprints->prints()) hero_kinds.insert(kind_of(p.col));
          // The baseline for the townsfolk, taken at the moment the hero is told to stop.
          prints_at_stop = world->footprints ? world->footprints->prints().size() : 0;
          // The camera over the road's soft stretch, the hero at its end; the HUD and the chat
          // stand aside for this picture.
          world->cam_override = {38 * T, 17 * T};
          world->hud->hide();
          if (shell.chat) shell.chat->hide();
          mark = frame;
          step = Step::behind;
        }
        break;
      // Mark was set when the camera was moved, so this gives it 12 frames.
      case Step::behind:
        // The camera settles; the hero's prints lie behind it, still fresh.
        if (frame < mark + 12) break;
        shoot("footprints_hero");
        until = Clock::now() + 40s;
        step = Step::others;
        break;
      case Step::others: {
        // The hero stands: new prints are the townsfolk's.
        const auto* fp = world->footprints;
        // One print above the baseline is not enough. With 12 at the stop, it takes 14 to count as
        // another walker.
        if (fp && fp->prints().size() > prints_at_stop + 1) {
          others_printed = true;
          // The else branch below moves the mark along while too few prints lie there, so the
          // picture waits until the count has held for more than 10 frames since it last fell
          // short.
          if (frame > mark + 10) {
            shoot("footprints_others");
            step = Step::done;
            app.request_quit();
          }
        } else {
          mark = frame;
        }
        if (Clock::now() > until) {
          // Taken under the same name even without a walker, so the picture shows the empty road
          // and the failure text gives the reason.
          shoot("footprints_others");
          failure = "no one else walked the road";
          app.request_quit();
        }
        break;
      }
      // A frame can still arrive after the quit request, and it must do nothing.
      case Step::done:
        break;
    }
  });

  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(fountain_plays) << "the town's fountain has drops and ripples beside the hero";
  EXPECT_EQ(hero_kinds, (std::set<std::string>{"sand", "snow", "mud"}));
  EXPECT_TRUE(others_printed);
  EXPECT_EQ(taken, (std::vector<std::string>{"fountain", "footprints_hero", "footprints_others"}));
}

TEST_F(SetPiecesE2E, TheShrineShowsItsShardsAndItsCeremonies) {
  // Where the hero stands: below the shrine's foot, looking up at it.
  const engine::Vec2 shrine_foot{30 * T, 10 * T + 18};
  // The foot is at (960, 338), which puts the hero at (1004, 378).
  const engine::Vec2 stand = shrine_foot + engine::Vec2{44, 40};

  enum class Step { login, two_enter, two, carry_enter, carry, beam, whole, gathered, stone, held, after, night_enter, night, done };
  Step step = Step::login;
  int ready_before = 0;
  Clock::time_point at{}, whole_at{};
  bool two_crystals = false, carry_mark = false, beam_shot = false, gathered = false, whole_stone = false;
  bool held = false, after_beam = false, night_whole = false;
  // Counts the beams noted in the log so far. Comparing two counts shows whether one was played in
  // between, without having to catch it on screen.
  auto beams = [] { return nadrel::StandInLog::with_prefix("ShrineFx.beam").size(); };
  std::size_t beams_before = 0;

  const int code = run([&](engine::App& app, nadrel::Main&, nadrel::WorldScreen* world, engine::Renderer& renderer) {
    // Cleared once the run is done: a run cut off by its deadline says where it stood.
    failure = "ran out of time at step " + std::to_string(int(step));
    // Fetched anew on each call, so no pointer is carried over from one entry to the next.
    nadrel::ShrineFx* shrine = world ? world->shrine : nullptr;
    auto shoot = [&](const std::string& name) { SetPiecesE2E::shoot(app, renderer, name); };
    auto enter = [&](double hour = 12.0) {
      ready_before = world->ready_sent();
      post("/__test/world_enter", json{{"map", "brightwater"}, {"hour", hour}, {"x", stand.x}, {"y", stand.y}, {"f", "north"}});
    };
    // Includes the shrine itself, which is why the steps after an entry use it without a further
    // null check.
    auto arrived = [&] { return world->ready_sent() > ready_before && world_settled(world, "brightwater") && shrine; };
    switch (step) {
      case Step::login:
        // The shards are set before the entry, so the client meets them as an existing state and
        // not as a ceremony.
        post("/__test/shards", json{{"restored", {0, 3}}});
        enter();
        step = Step::two_enter;
        break;
      case Step::two_enter:
        if (arrived()) {
          // Gives the entry 4.5 s to come to rest before the shrine is judged and photographed.
          at = Clock::now() + 4500ms;
          step = Step::two;
        }
        break;
      case Step::two:
        if (Clock::now() < at) break;
        two_crystals = shrine->shown_crystals().size() == 2 && !shrine->carrying;
        shoot("shrine_regions_0_3");
        // Both keys change together: an explicit empty list takes the two restored shards away,
        // and carrying gives the hero shard 1.
        post("/__test/shards", json{{"restored", json::array()}, {"carrying", 1}});
        enter();
        step = Step::carry_enter;
        break;
      case Step::carry_enter:
        if (arrived()) {
          at = Clock::now() + 4500ms;
          step = Step::carry;
        }
        break;
      case Step::carry:
        if (Clock::now() < at) break;
        // All three must hold at once: the client knows of the shard, its mark can be seen, and no
        // crystal is left from the scene before.
        carry_mark = shrine->carrying && shrine->mark_holder()->visible() && shrine->shown_crystals().empty();
        shoot("shrine_carry");
        post("/__test/shard_restore", json{{"region", 2}});
        step = Step::beam;
        break;
      case Step::beam:
        // The beam at its height, the rings spreading.
        if (world->vfx && !world->vfx->sprites().empty() && !shrine->carrying) {
          bool narrowing = false;
          for (const auto& sp : world->vfx->sprites()) narrowing |= sp->tex == nadrel::VfxTex::tpbeam && sp->s1.x < 0.5f;
          // Tried again on the next frame until a beam sprite has passed the threshold. The
          // sprites alone would not do, as the list also holds other effects.
          if (!narrowing) break;
          beam_shot = true;
          shoot("shrine_restore_beam");
          at = Clock::now() + 2500ms;
          step = Step::whole;
        }
        break;
      case Step::whole:
        if (Clock::now() < at) break;
        post("/__test/shard_whole", json::object());
        // The zero point for the rest of the ceremony. The waits are set from it, so time lost in
        // one step does not push the later ones back: 2.9 s, 5 s and 9.5 s after the order.
        whole_at = Clock::now();
        at = whole_at + 2900ms;
        step = Step::gathered;
        break;
      case Step::gathered:
        if (Clock::now() < at) break;
        // The value eases towards its end, so the test asks for nearly 1 while the ceremony is
        // running.
        gathered = shrine->whole && shrine->_gather > 0.99;
        shoot("shrine_whole_ceremony");
        at = whole_at + 5s;
        step = Step::stone;
        break;
      case Step::stone:
        if (Clock::now() < at) break;
        whole_stone = shrine->_whole_show > 0.99 && shrine->shown_crystals().empty();
        shoot("shrine_whole_stone");
        // A snapshot beam within 8 s of the final ceremony is held back.
        beams_before = beams();
        post("/__test/shrine_event", json{{"kind", "shrine"}, {"r", 4}});
        at = Clock::now() + 1500ms;
        step = Step::held;
        break;
      case Step::held:
        if (Clock::now() < at) break;
        held = beams() == beams_before;
        at = whole_at + 9500ms;
        step = Step::after;
        break;
      case Step::after:
        if (Clock::now() < at) break;
        // This step runs twice. At 9.5 s it posts the event and uses after_beam as the sign that
        // it has done so; 1.5 s later it skips this block and overwrites the flag with the real
        // result.
        if (!after_beam) {
          post("/__test/shrine_event", json{{"kind", "shrine"}, {"r", 4}});
          after_beam = true;
          at = Clock::now() + 1500ms;
          break;
        }
        // Looks for the colour of this event's beam, as the log already holds the beam of the
        // earlier restoring.
        after_beam = !nadrel::StandInLog::with_prefix("ShrineFx.beam #ff7a3a").empty();
        // The whole stone stays whole on the next entry: by night.
        enter(21.5);
        step = Step::night_enter;
        break;
      case Step::night_enter:
        if (arrived()) {
          at = Clock::now() + 4500ms;
          step = Step::night;
        }
        break;
      case Step::night:
        if (Clock::now() < at) break;
        // Exactly 1, unlike the check during the ceremony: on a later entry the stone has to stand
        // there whole without growing again.
        night_whole = shrine->whole && shrine->_whole_show == 1.0;
        shoot("shrine_whole_night");
        step = Step::done;
        // The text was set at the top of this very call, so it has to be cleared here for the run
        // to count as finished.
        failure.clear();
        app.request_quit();
        break;
      case Step::done:
        // A late frame has written the text again by the time it gets here.
        failure.clear();
        break;
    }
  });

  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(two_crystals) << "regions 0 and 3 float over the shrine on entry";
  EXPECT_TRUE(carry_mark) << "the mark hangs over the shrine while a shard is carried";
  EXPECT_TRUE(beam_shot);
  EXPECT_TRUE(gathered);
  EXPECT_TRUE(whole_stone);
  EXPECT_TRUE(held) << "a snapshot beam 6.5 s after the final ceremony played";
  EXPECT_TRUE(after_beam) << "a snapshot beam 9.5 s after the final ceremony did not play";
  EXPECT_TRUE(night_whole) << "the stone enters whole on the next entry";
  EXPECT_EQ(taken, (std::vector<std::string>{"shrine_regions_0_3", "shrine_carry", "shrine_restore_beam",
                                             "shrine_whole_ceremony", "shrine_whole_stone", "shrine_whole_night"}));
}

TEST_F(SetPiecesE2E, TheTownsBossesShowTheirWardsAndWarnings) {
  // The guards' homes (the server's), and where the hero stands: 330 px from one, in its reach.
  const engine::Vec2 ash{7 * T, 31 * T}, rime{41 * T, 31 * T};
  // The offset of 110 across and 310 up is about 329 px long. For the first guard, at (224, 992),
  // the hero stands at (334, 682).
  const engine::Vec2 by_ash = ash + engine::Vec2{110, -310}, by_rime = rime + engine::Vec2{-110, -310};
  enum class Step { login, ash_enter, ash_idle, ash_enraged, attack, winding, cooling, rime_enter, rime_idle, rime_enraged, done };
  Step step = Step::login;
  int ready_before = 0, mark = 0;
  Clock::time_point at{};
  // Picks the attack's name and is also the number expected in the warning's uKind, so the order
  // of the names below matters.
  std::size_t kind = 0;
  const char* kinds[] = {"slam", "mark", "leap"};
  std::vector<std::string> wards, winding, cooling;
  bool held = false;
  std::string stuck;  // what a cut-off run waited for

  // Gives null while the guard has not been sent to the client or if the id belongs to another
  // sort of entity. Callers look it up again instead of keeping the pointer.
  auto boss = [](nadrel::WorldScreen* w, const std::string& id) -> nadrel::MobEnt* {
    auto it = w->ents.find(id);
    return it == w->ents.end() ? nullptr : dynamic_cast<nadrel::MobEnt*>(it->second.get());
  };
  // The material must have the parameter and it must be a float: the result is dereferenced
  // unchecked, and std::get throws on another type.
  auto param = [](const engine::Sprite* s, const char* name) { return std::get<float>(*s->material()->param(name)); };
  // Finds the warnings by node name, and the cast relies on nodes of that name being sprites.
  // Those queued for deletion are left out, so a finished warning does not count as one of the
  // next attack.
  auto marks = [](nadrel::WorldScreen* w) {
    std::vector<engine::Sprite*> out;
    for (const auto& c : w->map->ground->children())
      if (c->name() == "Telegraph" && !c->is_queued_for_deletion()) out.push_back(static_cast<engine::Sprite*>(c.get()));
    return out;
  };

  const int code = run([&](engine::App& app, nadrel::Main& shell, nadrel::WorldScreen* world, engine::Renderer& renderer) {
    failure = "ran out of time at step " + std::to_string(int(step));
    auto shoot = [&](const std::string& name) { SetPiecesE2E::shoot(app, renderer, name); };
    auto enter = [&](engine::Vec2 p) {
      ready_before = world->ready_sent();
      post("/__test/world_enter", json{{"map", "brightwater"}, {"hour", 12.0}, {"x", p.x}, {"y", p.y}, {"f", "south"}});
    };
    auto arrived = [&] { return world->ready_sent() > ready_before && world_settled(world, "brightwater") && world->me; };
    // The camera on the guard, the HUD and the chat aside.
    auto look_at = [&](engine::Vec2 p) {
      world->cam_override = p;
      world->hud->hide();
      if (shell.chat) shell.chat->hide();
    };
    // Its ward shows (and its body has drawn for a moment): a note of how it looks.
    auto ward_shown = [&](const std::string& id, bool enraged) {
      nadrel::MobEnt* b = boss(world, id);
      if (!b || !b->ward() || !b->ward()->visible() || b->enraged != enraged) {
        mark = frame;
        return false;
      }
      if (frame < mark + 30) return false;
      const auto mid = std::get<engine::Vec3>(*b->ward()->material()->param("uMid"));
      // Builds a note such as "boss_ash calm fire". The colour is called blue when the third
      // component of uMid exceeds the first. A ring at 0.45 or less adds " faint", which makes the
      // comparison at the end fail.
      wards.push_back(id + (param(b->ward(), "uEnr") == 1.0f ? " enraged" : " calm") + (mid[2] > mid[0] ? " blue" : " fire") +
                      (b->ring_alpha() > 0.45 ? "" : " faint"));
      return true;
    };
    switch (step) {
      case Step::login:
        // Sent before the entry, so the guards are there when the hero arrives.
        server->post_json("/__test/config", R"({"town_bosses": true})");
        enter(by_ash);
        step = Step::ash_enter;
        break;
      case Step::ash_enter:
        // The town can be settled before the guard is known to the client, so both are awaited.
        if (!arrived() || !boss(world, "boss_ash")) break;
        // Quiet: the test calls their attacks.
        held = server->post_json("/__test/world_mob", R"({"id": "boss_ash", "action": "hold"})").ok() &&
               server->post_json("/__test/world_mob", R"({"id": "boss_rime", "action": "hold"})").ok();
        look_at(ash);
        mark = frame;
        step = Step::ash_idle;
        break;
      case Step::ash_idle:
        if (!ward_shown("boss_ash", false)) break;
        shoot("boss_ward_fire_idle");
        // Brings the guard into its rage; the next step waits until the client shows it.
        post("/__test/world_mob", json{{"id", "boss_ash"}, {"action", "hurt"}, {"a", 1100}});
        step = Step::ash_enraged;
        break;
      case Step::ash_enraged:
        if (!ward_shown("boss_ash", true)) break;
        shoot("boss_ward_fire_enraged");
        step = Step::attack;
        break;
      case Step::attack:
        // While old warnings remain, marks() would mix them with the new ones and spoil the count
        // and the kind.
        if (!marks(world).empty()) break;  // the last one still cooling
        // One spot for slam and leap, three for mark, each winding up over 2 s beside the guard.
        post("/__test/world_mob", json{{"id", "boss_ash"}, {"action", "attack"}, {"k", kinds[kind]}, {"dur", 2},
                                       {"n", kind == 1 ? 3 : 1}, {"x", ash.x + 150}, {"y", ash.y - 60}});
        // One limit for the whole attack: cooling uses the same time and does not start a new 20
        // s.
        at = Clock::now() + 20s;
        step = Step::winding;
        break;
      case Step::winding: {
        // Half way through its wind-up, on the client's own clock.
        const auto m = marks(world);
        if (Clock::now() > at) {
          // The reason goes into stuck because failure is overwritten at the top of each call; the
          // done step copies it over.
          stuck = std::string(kinds[kind]) + (step == Step::winding ? " never wound up" : " never cooled");
          step = Step::done;
          break;
        }
        // The first sprite stands for the group here; the loop below then checks that the others
        // agree.
        if (m.empty() || param(m[0], "uK") < 0.5f) break;
        bool all = m.size() == (kind == 1 ? 3u : 1u);
        for (auto* s : m) all = all && param(s, "uKind") == float(kind) && param(s, "uAfter") == 0.0f;
        if (all) winding.push_back(kinds[kind]);
        // Taken even if the check has failed, so the picture shows what was wrong while the
        // missing name fails the comparison.
        shoot(std::string("boss_") + kinds[kind] + "_winding");
        step = Step::cooling;
        break;
      }
      case Step::cooling: {
        const auto m = marks(world);
        if (Clock::now() > at) {
          stuck = std::string(kinds[kind]) + (step == Step::winding ? " never wound up" : " never cooled");
          step = Step::done;
          break;
        }
        // Waits until the cooling is well under way. The loop below wants it under 0.8 as well, so
        // the picture falls before the warning has faded out, and uK must have stayed at its full
        // 1.
        if (m.empty() || param(m[0], "uAfter") < 0.35f) break;
        bool all = m.size() == (kind == 1 ? 3u : 1u);
        for (auto* s : m) all = all && param(s, "uK") == 1.0f && param(s, "uAfter") < 0.8f;
        if (all) cooling.push_back(kinds[kind]);
        shoot(std::string("boss_") + kinds[kind] + "_cooling");
        // Raised after the name has been used for the picture. Following the leap it becomes 3,
        // past the end of the names, and the test moves to the second guard, where it is no longer
        // read.
        step = ++kind < 3 ? Step::attack : Step::rime_enter;
        if (step == Step::rime_enter) enter(by_rime);
        break;
      }
      case Step::rime_enter:
        if (!arrived() || !boss(world, "boss_rime")) break;
        // The new entry moved the hero, but the camera is still fixed on the first guard until
        // this call.
        look_at(rime);
        mark = frame;
        step = Step::rime_idle;
        break;
      case Step::rime_idle:
        if (!ward_shown("boss_rime", false)) break;
        shoot("boss_ward_blue_idle");
        post("/__test/world_mob", json{{"id", "boss_rime"}, {"action", "hurt"}, {"a", 1300}});
        step = Step::rime_enraged;
        break;
      case Step::rime_enraged:
        if (!ward_shown("boss_rime", true)) break;
        shoot("boss_ward_blue_enraged");
        step = Step::done;
        failure.clear();
        app.request_quit();
        break;
      case Step::done:
        // After success stuck is empty, so a late frame clears the text again; after a timed-out
        // attack it brings the reason to the final check.
        failure = stuck;
        app.request_quit();
        break;
    }
  });

  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(held);
  EXPECT_EQ(wards, (std::vector<std::string>{"boss_ash calm fire", "boss_ash enraged fire", "boss_rime calm blue",
                                             "boss_rime enraged blue"}));
  EXPECT_EQ(winding, (std::vector<std::string>{"slam", "mark", "leap"}));
  EXPECT_EQ(cooling, (std::vector<std::string>{"slam", "mark", "leap"}));
  // Follows the order of the steps, so an attack that timed out also shows here as the first
  // picture that is absent.
  EXPECT_EQ(taken, (std::vector<std::string>{"boss_ward_fire_idle", "boss_ward_fire_enraged", "boss_slam_winding",
                                             "boss_slam_cooling", "boss_mark_winding", "boss_mark_cooling",
                                             "boss_leap_winding", "boss_leap_cooling", "boss_ward_blue_idle",
                                             "boss_ward_blue_enraged"}));
}

}  // namespace
