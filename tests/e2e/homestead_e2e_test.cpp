// The whole client against the development server on the homestead. The owner goes in through the
// approach's homestead door, tills, plants and waters a tile, pulls a weed, harvests, fells a
// grown pine and refills the can at the well, each by the interact action; rakes and digs from the
// bar; a dig confirmed after turning away sends nothing; picks a seed; and walks into the house,
// whose roof fades. A second player comes as a visitor whose first message names no rights (no
// slots, no hint), then becomes a helper and farms. Screenshots of every stop go to the build
// folder's homestead_shots.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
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
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Key events take a scancode and a keycode. Return is pushed as scancode 40 with this keycode, and
// the Up key as the SCAN_UP and SDLK_UP_CODE pair.
constexpr int SDL_KEYCODE_RETURN = 13;
constexpr int SCAN_UP = 82;
constexpr int SDLK_UP_CODE = 0x40000052;
// The side of a tile in world units. With it facing(20, 15) gives x = 20 * 32 + 16 = 656 and y =
// 16 * 32 + 10 = 522, the middle of the column and ten units into the row below the target tile.
constexpr float T = 32;

// Clicks the middle of a control through the real input queue. The motion goes first so that the
// pointer is already over the control when the button goes down. The control must not be null.
void click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// True once the world shows that area with nothing over it. A null world counts as not settled, so
// steps may call this before the client has built one. It says nothing about which entry is
// showing: a second entry into the same area looks just like the first, which is why
// Session::arrived() checks more.
bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w && w->active() && engine::jstr(w->data, "area") == area && !w->hud->covered() && !w->hud->cover()->visible();
}

// The bar's slot of that name, or null.
nadrel::HotSlot* bar_slot(nadrel::PlotLayer* p, const std::string& name) {
  // An entry whose get() gives null is skipped, and a hidden slot counts as absent. The same list
  // also holds the picker's entries, such as Seed_Moonpetal.
  for (auto& w : p->_bar_slots) {
    if (auto* s = w.get(); s && s->name() == name && s->visible()) return s;
  }
  return nullptr;
}

// Lists the main slots in bar order, so comparing the result with a fixed list checks the order as
// well as the set. The Slot_ prefix keeps out the seed picker's entries. Unlike bar_slot, it does
// not ask whether a slot is visible.
std::vector<std::string> slot_names(nadrel::PlotLayer* p) {
  std::vector<std::string> out;
  for (auto& w : p->_bar_slots) {
    if (auto* s = w.get(); s && s->name().starts_with("Slot_")) out.push_back(s->name());
  }
  return out;
}

// The button with that text anywhere under the node.
engine::Button* button_named(engine::Node* n, const std::string& text) {
  // The search is depth first and the first match wins. A hidden button with the right text is
  // passed over, so a step that polls for a dialog's button goes on waiting until the dialog
  // really shows.
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && b->is_visible_in_tree()) return b;
  for (const auto& c : n->children()) {
    if (auto* b = button_named(c.get(), text)) return b;
  }
  return nullptr;
}

// The place from which the hero faces tile (tx, ty), looking north.
nlohmann::json facing(int tx, int ty) { return {{"x", tx * T + 16}, {"y", (ty + 1) * T + 10}, {"f", "north"}}; }

// A client session driven by a list of steps: each step runs once per frame until it says done.
struct Script {
  using Step = std::function<bool()>;
  std::vector<std::pair<std::string, Step>> steps;
  // Index of the step to run next. It only grows, and reaching steps.size() means the script is
  // finished, so steps[at] may be read only after done() has said no.
  std::size_t at = 0;
  void add(const std::string& name, Step s) { steps.emplace_back(name, std::move(s)); }
  bool done() const { return at >= steps.size(); }
  std::string current() const { return done() ? "done" : steps[at].first; }
};

// State shared by the steps, the frame hook and the checks after the run. Steps hold references to
// it, so it must outlive run_client. The world, shell, app and renderer pointers are filled in by
// the frame hook and mean nothing before the first frame.
struct Session {
  DevServer* server = nullptr;
  std::string user;
  std::string shots;
  Script script;
  std::vector<std::string> shot_files;
  int frame = 0;
  // The frame at which the latest wait began. Steps compare it with frame to give the client time
  // to settle or draw, so a step that starts something new has to set it again.
  int mark = 0;
  // How many world entries the client should have reported ready by now. It starts at 1 for the
  // town after login. In the owner test the approach makes it 2, the homestead door 3 and the
  // first place() 4.
  int entries = 1;
  nadrel::WorldScreen* world = nullptr;
  nadrel::Main* shell = nullptr;
  engine::App* app = nullptr;
  engine::Renderer* renderer = nullptr;

