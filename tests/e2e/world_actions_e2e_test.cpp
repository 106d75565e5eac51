// A player's actions in the whole client against the development server, with real clicks and
// keys: in the town a click on the waystone from afar with a movement key held at once gets the
// server's "far" answer, a click on Mara walks to her and her words come, Unstuck brings the hero
// back to the town centre and a click on the waystone from there travels to the field. There a
// click on a monster's body sends "world_use" aimed at its newest position; in click-to-move a
// click on it walks into reach and strikes until it falls and the kill's reward is written. A
// copper vein is mined (the swing, the fade, the regrowth without a word from the server), a chest
// is opened, a tree sheds its motes, and a second Unstuck is refused with its wait. The server has
// the events in that order. Screenshots go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_objects.h"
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
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Vec2;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

constexpr int KEYCODE_E = 'e', KEYCODE_W = 'w';

bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w && w->active() && engine::jstr(w->data, "area") == area && w->hud && !w->hud->cover()->visible();
}

// Window coordinates of a world point.
Vec2 on_screen(const nadrel::WorldScreen* w, Vec2 world_point) {
  return w->transform_to_root().xform(w->world_to_screen(world_point));
}

void click_at(engine::Input& input, Vec2 at) {
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

void key(engine::Input& input, int physical, int code, bool down) {
  input.push_event(engine::InputEvent::key(physical, code, down));
}

template <class T, class Pred>
T* find_in(engine::Node* n, Pred pred) {
  if (auto* t = dynamic_cast<T*>(n); t && !n->is_queued_for_deletion() && pred(t)) return t;
  for (const auto& c : n->children())
    if (auto* t = find_in<T>(c.get(), pred)) return t;
  return nullptr;
}

bool toast_shows(const std::string& text) {
  auto* ui = nadrel::UI::inst();
  if (!ui) return false;
  for (auto* t : ui->toast_panels()) {
    if (find_in<engine::Label>(t, [&](engine::Label* l) { return l->text() == text; })) return true;
    if (find_in<engine::RichTextLabel>(t, [&](engine::RichTextLabel* r) { return r->get_parsed_text() == text; }))
      return true;
  }
  return false;
}

bool feed_has(nadrel::WorldHud* hud, const std::string& part) {
  return find_in<engine::RichTextLabel>(hud->feed_column(), [&](engine::RichTextLabel* r) {
           return r->get_parsed_text().find(part) != std::string::npos;
         }) != nullptr;
}

nadrel::MobEnt* mob_of(nadrel::WorldScreen* w, const std::string& id) {
  auto it = w->ents.find(id);
  return it == w->ents.end() ? nullptr : dynamic_cast<nadrel::MobEnt*>(it->second.get());
}

const engine::Json* door_of(const nadrel::WorldScreen* w, const std::string& kind) {
  for (const auto& d : engine::jarr(w->data, "doors"))
    if (engine::jstr(d, "k") == kind) return &d;
  return nullptr;
}

Vec2 centre_of(const engine::Json& door) {
  return {float(engine::jnum(door, "x") + engine::jnum(door, "w") / 2),
          float(engine::jnum(door, "y") + engine::jnum(door, "h") / 2)};
}

Vec2 hero_at(const nadrel::WorldScreen* w) { return {float(w->me->x), float(w->me->y)}; }

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(WorldActionsE2E, TalkTravelFightGatherOpenAndUnstuckInTheRealWorld) {
  // Its walks across two maps by real clicks miss their deadlines when a parallel test run loads the
  // machine, so it runs only when asked for: NADREL_E2E_WALKS=1, best alone.
  if (!engine::env_get("NADREL_E2E_WALKS")) GTEST_SKIP() << "set NADREL_E2E_WALKS=1 to run the long walks";
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  // The field's hunters would take the test's monster; a short regrowth is seen within the test.
  ASSERT_TRUE(server.post_json("/__test/config", R"({"field_hunters": false, "node_regrow_s": 4})").ok());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", "12");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step {
    login, town, far, talk, talked, unstuck, home, waystone, field, spawned, aimed, chase, killed, to_vein,
    mining, regrow, to_chest, opened, to_tree, refused, done
  };
  Step step = Step::login;
  testing_support::WorldLogin login;
  int frame = 0, mark = 0;
  // What was seen.
  bool far_toast = false, talk_prompt = false, dialog_shown = false, back_home = false, in_field = false;
  bool aim_ok = false, fell = false, reward_fed = false, swing_seen = false, faded = false, regrew = false;
  bool chest_open = false, chest_fed = false, motes = false, refusal_fed = false, mine_prompt = false;
  bool refusal_asked = false;
  int far_retries = 0;
  std::string mob_id, aim_report, fail_at;
  Vec2 aimed_at{}, mob_newest{};
  std::vector<std::string> shot_files;
  const auto deadline = Clock::now() + 240s;
  auto ask = [&](const std::string& path, const std::string& body) { return server.post_json(path, body); };

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
    };
    auto give_up = [&](const char* why) {
      fail_at = why;
      step = Step::done;
    };
    if (Clock::now() > deadline) {
      if (fail_at.empty()) fail_at = "time ran out at step " + std::to_string(int(step));
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::WorldHud* hud = world ? world->hud : nullptr;
    engine::Input& input = app.input();
    // The confirmation's button (the top bar has one of the same name).
    auto press_unstuck = [&] {
      nadrel::UI* ui = nadrel::UI::inst();
      if (!ui || !ui->root) return false;
      if (auto* b = find_in<engine::Button>(ui->root, [](engine::Button* b) {
            return b->text() == "Unstuck" && b->is_visible_in_tree();
          })) {
        b->pressed.emit();
        return true;
      }
      return false;
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::town;
        break;

      case Step::town:
        if (settled(world, "brightwater")) {
          if (mark == 0) mark = frame;
          if (frame < mark + 30) break;
          // The waystone from the spawn point, with W held at once: the walk stops, the server
          // hears the request from afar and says so.
          const engine::Json* stone = door_of(world, "waystone");
          if (!stone) return give_up("no waystone in the town");
          click_at(input, on_screen(world, centre_of(*stone)));
          key(input, nadrel::Keys::KEY_W, KEYCODE_W, true);
          mark = frame;
          step = Step::far;
        }
        break;

      case Step::far:
        if (frame == mark + 12) key(input, nadrel::Keys::KEY_W, KEYCODE_W, false);
        if (frame > mark + 12 && toast_shows(nadrel::WorldScreen::FAR_TEXT) && !far_toast) {
          far_toast = true;
          // Mara's stall stands between her and the town centre: from a few steps south of her.
          ask("/__test/world_enter", R"({"map": "brightwater", "x": 640, "y": 600})");
          mark = frame;
        }
        if (far_toast && frame > mark + 3 && settled(world, "brightwater") && distance(hero_at(world), {640, 600}) < 2) {
          // Mara, as a player sees her: a click on her body walks there and talks.
          auto it = world->npcs.find("npc1");
          if (it == world->npcs.end() || !it->second.get()) return give_up("no Mara");
          const Vec2 feet = it->second.get()->position();
          click_at(input, on_screen(world, {feet.x, feet.y - 24}));
          mark = frame;
          step = Step::talk;
        }
        // The answer has been seen to go missing now and then on a loaded machine (the server
        // records the request; the client never hears back): ask again, as a player would,
        // and say so in the output.
        if (!far_toast && frame == mark + 150 && far_retries < 2) {
          ++far_retries;
          std::fprintf(stderr, "[test] no answer to the waystone from afar yet: clicking again\n");
          const engine::Json* stone = door_of(world, "waystone");
          if (stone) click_at(input, on_screen(world, centre_of(*stone)));
          key(input, nadrel::Keys::KEY_W, KEYCODE_W, true);
          mark = frame - 1;
        }
        if (frame > mark + 900) give_up("no far answer");
        break;

      case Step::talk: {
        nadrel::CharEnt* mara = world->npcs["npc1"].get();
        if (mara && mara->prompt_label() && mara->prompt_label()->is_visible_in_tree() &&
            mara->prompt_label()->text() == "E  Talk")
          talk_prompt = true;
        if (hud->dialog()->visible() && !dialog_shown) {
          dialog_shown = true;
          mark = frame;
        }
        if (dialog_shown && frame == mark + 4) {
          shot("actions_town_talk.png");
          shell->do_action("unstuck");
          mark = frame;
          step = Step::unstuck;
        }
        if (!dialog_shown && frame > mark + 600) give_up("Mara never answered");
        break;
      }

      case Step::unstuck:
        if (press_unstuck()) {
          mark = frame;
          step = Step::home;
        }
        if (frame > mark + 200) give_up("no Unstuck button");
        break;

      case Step::home:
        if (feed_has(hud, "You find your way back to town.") && !back_home) {
          back_home = true;
          // Along the road to the gate, 100 px short of the waystone (the way there from the
          // centre bends round the houses).
          ask("/__test/world_enter", R"({"map": "brightwater", "x": 1180, "y": 628})");
          mark = frame;
        }
        if (back_home && frame > mark + 3 && settled(world, "brightwater") && distance(hero_at(world), {1180, 628}) < 2) {
          const engine::Json* stone = door_of(world, "waystone");
          if (!stone) return give_up("no waystone");
          click_at(input, on_screen(world, centre_of(*stone)));
          mark = frame;
          step = Step::waystone;
        }
        if (frame > mark + 600) give_up("no way back to town");
        break;

      case Step::waystone:
        if (settled(world, "forest_edge")) {
          in_field = true;
          mark = frame;
          step = Step::field;
        }
        if (frame > mark + 2400) give_up("the waystone never travelled");
        break;

      case Step::field:
        if (frame == mark + 30) {
          // A slime 70 px east of the hero, held still for a moment.
          const Vec2 at = hero_at(world) + Vec2{70, 0};
          const auto r = ask("/__test/world_mob", "{\"action\": \"spawn\", \"kind\": \"slime\", \"x\": " +
                                                      std::to_string(at.x) + ", \"y\": " + std::to_string(at.y) + "}");
          const auto body = nlohmann::json::parse(r.body, nullptr, false);
          if (!r.ok() || !body.is_object()) return give_up("no spawn");
          mob_id = body.value("id", "");
          ask("/__test/world_mob", "{\"id\": \"" + mob_id + "\", \"action\": \"place\", \"x\": " + std::to_string(at.x) +
                                       ", \"y\": " + std::to_string(at.y) + "}");
          mark = frame;
          step = Step::spawned;
        }
        break;

      case Step::spawned: {
        nadrel::MobEnt* m = mob_of(world, mob_id);
        if (m && frame > mark + 20) {
          // A classic click on its body: aimed at its newest position, raised by 2.
          mob_newest = m->newest_pos();
          const Vec2 body = m->position() - Vec2{0, 20};
          click_at(input, on_screen(world, body));
          aimed_at = {mob_newest.x, mob_newest.y - 2};
          mark = frame;
          step = Step::aimed;
        }
        if (frame > mark + 300) give_up("the monster never showed");
        break;
      }

      case Step::aimed:
        if (frame == mark + 20) {
          const auto uses = server.wait_received("kind=socket&event=world_use", 2000ms);
          if (uses.is_array() && !uses.empty()) {
            const auto& d = uses.back()["data"];
            aim_report = d.dump() + " for " + std::to_string(aimed_at.x) + "," + std::to_string(aimed_at.y);
            aim_ok = d.value("btn", "") == "lmb" && std::fabs(d.value("x", 0.0) - aimed_at.x) <= 1.0 &&
                     std::fabs(d.value("y", 0.0) - aimed_at.y) <= 1.0;
          }
          // Click-to-move: a click on the monster walks into reach and strikes as often as the
          // cool-down allows.
          nadrel::Settings::inst()->set_value("control_scheme", "click");
          mark = frame;
          step = Step::chase;
        }
        break;

      case Step::chase: {
        nadrel::MobEnt* m = mob_of(world, mob_id);
        if (!m || m->dying) {
          fell = true;
          mark = frame;
          step = Step::killed;
          break;
        }
        // Clicked again whenever it has no goal (it may wander off between strikes).
        if (world->_goal_mob.empty() && (frame - mark) % 15 == 0)
          click_at(input, on_screen(world, m->position() - Vec2{0, 20}));
        if (frame > mark + 1500) give_up("the monster never fell");
        break;
      }

      case Step::killed:
        // The kill as the player sees it once its reward is written.
        if (!reward_fed && feed_has(hud, "Meadow Slime")) {
          reward_fed = true;
          mark = frame;
        }
        if (reward_fed && frame == mark + 3) shot("actions_field_kill.png");
        if (reward_fed && frame > mark + 3) {
          // Walk beside the first copper vein.
          const engine::Json& vein = world->objects->nodes["ore1"];
          click_at(input, on_screen(world, {float(engine::jnum(vein, "x")) + 16, float(engine::jnum(vein, "y")) + 6}));
          mark = frame;
          step = Step::to_vein;
        }
        if (frame > mark + 300) give_up("no reward for the kill");
        break;

      case Step::to_vein: {
        // Beside the vein once its prompt shows; clicked again when a walk stopped short.
        const engine::Json& vein = world->objects->nodes["ore1"];
        const bool beside = world->hint_text.find("Mine Copper Vein") != std::string::npos;
        if (frame > mark + 10 && !world->me->moving && !world->_goal && !beside && (frame - mark) % 60 == 0)
          click_at(input, on_screen(world, {float(engine::jnum(vein, "x")) + 16, float(engine::jnum(vein, "y")) + 6}));
        if (frame > mark + 10 && !world->me->moving && !world->_goal && beside) {
          mine_prompt = true;
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, true);
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, false);
          mark = frame;
          step = Step::mining;
        }
        if (frame > mark + 900) give_up("never reached the vein");
        break;
      }

      case Step::mining: {
        if (hud->gather_box()->visible()) swing_seen = true;
        const auto& st = world->objects->node_states().at("ore1");
        if (!world->objects->ready("ore1") && st.own.get() && !st.own.get()->visible()) {
          faded = true;
          mark = frame;
          step = Step::regrow;
        }
        if (frame > mark + 600) give_up("the vein never faded");
        break;
      }

      case Step::regrow: {
        const auto& st = world->objects->node_states().at("ore1");
        if (world->objects->ready("ore1") && st.own.get() && st.own.get()->visible()) {
          regrew = true;
          const engine::Json& chest = world->objects->chests().at("c1").rec;
          click_at(input, on_screen(world, {float(engine::jnum(chest, "x")), float(engine::jnum(chest, "y")) - 20}));
          mark = frame;
          step = Step::to_chest;
        }
        if (frame > mark + 900) give_up("the vein never grew back");
        break;
      }

      case Step::to_chest: {
        const engine::Json& chest = world->objects->chests().at("c1").rec;
        const bool beside = world->hint_text.find("Open the chest") != std::string::npos;
        if (frame > mark + 10 && !world->me->moving && !world->_goal && !beside && (frame - mark) % 60 == 0)
          click_at(input, on_screen(world, {float(engine::jnum(chest, "x")), float(engine::jnum(chest, "y")) - 20}));
        if (frame > mark + 10 && !world->me->moving && !world->_goal && beside) {
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, true);
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, false);
          mark = frame;
          step = Step::opened;
        }
        if (frame > mark + 900) give_up("never reached the chest");
        break;
      }

      case Step::opened:
        if (nadrel::WorldObjects::opened(world->objects->chests().at("c1").rec)) chest_open = true;
        if (feed_has(hud, "Chest")) chest_fed = true;
        if (chest_open && chest_fed) {
          shot("actions_field_chest.png");
          const engine::Json& tree_node = world->objects->nodes["tree1"];
          click_at(input,
                   on_screen(world, {float(engine::jnum(tree_node, "x")) + 30, float(engine::jnum(tree_node, "y")) + 10}));
          mark = frame;
          step = Step::to_tree;
        }
        if (frame > mark + 300) give_up("the chest never opened");
        break;

      case Step::to_tree: {
        // Beside the tree (its prompt up), clicked again when a walk stopped short.
        const bool beside = world->hint_text.find("Chop Oak") != std::string::npos;
        if (frame > mark + 10 && !beside && !world->me->moving && !world->_goal && (frame - mark) % 60 == 0) {
          const engine::Json& tree_node = world->objects->nodes["tree1"];
          click_at(input,
                   on_screen(world, {float(engine::jnum(tree_node, "x")) + 30, float(engine::jnum(tree_node, "y")) + 10}));
        }
        if (frame > mark + 10 && beside && !world->me->moving && world->objects->mote_count() > 4) {
          motes = true;
          shot("actions_field_tree.png");
          shell->do_action("unstuck");
          mark = frame;
          step = Step::refused;
        }
        if (frame > mark + 900) give_up("no motes by the tree");
        break;
      }

      case Step::refused:
        if (!refusal_asked) refusal_asked = press_unstuck();
        if (feed_has(hud, "You can only do that once every two minutes. (")) {
          refusal_fed = true;
          step = Step::done;
        }
        if (frame > mark + 300) give_up("no refusal");
        break;

      case Step::done:
        app.request_quit();
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  engine::env_clear_override("NADREL_HOUR");
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(fail_at, "") << server.output();
  EXPECT_TRUE(far_toast) << "the waystone from afar";
  EXPECT_TRUE(talk_prompt) << "E  Talk over Mara";
  EXPECT_TRUE(dialog_shown);
  EXPECT_TRUE(back_home);
  EXPECT_TRUE(in_field);
  EXPECT_TRUE(aim_ok) << aim_report;
  EXPECT_TRUE(fell);
  EXPECT_TRUE(reward_fed);
  EXPECT_TRUE(mine_prompt);
  EXPECT_TRUE(swing_seen);
  EXPECT_TRUE(faded);
  EXPECT_TRUE(regrew);
  EXPECT_TRUE(chest_open);
  EXPECT_TRUE(chest_fed);
  EXPECT_TRUE(motes);
  EXPECT_TRUE(refusal_fed);

  // The server heard it all in order.
  const auto heard = server.wait_received("kind=socket&username=tester", 1000ms);
  std::vector<std::string> names;
  for (const auto& r : heard) {
    const std::string e = r.value("event", "");
    if (e == "world_interact" || e == "world_waystone" || e == "world_use" || e == "world_cast" ||
        e == "world_unstuck") {
      if (names.empty() || names.back() != e) names.push_back(e);
    }
  }
  const std::vector<std::string> order = {"world_waystone", "world_interact", "world_unstuck", "world_waystone",
                                          "world_use",      "world_cast",     "world_interact", "world_unstuck"};
  std::string all;
  for (const auto& n : names) all += n + " ";
  auto it = names.begin();
  for (const auto& want : order) {
    it = std::find(it, names.end(), want);
    ASSERT_NE(it, names.end()) << "missing " << want << " in order: " << all;
    ++it;
  }
}

}  // namespace
