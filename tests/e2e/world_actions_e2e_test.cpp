// A player's actions in the whole client against the development server, with real clicks and
// keys: in the town a click on the waystone from afar with a movement key held at once gets the
// server's "far" answer, a click on Mara walks to her and her words come, Unstuck brings the hero
// back to the town centre and a click on the waystone from there travels to the field. There a
// click on a monster's body sends "world_use" aimed at its newest position; in click-to-move a
// click on it walks into reach and strikes until it falls and the kill's reward is written. Walked
// to by the movement keys (they lie under the chat dock's corner of the screen, where a click would
// meet the dock), a copper vein is mined (the swing, the fade, the regrowth without a word from the
// server), a chest is opened, a tree sheds its motes, and a second Unstuck is refused with its wait. The server has
// the events in that order. Screenshots go to the build folder.
//
// Every wait is on what the world reports (a toast, a dialog, a feed line, the hero's place, an
// object's state) against the wall clock with generous limits, never on a count of frames: on a
// loaded machine a frame can take most of a second, and a toast can come and go within a dozen.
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
    login, town, far, to_mara, talk, unstuck, home, to_stone, waystone, field, spawned, aimed, chase, killed,
    to_vein, mining, regrow, to_chest, opened, to_tree, refused, done
  };
  Step step = Step::login;
  testing_support::WorldLogin login;
  // Each step's start on the wall clock, and the frames since (only to order input events).
  Clock::time_point since = Clock::now(), clicked{};
  int frames_in_step = 0;
  // What was seen.
  bool far_toast = false, talk_prompt = false, dialog_shown = false, back_home = false, in_field = false;
  bool aim_ok = false, fell = false, reward_fed = false, swing_seen = false, faded = false, regrew = false;
  bool chest_open = false, chest_fed = false, motes = false, refusal_fed = false, mine_prompt = false;
  bool refusal_asked = false, w_held = false;
  // The movement keys the test holds while it walks the hero somewhere by the keyboard.
  bool held_w = false, held_a = false, held_s = false, held_d = false;
  float closest = 1e9f;  // how near the walk came, and when it last came nearer
  Clock::time_point closer_at = Clock::now(), detour_until{};
  Vec2 detour{};  // the side step of a blocked walk
  float detour_sign = -1;
  int detours = 0;
  std::string mob_id, aim_report, fail_at;
  Vec2 aim_before{}, stand_at{};
  std::vector<std::string> shot_files;
  // Generous: the whole run must still end inside the test program's time limit.
  const auto deadline = Clock::now() + 780s;
  auto ask = [&](const std::string& path, const std::string& body) { return server.post_json(path, body); };

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frames_in_step;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
    };
    auto go = [&](Step next) {
      step = next;
      since = closer_at = Clock::now();
      frames_in_step = 0;
      closest = 1e9f;
      detours = 0;
    };
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    nadrel::WorldScreen* world = shell ? shell->world : nullptr;
    // Why a step gave up, with what the world showed then (and a picture of it).
    auto give_up = [&](const std::string& why) {
      fail_at = why;
      if (world && world->me) {
        fail_at += " (hero at " + std::to_string(world->me->x) + "," + std::to_string(world->me->y) +
                   (world->me->moving ? ", moving" : "") + (world->_goal ? ", with a goal" : "") +
                   (world->_goal_mob.empty() ? "" : ", after " + world->_goal_mob) + ", hint \"" + world->hint_text +
                   "\", area " + engine::jstr(world->data, "area") + ")";
      }
      shot("actions_gave_up.png");
      step = Step::done;
    };
    // Seconds in this step, and whether a step's generous limit has passed.
    auto secs = [&] { return std::chrono::duration<double>(Clock::now() - since).count(); };
    auto over = [&](double limit_s) { return secs() > limit_s; };
    if (Clock::now() > deadline) {
      if (fail_at.empty()) fail_at = "time ran out at step " + std::to_string(int(step));
      app.request_quit();
      return;
    }
    if (!shell) return;
    nadrel::WorldHud* hud = world ? world->hud : nullptr;
    engine::Input& input = app.input();
    auto click = [&](Vec2 world_point) {
      click_at(input, on_screen(world, world_point));
      clicked = Clock::now();
    };
    // Walks the hero towards a map point with the movement keys, as a player would where the
    // point lies under a window (the chat dock, the minimap) and a click there would not reach
    // the world. It stops within a few pixels of the point or, with the thing's prompt up
    // (`beside`), where it stopped getting closer (the point may lie in a trunk); true then, with
    // every key let go. It walks right up rather than stopping at the prompt's edge: the server
    // reaches a little further than the prompt, and a chest there would answer the press first.
    auto walk_keys = [&](Vec2 to, bool beside) {
      Vec2 d = to - hero_at(world);
      if (distance(hero_at(world), to) < closest - 1) {
        closest = distance(hero_at(world), to);
        closer_at = Clock::now();
      }
      if (beside && Clock::now() - closer_at > 2s) d = {0, 0};
      // Blocked (a pond, a trunk) without the prompt: steps to one side and then the other until
      // the way opens, as a player steers round.
      if (!beside && Clock::now() - closer_at > 2s && Clock::now() > detour_until) {
        // Each side step longer than the last, so that one to the far side undoes the one before.
        ++detours;
        detour_until = Clock::now() + detours * 1500ms;
        detour = std::fabs(d.x) > std::fabs(d.y) ? Vec2{0, detour_sign * 40.0f} : Vec2{detour_sign * 40.0f, 0};
        detour_sign = -detour_sign;
        closer_at = Clock::now();
      }
      if (Clock::now() < detour_until) d = d * (20.0f / std::max(20.0f, std::hypot(d.x, d.y))) + detour;
      auto hold = [&](bool& held, int physical, int code, bool want) {
        if (held != want) key(input, physical, code, want);
        held = want;
      };
      hold(held_d, nadrel::Keys::KEY_D, 'd', d.x > 4);
      hold(held_a, nadrel::Keys::KEY_A, 'a', d.x < -4);
      hold(held_s, nadrel::Keys::KEY_S, 's', d.y > 4);
      hold(held_w, nadrel::Keys::KEY_W, KEYCODE_W, d.y < -4);
      return !held_d && !held_a && !held_s && !held_w;
    };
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
    // Puts the hero at a spot of the town by the server's hand; true once the world stands there.
    auto stand = [&](Vec2 at) {
      if (stand_at != at) {
        stand_at = at;
        ask("/__test/world_enter", "{\"map\": \"brightwater\", \"x\": " + std::to_string(at.x) +
                                       ", \"y\": " + std::to_string(at.y) + "}");
        return false;
      }
      return settled(world, "brightwater") && distance(hero_at(world), at) < 2;
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) go(Step::town);
        break;

      case Step::town:
        if (settled(world, "brightwater") && frames_in_step > 2) {
          // The waystone from the spawn point, with W held at once: the walk stops, the server
          // hears the request from afar and says so.
          const engine::Json* stone = door_of(world, "waystone");
          if (!stone) return give_up("no waystone in the town");
          click(centre_of(*stone));
          key(input, nadrel::Keys::KEY_W, KEYCODE_W, true);
          w_held = true;
          go(Step::far);
        }
        if (over(240)) give_up("the town never showed");
        break;

      case Step::far:
        // The toast is looked for from the first frame on: it lasts a few seconds, which on a
        // loaded machine can be only a handful of frames.
        if (toast_shows(nadrel::WorldScreen::FAR_TEXT)) far_toast = true;
        // Held until the walk has seen it (a frame after the click) and the answer came.
        if (w_held && frames_in_step > 3 && (far_toast || over(5))) {
          key(input, nadrel::Keys::KEY_W, KEYCODE_W, false);
          w_held = false;
        }
        // Mara's stall stands between her and the town centre: from a few steps south of her.
        if (far_toast && !w_held && stand({640, 600})) go(Step::to_mara);
        if (over(120)) give_up("no far answer");
        break;

      case Step::to_mara: {
        // Mara, as a player sees her: a click on her body walks there and talks.
        auto it = world->npcs.find("npc1");
        if (it == world->npcs.end() || !it->second.get()) return give_up("no Mara");
        const Vec2 feet = it->second.get()->position();
        click({feet.x, feet.y - 24});
        go(Step::talk);
        break;
      }

      case Step::talk: {
        nadrel::CharEnt* mara = world->npcs["npc1"].get();
        if (mara && mara->prompt_label() && mara->prompt_label()->is_visible_in_tree() &&
            mara->prompt_label()->text() == "E  Talk")
          talk_prompt = true;
        if (hud->dialog()->visible() && !dialog_shown) {
          dialog_shown = true;
          frames_in_step = 0;
        }
        if (dialog_shown && frames_in_step == 3) {
          shot("actions_town_talk.png");
          shell->do_action("unstuck");
          go(Step::unstuck);
        }
        if (!dialog_shown && over(120)) give_up("Mara never answered");
        break;
      }

      case Step::unstuck:
        if (press_unstuck()) go(Step::home);
        if (over(60)) give_up("no Unstuck button");
        break;

      case Step::home:
        if (feed_has(hud, "You find your way back to town.")) back_home = true;
        // Along the road to the gate, 100 px short of the waystone (the way there from the
        // centre bends round the houses).
        if (back_home && stand({1180, 628})) go(Step::to_stone);
        if (over(120)) give_up("no way back to town");
        break;

      case Step::to_stone: {
        const engine::Json* stone = door_of(world, "waystone");
        if (!stone) return give_up("no waystone");
        click(centre_of(*stone));
        go(Step::waystone);
        break;
      }

      case Step::waystone:
        if (settled(world, "forest_edge")) {
          in_field = true;
          go(Step::field);
        }
        if (over(240)) give_up("the waystone never travelled");
        break;

      case Step::field:
        if (frames_in_step > 2) {
          // A slime up and to the east of the hero, held still for a moment: the field's entry is
          // at the map's west edge, where the panels on the left of the screen cover the ground
          // next to the hero.
          const Vec2 at = hero_at(world) + Vec2{300, -40};
          const auto r = ask("/__test/world_mob", "{\"action\": \"spawn\", \"kind\": \"slime\", \"x\": " +
                                                      std::to_string(at.x) + ", \"y\": " + std::to_string(at.y) + "}");
          const auto body = nlohmann::json::parse(r.body, nullptr, false);
          if (!r.ok() || !body.is_object()) return give_up("no spawn");
          mob_id = body.value("id", "");
          ask("/__test/world_mob", "{\"id\": \"" + mob_id + "\", \"action\": \"place\", \"x\": " + std::to_string(at.x) +
                                       ", \"y\": " + std::to_string(at.y) + "}");
          go(Step::spawned);
        }
        break;

      case Step::spawned: {
        // Once it is drawn where the server last put it, a classic click on its body: aimed at
        // its newest position, raised by 2.
        nadrel::MobEnt* m = mob_of(world, mob_id);
        if (m && distance(m->position(), m->newest_pos()) < 1) {
          aim_before = m->newest_pos();
          click(m->position() - Vec2{0, 20});
          go(Step::aimed);
        }
        if (over(120)) give_up("the monster never showed");
        break;
      }

      case Step::aimed: {
        const auto uses = server.wait_received("kind=socket&event=world_use", 0ms);
        if (uses.is_array() && !uses.empty()) {
          // Aimed at where the monster stood as the click was handled: its newest position when
          // the click went in or, had a snapshot come first, the one after.
          const auto& d = uses.back()["data"];
          nadrel::MobEnt* m = mob_of(world, mob_id);
          const Vec2 after = m ? m->newest_pos() : aim_before;
          auto near = [&](Vec2 p) {
            return std::fabs(d.value("x", 0.0) - p.x) <= 1.0 && std::fabs(d.value("y", 0.0) - (p.y - 2)) <= 1.0;
          };
          aim_ok = d.value("btn", "") == "lmb" && (near(aim_before) || near(after));
          aim_report = d.dump() + " for " + std::to_string(aim_before.x) + "," + std::to_string(aim_before.y - 2);
          // Click-to-move: a click on the monster walks into reach and strikes as often as the
          // cool-down allows.
          nadrel::Settings::inst()->set_value("control_scheme", "click");
          go(Step::chase);
        }
        if (over(60)) give_up("no world_use heard");
        break;
      }

      case Step::chase: {
        nadrel::MobEnt* m = mob_of(world, mob_id);
        if (!m || m->dying) {
          fell = true;
          go(Step::killed);
          break;
        }
        // Clicked again whenever it has no goal (it may wander off between strikes).
        if (world->_goal_mob.empty() && Clock::now() - clicked > 1s) click(m->position() - Vec2{0, 20});
        if (over(300)) give_up("the monster never fell");
        break;
      }

      case Step::killed: {
        // The kill as the player sees it once its reward is written.
        if (!reward_fed && feed_has(hud, "Meadow Slime")) {
          reward_fed = true;
          frames_in_step = 0;
        }
        if (reward_fed && frames_in_step == 3) {
          shot("actions_field_kill.png");
          go(Step::to_vein);
        }
        if (over(120)) give_up("no reward for the kill");
        break;
      }

      case Step::to_vein: {
        // Beside the first copper vein, where its prompt shows.
        const engine::Json& vein = world->objects->nodes["ore1"];
        const bool beside = world->hint_text.find("Mine Copper Vein") != std::string::npos;
        const bool there =
            walk_keys({float(engine::jnum(vein, "x")) + 16, float(engine::jnum(vein, "y")) + 6}, beside);
        if (there && frames_in_step > 2 && !world->me->moving && beside) {
          mine_prompt = true;
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, true);
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, false);
          go(Step::mining);
        }
        if (over(240))
          give_up("never reached the vein at " + std::to_string(engine::jnum(vein, "x")) + "," +
                  std::to_string(engine::jnum(vein, "y")));
        break;
      }

      case Step::mining: {
        if (hud->gather_box()->visible()) swing_seen = true;
        const auto& st = world->objects->node_states().at("ore1");
        if (!world->objects->ready("ore1") && st.own.get() && !st.own.get()->visible()) {
          faded = true;
          go(Step::regrow);
        }
        if (over(120)) give_up("the vein never faded");
        break;
      }

      case Step::regrow: {
        const auto& st = world->objects->node_states().at("ore1");
        if (world->objects->ready("ore1") && st.own.get() && st.own.get()->visible()) {
          regrew = true;
          go(Step::to_chest);
        }
        if (over(120)) give_up("the vein never grew back");
        break;
      }

      case Step::to_chest: {
        const engine::Json& chest = world->objects->chests().at("c1").rec;
        const bool beside = world->hint_text.find("Open the chest") != std::string::npos;
        const bool there = walk_keys({float(engine::jnum(chest, "x")), float(engine::jnum(chest, "y")) - 20}, beside);
        if (there && frames_in_step > 2 && !world->me->moving && beside) {
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, true);
          key(input, nadrel::Keys::KEY_E, KEYCODE_E, false);
          go(Step::opened);
        }
        if (over(240))
          give_up("never reached the chest at " + std::to_string(engine::jnum(chest, "x")) + "," +
                  std::to_string(engine::jnum(chest, "y")));
        break;
      }

      case Step::opened:
        if (nadrel::WorldObjects::opened(world->objects->chests().at("c1").rec)) chest_open = true;
        if (feed_has(hud, "Chest")) chest_fed = true;
        if (chest_open && chest_fed) {
          shot("actions_field_chest.png");
          go(Step::to_tree);
        }
        if (over(120)) give_up("the chest never opened");
        break;

      case Step::to_tree: {
        // Beside the tree, with its prompt up.
        const engine::Json& tree_node = world->objects->nodes["tree1"];
        const bool beside = world->hint_text.find("Chop Oak") != std::string::npos;
        const bool there =
            walk_keys({float(engine::jnum(tree_node, "x")) + 30, float(engine::jnum(tree_node, "y")) + 10}, beside);
        if (there && frames_in_step > 2 && beside && !world->me->moving && world->objects->mote_count() > 4) {
          motes = true;
          shot("actions_field_tree.png");
          shell->do_action("unstuck");
          go(Step::refused);
        }
        if (over(240))
          give_up("no motes by the tree at " + std::to_string(engine::jnum(tree_node, "x")) + "," +
                  std::to_string(engine::jnum(tree_node, "y")) + " (" +
                  std::to_string(world->objects->mote_count()) + " motes)");
        break;
      }

      case Step::refused:
        if (!refusal_asked) refusal_asked = press_unstuck();
        if (feed_has(hud, "You can only do that once every two minutes. (")) {
          refusal_fed = true;
          go(Step::done);
        }
        if (over(60)) give_up("no refusal");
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