  void shot(const std::string& name) {
    const std::string path = shots + "/" + name;
    // Only a picture that was really saved is listed, so the size of shot_files at the end counts
    // successes and not attempts.
    if (renderer->save_screen_png(path, app->window().pixel_width(), app->window().pixel_height()))
      shot_files.push_back(path);
  }
  // Sends the hero somewhere on the homestead (by the test route) and counts the entry.
  void place(const nlohmann::json& at) {
    // The caller's position is copied and completed with the map, the player and noon. The fixed
    // hour keeps the light the same in each picture taken after a place().
    nlohmann::json body = at;
    body["map"] = "homestead";
    body["to"] = user;
    body["hour"] = 12.0;
    server->post_json("/__test/world_enter", body.dump());
    // Without this count, arrived() would still be true for the entry being left, since the area
    // is often the homestead both before and after. The next step would then act from the old
    // position.
    ++entries;
    mark = frame;
  }
  bool arrived(const std::string& area) const {
    // All four must hold: the area is showing, its plot layer exists, the client has reported as
    // many entries as were asked for, and thirty frames have passed since the last request.
    return settled(world, area) && world->plot && world->ready_sent() >= entries && frame >= mark + 30;
  }
};

// Logs in, plays the first hero and waits for the town.
void login_steps(Session& r) {
  // The twenty frames let the login screen settle before it is clicked. Typed text carries no
  // target, so each field is clicked first to take the focus, and Return then submits the form.
  r.script.add("login", [&r] {
    nadrel::Main* s = r.shell;
    if (!s || !s->login || r.frame < 20) return false;
    click(r.app->input(), s->login->user_field);
    r.app->input().push_event(engine::InputEvent::text_input(r.user));
    click(r.app->input(), s->login->pass_field);
    r.app->input().push_event(engine::InputEvent::text_input("tester-pass"));
    r.app->input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, true));
    r.app->input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, false));
    return true;
  });
  // The prompt text tells which question is open. The step ends in the same frame in which it
  // answers, so the choice is sent once even if the prompt stays up for a few frames more.
  r.script.add("hero", [] {
    nadrel::Game* game = nadrel::Game::inst();
    if (!game || engine::jstr(game->input_request, "prompt") != "Choose your hero") return false;
    game->send_choice("play:0");
    return true;
  });
  r.script.add("channel", [] {
    nadrel::Game* game = nadrel::Game::inst();
    if (!game || engine::jstr(game->input_request, "prompt") != "__channel__") return false;
    game->send_choice("auto");
    return true;
  });
  // No entry count is needed here, because this is the first area the client shows.
  r.script.add("town", [&r] { return settled(r.world, "brightwater"); });
}

// Runs the client on this thread and returns its exit code when it quits. The script advances from
// the frame hook, so whatever a step does holds up the client's frame: steps have to poll and
// return false instead of waiting.
int run_client(DevServer& server, Session& r) {
  nadrel::ClientHooks hooks;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++r.frame;
    r.app = &app;
    r.renderer = &renderer;
    // This test comes before steps[at] is read below and so keeps that index in range. When the
    // time runs out the client quits with the script unfinished, and the caller's check on done()
    // then names the step that was stuck.
    if (Clock::now() > deadline || r.script.done()) {
      app.request_quit();
      return;
    }
    // Shell and world are looked up afresh each frame, so a step never works with a pointer kept
    // from an earlier frame. The world may still be null here, and the first steps allow for that.
    r.shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!r.shell) return;
    r.world = r.shell->world;
    // At most one step runs in a frame. A step that returns true hands over in the next frame at
    // the earliest, so the client has processed at least one more frame by then.
    if (r.script.steps[r.script.at].second()) ++r.script.at;
  };
  std::string server_arg = "--server=" + server.origin();
  // client_main takes writable char pointers. server_arg owns the text that the second one points
  // to, so it has to stay alive and unchanged until the call returns.
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  return nadrel::client_main(int(argv.size()), argv.data(), hooks);
}

// Prepares what the client reads at start-up, so it must come before run_client. The temporary
// directory keeps saved settings apart from the user's own. The two setenv calls pass 0 for
// overwrite, so a display or sound driver already set in the environment is kept.
void start(DevServer& server, testing_support::TempDir& dir, Session& r, const std::string& user) {
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", std::nullopt);
  r.server = &server;
  r.user = user;
  r.shots = std::string(NADREL_BINARY_DIR) + "/homestead_shots";
  std::filesystem::create_directories(r.shots);
}

// Asks once and does not wait, which suits a step that polls each frame. wait_received is for the
// checks after the run.
std::size_t count_records(DevServer& server, const std::string& query) {
  const auto reply = server.get("/__test/received?kind=homestead&" + query);
  // Parsing without exceptions turns a failed or malformed reply into a value that is not an
  // object, and the count is then 0. A caller can't tell such a failure from an empty list; a
  // polling step just tries again in the next frame.
  auto j = nlohmann::json::parse(reply.body, nullptr, false);
  return j.is_object() && j["records"].is_array() ? j["records"].size() : 0;
}

// The steps store what they saw in local flags, and the checks come after the client has quit. A
// wrong result therefore doesn't stop the script half way, and the later stops and pictures are
// still made.
TEST(HomesteadE2E, TheOwnerFarmsDigsRakesPicksASeedAndWalksIntoTheHouse) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  Session r;
  start(server, dir, r, "tester");
  login_steps(r);
  std::string hint_after_till, hint_on_stone;
  bool plot_on_entry = false, owner_slots = false, dig_refused_quietly = false, seed_sent = false;
  bool roof_faded = false, roof_back = false;
  double roof_alpha_seen = 1.0;
  std::size_t digs_before = 0;

  // Through the approach's homestead door. Nothing grows on its own meanwhile, so every stage
  // stays in the pictures.
  r.script.add("approach", [&] {
    // 3600000 ms is an hour, well past the 600 s after which run_client gives up, so no tick falls
    // within the run.
    server.post_json("/__test/config", R"({"plot_tick_ms": 3600000})");
    server.post_json("/__test/world_enter",
                     R"({"map": "dungeon_approach", "x": 660, "y": 1032, "f": "north", "hour": 12})");
    // place() would force the map to homestead, so this entry is posted by hand and has to keep
    // the count and the mark itself.
    ++r.entries;
    r.mark = r.frame;
    return true;
  });
  r.script.add("door", [&] {
    // The same wait as arrived(), written out because that one also demands a plot layer, which
    // belongs to the homestead.
    if (!settled(r.world, "dungeon_approach") || r.world->ready_sent() < r.entries || r.frame < r.mark + 30) return false;
    r.world->world_action("interact");
    // Going through the door is a world entry too, though no test route was called. Leaving it out
    // would put the count one behind for the rest of the script.
    ++r.entries;
    r.mark = r.frame;
    return true;
  });
  r.script.add("inside", [&] {
    if (!r.arrived("homestead")) return false;
    plot_on_entry = r.world->plot->perm == "owner" && r.world->plot->has_state;
    owner_slots = slot_names(r.world->plot) ==
                  std::vector<std::string>{"Slot_seed", "Slot_can", "Slot_dig", "Slot_rake", "Slot_build"};
    r.shot("plot_night.png");
    r.place({{"x", 15 * T + 16}, {"y", 11 * T + 16}, {"f", "south"}});
    return true;
  });
  r.script.add("overview", [&] {
    // Sixty frames instead of the thirty in arrived() give the scene longer to settle before its
    // picture is taken.
    if (!r.arrived("homestead") || r.frame < r.mark + 60) return false;
    r.shot("plot_owner.png");
    r.place(facing(20, 15));
    return true;
  });
  // Till, plant and water one tile, each by interact, each waiting for the server's state.
  auto interact_until = [&](const std::string& name, std::function<bool(nadrel::PlotLayer*)> done) {
    // The step keeps its own copy of done, since the parameter is gone by the time the script
    // runs. sent lives in the stored lambda and survives between frames, so the action goes out
    // once and later frames only test the result.
    r.script.add(name, [&r, done, sent = false]() mutable {
      if (!r.arrived("homestead")) return false;
      if (!sent) {
        r.world->world_action("interact");
        sent = true;
        return false;
      }
      return done(r.world->plot);
    });
  };
  // Soil, crops and trees are looked up by "x,y" text, so facing(20, 15) goes with the key
  // "20,15". The hint is read in the frame in which the soil appears, before the next interact can
  // change it.
  interact_until("till", [&](nadrel::PlotLayer* p) {
    if (!p->soil.count("20,15")) return false;
    hint_after_till = p->action_text();
    return true;
  });
  interact_until("plant", [](nadrel::PlotLayer* p) { return p->crop_at.count("20,15") > 0; });
  interact_until("water", [&](nadrel::PlotLayer* p) {
    // Planting already created the entry, so its presence proves nothing here. A missing "left"
    // reads as -1 and keeps the step waiting until the server's state carries a value.
    if (!p->crop_at.count("20,15") || engine::jnum(p->crop_at["20,15"], "left", -1) < 0) return false;
    r.shot("plot_watered.png");
    r.place(facing(11, 12));
    return true;
  });
  // Each of these checks also moves the hero to face the next target. That place() raises the
  // entry count, so the next interact waits until the client has arrived there.
  interact_until("weed", [&](nadrel::PlotLayer* p) {
    if (engine::jint(p->crop_at["11,12"], "weeds", 0) != 1) return false;
    r.place(facing(10, 12));
    return true;
  });
  interact_until("harvest", [&](nadrel::PlotLayer* p) {
    if (p->crop_at.count("10,12")) return false;
    r.place(facing(13, 7));
    return true;
  });
  interact_until("fell", [&](nadrel::PlotLayer* p) {
    if (p->tree_at.count("13,7")) return false;
    r.place({{"x", 720}, {"y", 470}, {"f", "north"}});
    return true;
  });
  interact_until("refill", [&](nadrel::PlotLayer* p) {
    // The can must read exactly 10; a missing value reads as 0 and keeps the step waiting.
    if (engine::jint(p->st, "water", 0) != 10) return false;
    r.shot("plot_refill.png");
    r.place(facing(13, 13));
    return true;
  });
  // The bar: rake, then dig up a crop with the confirmation.
  // On a loaded machine the server may still hold the hero where the last move report put it, so
  // the rake is pressed again after a second until the soil is gone.
  r.script.add("rake", [&, pressed_at = -1]() mutable {
    if (!r.arrived("homestead")) return false;
    if (!r.world->plot->soil.count("13,13")) {
      r.place(facing(9, 12));
      return true;
    }
    if (pressed_at < 0 || r.frame > pressed_at + 60) {
      bar_slot(r.world->plot, "Slot_rake")->pressed.emit();
      pressed_at = r.frame;
    }
    return false;
  });
  r.script.add("dig", [&, asked = false]() mutable {
    if (!r.arrived("homestead")) return false;
    auto* root = r.world->get_tree()->root();
    // The first pass only opens the question. Later passes look for its button from the tree's
    // root, since the dialog need not sit below the world screen.
    if (!asked) {
      bar_slot(r.world->plot, "Slot_dig")->pressed.emit();
      asked = true;
      return false;
    }
    engine::Button* yes = button_named(root, "Dig up");
    if (!yes) return false;
    r.shot("dig_confirm.png");
    yes->pressed.emit();
    return true;
  });
  // The crop disappears when the server's new state arrives, so the hero is moved on only after
  // the dig has been carried out.
  r.script.add("dug", [&] {
    if (r.world->plot->crop_at.count("9,12")) return false;
    r.place(facing(8, 12));
    return true;
  });
  // Asked about one crop, then turned away: the confirmation sends nothing.
  r.script.add("dig_turned", [&, asked = false, at = 0]() mutable {
    if (!r.arrived("homestead")) return false;
    auto* root = r.world->get_tree()->root();
    if (!asked) {
      // Counted before the slot is pressed, so that dig_nothing can compare. One dig has been
      // recorded by now, and the number must stay there.
      digs_before = count_records(server, "event=plot_dig");
      bar_slot(r.world->plot, "Slot_dig")->pressed.emit();
      asked = true;
      return false;
    }
    engine::Button* yes = button_named(root, "Dig up");
    if (!yes) return false;
    // at is 0 until the hero has been turned and then holds the frame of the turn. The question
    // was asked about tile 8,12 to the north; three frames later the same question is confirmed
    // while the hero faces east.
    if (at == 0) {
      r.world->me->f = "east";
      at = r.frame;
      return false;
    }
    if (r.frame < at + 3) return false;
    yes->pressed.emit();
    at = r.frame;
    return true;
  });
  r.script.add("dig_nothing", [&, since = 0]() mutable {
    if (since == 0) since = r.frame;
    // Proving that nothing was sent needs a wait: sixty frames give a wrongly sent request time to
    // reach the server. The crop must also still be standing, so both sides are checked.
    if (r.frame < since + 60) return false;
    dig_refused_quietly = count_records(server, "event=plot_dig") == digs_before && r.world->plot->crop_at.count("8,12") > 0;
    return true;
  });
  // The seed picker.
  r.script.add("picker", [&, opened = 0]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (!opened) {
      bar_slot(p, "Slot_seed")->pressed.emit();
      opened = r.frame;
      return false;
    }
    if (r.frame < opened + 10) return false;
    r.shot("seed_picker.png");
    nadrel::HotSlot* moon = bar_slot(p, "Seed_Moonpetal");
    if (!moon) return false;
    moon->pressed.emit();
    return true;
  });
  r.script.add("seeded", [&] {
    // The choice counts once the state itself names the seed, not when the button was pressed.
    if (engine::jstr(r.world->plot->st, "sel") != "Moonpetal") return false;
    seed_sent = true;
    r.place({{"x", 16 * T + 16}, {"y", 10 * T + 20}, {"f", "north"}});
    return true;
  });
  // Walking in through the door: the roof of that room fades.
  r.script.add("walk_in", [&, held = 0]() mutable {
    if (!r.arrived("homestead")) return false;
    if (!held) {
      hint_on_stone = r.world->plot->action_text();
      // The key is pressed without a release, so the hero keeps walking from frame to frame. Both
      // ways out of this step must push the release, or the key would stay down for the rest of
      // the run.
      r.app->input().push_event(engine::InputEvent::key(SCAN_UP, SDLK_UP_CODE, true));
      held = r.frame;
      return false;
    }
    nadrel::HouseView* h = r.world->plot->house;
    if (h->inside == 0) {
      r.app->input().push_event(engine::InputEvent::key(SCAN_UP, SDLK_UP_CODE, false));
      return true;
    }
    // If the hero has not reached room 0 within 120 frames the step gives up and goes on. The miss
    // then shows in the roof check instead of using up the whole time limit.
    if (r.frame > held + 120) {
      r.app->input().push_event(engine::InputEvent::key(SCAN_UP, SDLK_UP_CODE, false));
      return true;
    }
    return false;
  });
  r.script.add("faded", [&, since = 0]() mutable {
    if (since == 0) since = r.frame;
    nadrel::HouseView* h = r.world->plot->house;
    // A room without an entry counts as fully opaque. The step ends when room 0 is below 0.01, or
    // after ninety frames with roof_faded still false. Room 1 must stay above 0.99, so a fade of
    // the whole house would be noticed.
    roof_alpha_seen = h->_alpha.count(0) ? h->_alpha[0] : 1.0;
    if (roof_alpha_seen < 0.01) {
      roof_faded = h->inside == 0;
      roof_back = h->_alpha.count(1) == 0 || h->_alpha[1] > 0.99;
      r.shot("house_inside.png");
      return true;
    }
    return r.frame > since + 90;
  });

  const int code = run_client(server, r);
  engine::set_user_data_dir({});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(r.script.done()) << "stopped at " << r.script.current();
  EXPECT_TRUE(plot_on_entry);
  EXPECT_TRUE(owner_slots);
  EXPECT_EQ(hint_after_till, "Plant Healroot");
  EXPECT_TRUE(dig_refused_quietly);
  EXPECT_TRUE(seed_sent);
  EXPECT_TRUE(roof_faded) << "roof opacity " << roof_alpha_seen;
  EXPECT_TRUE(roof_back) << "the other room's roof faded too";
  // Every interact was recorded and answered with what it did.
  const auto rec = server.wait_received("kind=homestead&event=world_interact", 2s);
  // Each interact step sends its action once, so the list has to match exactly: a repeated,
  // missing or refused action would change it.
  std::vector<std::string> dids;
  for (const auto& e : rec) dids.push_back(e.value("did", ""));
  EXPECT_EQ(dids, (std::vector<std::string>{"till", "plant", "water", "weed", "harvest", "fell", "refill"}));
  const auto rake = server.wait_received("kind=homestead&event=plot_untill", 2s);
  ASSERT_FALSE(rake.empty());
  // The rake step may press several times, so the last record is the one that must have worked.
  EXPECT_EQ(rake.back().value("did", ""), "rake");
  const auto dig = server.wait_received("kind=homestead&event=plot_dig", 2s);
  // Exactly one dig for the whole run: the confirmed one at 9,12. The one confirmed after turning
  // away would make it two.
  ASSERT_EQ(dig.size(), 1u);
  EXPECT_EQ(dig[0]["data"], (nlohmann::json{{"x", 9}, {"y", 12}}));
  EXPECT_EQ(dig[0].value("did", ""), "dig");
  const auto seed = server.wait_received("kind=homestead&event=plot_seed", 2s);
  ASSERT_EQ(seed.size(), 1u);
  EXPECT_EQ(seed[0]["data"], (nlohmann::json{{"name", "Moonpetal"}}));
  // This script uses seven picture names, and house_inside.png is taken only when the roof fades,
  // so six is enough here.
  EXPECT_GE(r.shot_files.size(), 6u);
}

TEST(HomesteadE2E, AVisitorWithoutRightsSeesNoSlotsThenFarmsAsAHelper) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  Session r;
  start(server, dir, r, "tester2");
  login_steps(r);
  bool visitor_closed = false, visitor_refused = false, helper_slots = false, helper_tilled = false;
  std::string visitor_line;

  r.script.add("enter", [&] {
    server.post_json("/__test/config", R"({"plot_tick_ms": 3600000})");
    // Sent before the hero enters, so that the first homestead message already lacks the rights.
    // The client must then take the player for a visitor.
    server.post_json("/__test/homestead", R"({"to": "tester2", "omit_perm": true})");
    r.place(facing(20, 16));
    return true;
  });
  r.script.add("visitor", [&, sent = false]() mutable {
    if (!r.arrived("homestead") || r.frame < r.mark + 60) return false;
    nadrel::PlotLayer* p = r.world->plot;
    if (!sent) {
      visitor_closed = p->perm == "visitor" && slot_names(p).empty() && p->action_text().empty() && !p->can_build();
      // Asks for build mode outright, past the missing slot, to show that the plot layer itself
      // refuses a visitor.
      p->toggle_build(true);
      visitor_closed = visitor_closed && !p->building;
      visitor_line = p->_bar_msg ? p->_bar_msg->text() : "";
      r.shot("bar_visitor.png");
      r.world->world_action("interact");
      sent = true;
      return false;
    }
    // A zero wait, because this runs inside a frame and a longer one would stall the client that
    // has to send the request.
    const auto rec = server.wait_received("kind=homestead&event=world_interact", 0ms);
    if (rec.empty()) return false;
    // The default "x" makes a record without a "did" fail. Only an answer that is there and empty
    // counts as a refusal.
    visitor_refused = rec[0].value("did", "x").empty() && rec[0].value("perm", "") == "visitor";
    server.post_json("/__test/homestead", R"({"to": "tester2", "perm": "helper"})");
    return true;
  });
  r.script.add("helper", [&, sent = false, helper_at = 0]() mutable {
    // The rights change while the player stays on the plot, with no new entry to count, so this
    // step waits for perm instead of arrived().
    nadrel::PlotLayer* p = r.world->plot;
    if (p->perm != "helper") return false;
    if (!sent) {
      helper_slots = slot_names(p) == std::vector<std::string>{"Slot_seed", "Slot_can", "Slot_dig", "Slot_rake"};
      // helper_at keeps the frame in which the rights were first seen. The slots are read again in
      // each of the next twenty frames, so the last reading, after the bar has had time to
      // rebuild, is the one that counts.
      if (!helper_at) helper_at = r.frame;
      if (r.frame < helper_at + 20) return false;
      r.shot("bar_helper.png");
      r.world->world_action("interact");
      sent = true;
      return false;
    }
    if (!p->soil.count("20,16")) return false;
    helper_tilled = true;
    return true;
  });

  const int code = run_client(server, r);
  engine::set_user_data_dir({});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(r.script.done()) << "stopped at " << r.script.current();
  EXPECT_TRUE(visitor_closed);
  EXPECT_EQ(visitor_line, "ARIA'S HOMESTEAD · you may look around");
  EXPECT_TRUE(visitor_refused);
  EXPECT_TRUE(helper_slots);
  EXPECT_TRUE(helper_tilled);
}


// The owner builds: B, two chairs from the store (held after the first, gone after the second),
// a chair moved and mirrored, one put away with a right click, one thrown away with Delete, a
// refused placement, a 4 x 3 floor dragged out, a door and a window, the walls and the roof
// restyled, and a withheld answer that leaves build mode usable after its time-out. The server
// gets each request in order, one at a time.
TEST(HomesteadE2E, TheOwnerBuildsFurnitureAndAHouse) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  Session r;
  start(server, dir, r, "tester");
  login_steps(r);
  using Tile = nadrel::PlotLayer::Tile;
  bool held_after_first = false, gone_after_second = false, moved = false, put_away = false, thrown = false;
  bool refusal_shown = false, floor_laid = false, door_set = false, styled = false, free_again = false;
  std::vector<Tile> used;
  // a follows the first chair, also when it is moved, and b is the second chair's tile. {-1, -1}
  // means that no tile has been found.
  Tile a{-1, -1}, b{-1, -1};
  // Plays the held mouse button. The plot layer reads it through left_held, so a step can begin a
  // drag in one frame and end it in a later one.
  bool left_down = false;
  Clock::time_point withheld_at{};
  bool withheld_busy = false;
  // The free tile nearest the hero (so that the pictures show it), away from the tiles used.
  auto free_tile = [&](nadrel::PlotLayer* p, const std::string& k) -> Tile {
    // rc is read as left, top, width and height. The loops leave out a border one tile wide.
    const auto rc = p->rect();
    const Tile hero{int(r.world->me->x / T), int(r.world->me->y / T)};
    Tile best{-1, -1};
    int best_d = 1 << 30;
    for (int y = rc[1] + 1; y < rc[1] + rc[3] - 1; ++y)
      for (int x = rc[0] + 1; x < rc[0] + rc[2] - 1; ++x) {
        // Rules out the tile itself and its eight neighbours, around the hero and around each used
        // tile. With the hero on 20,17 the columns 19 to 21 of rows 16 to 18 are out.
        bool near = std::abs(hero.first - x) < 2 && std::abs(hero.second - y) < 2;
        for (const Tile& u : used) near = near || (std::abs(u.first - x) < 2 && std::abs(u.second - y) < 2);
        const int d = (x - hero.first) * (x - hero.first) + (y - hero.second) * (y - hero.second);
        // The chair must fit both plain and mirrored, because one is mirrored while it is carried.
        // Distances are squared, and on a tie the first tile found stays, so the choice is the
        // same in each run.
        if (!near && d < best_d && p->_fits(k, x, y, false, -1) && p->_fits(k, x, y, true, -1)) {
          best = {x, y};
          best_d = d;
        }
      }
    return best;
  };
  // Aims at a point inside the tile: 10,10 gives 336, 344. The presses carry the position 0, 0, so
  // a step must aim here, or set mouse_at itself, before it presses.
  auto over = [](nadrel::PlotLayer* p, Tile t) { p->mouse_at = engine::Vec2{t.first * T + 16, t.second * T + 24}; };
  auto press = [](nadrel::PlotLayer* p, int button) {
    p->build_click(engine::InputEvent::mouse_button_event(button, true, 0, 0));
  };
  auto records = [&](const std::string& event) { return count_records(server, "event=" + event); };
  auto find = [](engine::Node* n, const std::string& name) {
    std::function<engine::Control*(engine::Node*)> f = [&](engine::Node* m) -> engine::Control* {
      if (m->name() == name) return dynamic_cast<engine::Control*>(m);
      for (const auto& c : m->children())
        if (auto* got = f(c.get())) return got;
      return nullptr;
    };
    return f(n);
  };
  auto button = [](engine::Node* root, const std::string& text) {
    std::function<engine::Button*(engine::Node*)> f = [&](engine::Node* n) -> engine::Button* {
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && b->is_visible_in_tree()) return b;
      for (const auto& c : n->children())
        if (auto* got = f(c.get())) return got;
      return nullptr;
    };
    return f(root);
  };

  r.script.add("enter", [&] {
    server.post_json("/__test/config", R"({"plot_tick_ms": 3600000})");
    r.place(facing(20, 17));
    return true;
  });
  r.script.add("build", [&] {
    if (!r.arrived("homestead") || r.frame < r.mark + 30) return false;
    nadrel::PlotLayer* p = r.world->plot;
    // left_down is captured by reference, so later steps change what the plot layer sees without
    // setting the hook again.
    p->left_held = [&left_down] { return left_down; };
    r.world->world_action("build");
    if (!p->building) return false;
    // The chair is put in hand directly instead of being picked from the panel. f is the mirror
    // flag, which the move step later expects to be true.
    p->carry = {{"k", "chair"}, {"f", false}};
    a = free_tile(p, "chair");
    used.push_back(a);
    // The green ghost is pictured on open grass north of the fields, clear of the panel.
    over(p, p->_fits("chair", 10, 10, false, -1) ? Tile{10, 10} : a);
    r.mark = r.frame;
    return a.first >= 0;
  });
  r.script.add("ghosts", [&, step = 0]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (r.frame < r.mark + 10) return false;
    if (step == 0) {
      r.shot("build_ghost_green.png");
      const auto soil = p->soil.begin();
      if (soil != p->soil.end()) {
        // stoi stops at the comma, so "20,15" gives 20, and the text after the comma gives 15.
        const int x = std::stoi(*soil), y = std::stoi(soil->substr(soil->find(',') + 1));
        over(p, {x, y});
      }
      r.mark = r.frame;
      step = 1;
      return false;
    }
    r.shot("build_ghost_red.png");
    // Back to the free tile before pressing; otherwise the chair would be tried on the tilled soil
    // used for the red ghost.
    over(p, a);
    press(p, engine::MOUSE_LEFT);
    return true;
  });
  r.script.add("first", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    // Both are needed: the record shows that the server has received the request, and _busy that
    // the client has finished waiting for it. The later steps use the same pair to keep one
    // request at a time.
    if (p->_busy || records("plot_place") < 1) return false;
    held_after_first = engine::jstr(p->carry, "k") == "chair";
    b = free_tile(p, "chair");
    used.push_back(b);
    over(p, b);
    press(p, engine::MOUSE_LEFT);
    return true;
  });
  r.script.add("second", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    if (p->_busy || records("plot_place") < 2) return false;
    gone_after_second = p->carry.empty();
    // Pick the first chair up, mirror it and set it down elsewhere.
    over(p, a);
    // Picking a chair up and mirroring it send nothing. The move reaches the server as a single
    // third plot_place when the chair is set down.
    press(p, engine::MOUSE_LEFT);
    p->flip_carry();
    Tile c = free_tile(p, "chair");
    used.push_back(c);
    over(p, c);
    // From here on a is the chair's new tile, which the move step looks for in the server's
    // objects.
    a = c;
    r.mark = r.frame;
    return true;
  });
  r.script.add("move", [&, sent = false]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (!sent) {
      if (r.frame < r.mark + 5) return false;
      press(p, engine::MOUSE_LEFT);
      sent = true;
      return false;
    }
    if (p->_busy || records("plot_place") < 3) return false;
    for (const auto& o : engine::jarr(p->st, "objects"))
      if (engine::jstr(o, "k") == "chair" && o.value("x", -1) == a.first && o.value("f", false) == true) moved = true;
    if (!moved) return false;
    // Put it away with a right click.
    press(p, engine::MOUSE_RIGHT);
    return true;
  });
  r.script.add("put_away", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    if (p->_busy || records("plot_pickup") < 1) return false;
    // The move's right click came while the pointer was still over the chair just set down. One
    // chair back in the store proves that it was put away and not destroyed.
    put_away = engine::jobj(p->st, "store").value("chair", 0) == 1;
    if (!put_away) return false;
    over(p, b);
    // Only asks. The discard is sent when the next step presses "Throw away", a few frames later.
    p->discard_hovered();
    r.mark = r.frame;
    return true;
  });
  r.script.add("throw", [&] {
    if (r.frame < r.mark + 3) return false;
    // Climbs to the top of the tree first, as the dialog may hang outside the shell's own branch.
    engine::Node* top = r.shell;
    while (top->get_parent()) top = top->get_parent();
    engine::Button* yes = button(top, "Throw away");
    if (!yes) return false;
    yes->pressed.emit();
    return true;
  });
  r.script.add("thrown", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    if (records("plot_discard") < 1) return false;
    for (const auto& o : engine::jarr(p->st, "objects"))
      if (o.value("x", -1) == b.first && o.value("y", -1) == b.second) return false;
    thrown = true;
    // A refused placement: the chair on tilled soil.
    p->carry = {{"k", "chair"}, {"f", false}};
    const auto soil = p->soil.begin();
    over(p, {std::stoi(*soil), std::stoi(soil->substr(soil->find(',') + 1))});
    press(p, engine::MOUSE_LEFT);
    r.mark = r.frame;
    return true;
  });
  r.script.add("refused", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    // The client sends this placement too, so the fourth plot_place is the refused one. The chair
    // must stay in hand afterwards.
    if (p->_busy || records("plot_place") < 4 || r.frame < r.mark + 5) return false;
    refusal_shown = engine::jstr(p->carry, "k") == "chair";
    r.shot("build_refused.png");
    p->tab = "house";
    // The chair left over from the refusal must go before a house tool is picked, and the panel is
    // drawn again because tab was set directly.
    p->_drop_carry();
    p->_render_build();
    r.mark = r.frame;
    return true;
  });
  r.script.add("house_tab", [&, step = 0]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (r.frame < r.mark + 10) return false;
    if (step == 0) {
      r.shot("build_house_tab.png");
      // A 4 x 3 box of stone floor south of the house.
      p->_pick_tool({{"op", "floor"}, {"style", "stone"}});
      // Held before the press, so that the plot layer takes it for the start of a drag. Moving
      // from 8,13 to 11,15 spans columns 8 to 11 and rows 13 to 15, the 4 x 3 box. The next pass
      // takes its picture and then lets go, which sends the floor.
      left_down = true;
      over(p, {8, 13});
      press(p, engine::MOUSE_LEFT);
      over(p, {11, 15});
      r.mark = r.frame;
      step = 1;
      return false;
    }
    r.shot("build_drag_box.png");
    left_down = false;
    return true;
  });
  r.script.add("floor", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    if (p->_busy || records("plot_house") < 1) return false;
    // Two opposite corners stand for the whole box.
    floor_laid = p->house && p->house->on_floor({8, 13}) && p->house->on_floor({11, 15});
    if (!floor_laid) return false;
    p->_pick_tool({{"op", "door"}});
    // Doors and windows sit on edges, so the point lies close to one. Here y = 15 * 32 + 30 = 510,
    // two units above the line at 512 between rows 15 and 16. The door is therefore stored as
    // "9,16,n", the north edge of tile 9,16.
    p->mouse_at = engine::Vec2{9 * T + 16, 15 * T + 30};
    r.mark = r.frame;
    return true;
  });
  r.script.add("door", [&, sent = false]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (!sent) {
      if (r.frame < r.mark + 5) return false;
      r.shot("build_edge_hint.png");
      press(p, engine::MOUSE_LEFT);
      sent = true;
      return false;
    }
    if (p->_busy || records("plot_house") < 2) return false;
    door_set = p->house && p->house->doors.count("9,16,n");
    p->_pick_tool({{"op", "window"}});
    // x = 8 * 32 + 2 = 258 is two units from the left side of column 8, so the window goes into
    // the west wall of the new room.
    p->mouse_at = engine::Vec2{8 * T + 2, 14 * T + 16};
    press(p, engine::MOUSE_LEFT);
    return true;
  });
  r.script.add("styles", [&, step = 0]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    if (p->_busy) return false;
    // Clicks a style by sending the event straight to the first child of the named control. It
    // returns false while the panel has no such control, and step then stays where it is, so the
    // tap is tried again in the next frame.
    auto tap = [&](const std::string& name) {
      engine::Control* t = find(p->panel, name);
      if (!t) return false;
      auto* art = dynamic_cast<engine::Control*>(t->child_at(0));
      art->gui_input.emit(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, 10, 10));
      return true;
    };
    // The record counts keep the order: 3 means that the window has arrived, 4 the brick walls and
    // 5 the slate roof.
    if (step == 0 && records("plot_house") >= 3) {
      step = tap("WallStyle_brick") ? 1 : 0;
      return false;
    }
    if (step == 1 && records("plot_house") >= 4) {
      step = tap("Roof_slate") ? 2 : 1;
      return false;
    }
    if (step != 2 || records("plot_house") < 5) return false;
    styled = p->house && p->house->wall_style() == "brick" && p->house->roof_style() == "slate";
    if (!styled) return false;
    // The next answer never comes.
    server.post_json("/__test/homestead", R"({"build": {"withhold": true}})");
    p->_pick_tool({{"op", "clear"}});
    p->mouse_at = engine::Vec2{9 * T + 16, 15 * T + 30};
    press(p, engine::MOUSE_LEFT);
    withheld_at = Clock::now();
    // Read right after the press. Without it, a request that was never sent would pass for one
    // whose wait had ended.
    withheld_busy = p->_busy;
    r.mark = r.frame;
    return true;
  });
  r.script.add("withheld", [&] {
    nadrel::PlotLayer* p = r.world->plot;
    // While the client is busy the step waits up to 20 s and then moves on with free_again still
    // false, so a client stuck for good fails that one check instead of running into the overall
    // limit.
    if (p->_busy) return Clock::now() - withheld_at >= 20s;
    // Free again only after the time-out, not at once.
    free_again = withheld_busy && Clock::now() - withheld_at >= 4s;
    p->folded = false;
    r.mark = r.frame;
    return true;
  });
  r.script.add("fold", [&, step = 0]() mutable {
    nadrel::PlotLayer* p = r.world->plot;
    // A few frames for the panel to redraw, once after the wait has ended and once after the fold
    // button was pressed, so that each picture shows its own state.
    if (r.frame < r.mark + 5) return false;
    if (step == 0) {
      r.shot("build_no_answer.png");
      if (auto* b = dynamic_cast<engine::Button*>(p->_fold_btn)) b->pressed.emit();
      r.mark = r.frame;
      step = 1;
      return false;
    }
    r.shot("build_folded.png");
    return true;
  });

  const int code = run_client(server, r);
  engine::set_user_data_dir({});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(r.script.done()) << "stopped at " << r.script.current();
  EXPECT_TRUE(held_after_first);
  EXPECT_TRUE(gone_after_second);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(put_away);
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(refusal_shown);
  EXPECT_TRUE(floor_laid);
  EXPECT_TRUE(door_set);
  EXPECT_TRUE(styled);
  EXPECT_TRUE(free_again);
  // Every request reached the server, in order.
  const auto reply = server.get("/__test/received?kind=homestead");
  auto j = nlohmann::json::parse(reply.body, nullptr, false);
  std::vector<std::string> events;
  for (const auto& rec : j["records"])
    if (rec.value("event", "").starts_with("plot_")) events.push_back(rec.value("event", ""));
  // Four placements: two new chairs, the move and the refused one. Six house requests: floor,
  // door, window, walls, roof and the clear whose answer was withheld, which still counts as
  // received.
  EXPECT_EQ(events, (std::vector<std::string>{"plot_place", "plot_place", "plot_place", "plot_pickup", "plot_discard",
                                              "plot_place", "plot_house", "plot_house", "plot_house", "plot_house",
                                              "plot_house", "plot_house"}));
}

}  // namespace
