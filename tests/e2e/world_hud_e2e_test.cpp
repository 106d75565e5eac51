// The HUD of the whole client against the development server: the first entry lifts the plain
// cover with the area title and the full help strip; a party of four with one hero down follows
// "world_self" and a click targets another; in the field a skill is bound through the picker, a
// potion's cool-down sweeps, a kill and a gathering write the feed, a talk shows the NPC box, the
// ferryman's question is answered "y" once, a waystone teleport closes the iris on the hero and
// opens it at the destination (with the help strip faint on that entry), and a death counts down
// and the respawn writes the gold lost. Screenshots of each go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/chat_dock.h"
#include "client/ui/ui.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/world_hud.h"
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
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
void click(engine::Input& input, const engine::Control* c) { testing_support::click_control(input, c); }
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w && w->active() && engine::jstr(w->data, "area") == area && !w->hud->cover()->visible();
}

engine::Button* button_in(engine::Node* n, const std::string& text) {
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && b->is_visible_in_tree()) return b;
  for (const auto& c : n->children())
    if (auto* b = button_in(c.get(), text)) return b;
  return nullptr;
}

std::vector<std::string> feed_texts(nadrel::WorldHud* hud) {
  std::vector<std::string> out;
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* r = dynamic_cast<engine::RichTextLabel*>(n)) out.push_back(r->get_parsed_text());
    for (const auto& c : n->children()) walk(c.get());
  };
  walk(hud->feed_column());
  return out;
}

bool feed_has(nadrel::WorldHud* hud, const std::string& part) {
  for (const auto& t : feed_texts(hud))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

std::size_t shown_frames(nadrel::WorldHud* hud) {
  std::size_t n = 0;
  for (const auto& f : hud->frames()) n += f.panel->visible();
  return n;
}

TEST(WorldHudE2E, PartyBarFeedDialogsTeleportAndDeathInTheRealWorld) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", "12");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step {
    login, town, party, target, to_field, field, bind, bound, potion, kill, talk, ferry,
    ferried, waystone, die, dead, respawned, done
  };
  Step step = Step::login;
  testing_support::WorldLogin login;
  int frame = 0, mark = 0;
  // What was seen.
  bool plain_first = false, title_shown = false;
  float help_first = -1, help_second = -1;
  // The first map's lift (the plain cover's) on the client's own clock: the frame it began, the
  // frame it ended, the longest frame between them, and the frames that showed it half gone.
  std::int64_t lift_from_ms = -1, lift_to_ms = -1, lift_prev_ms = -1, lift_frame_ms = 0;
  int lift_seen_frames = 0;
  bool active_seen = false;
  std::size_t party_shown = 0;
  bool down_greyed = false, target_marked = false, cooling = false, gather_box = false, npc_box = false;
  bool confirm_seen = false, iris_closed = false, iris_opened = false, countdown = false;
  std::string cover_title_seen, down_text, rmb_after;
  std::vector<std::string> shot_files;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine
  auto hud_call = [&](const std::string& body) { server.post_json("/__test/hud", body); };

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
    };
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::WorldHud* hud = world ? world->hud : nullptr;
    nadrel::UI* ui = nadrel::UI::inst();
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::town;
        break;
      case Step::town:
        if (!hud) break;
        if (hud->cover()->visible() && hud->plain()) plain_first = true;
        if (world->active() && !active_seen) {
          active_seen = true;
          help_first = hud->help_strip()->visible() ? hud->help_strip()->modulate().a : -1;
        }
        if (lift_to_ms < 0) {
          const std::int64_t now_ms = tree.clock().monotonic_ms();
          if (lift_from_ms < 0 && hud->cover()->visible() && !hud->covered()) lift_from_ms = now_ms;
          if (lift_from_ms >= 0 && lift_prev_ms >= 0) lift_frame_ms = std::max(lift_frame_ms, now_ms - lift_prev_ms);
          if (lift_from_ms >= 0) lift_prev_ms = now_ms;
          if (lift_from_ms >= 0 && !hud->cover()->visible()) lift_to_ms = now_ms;
          const float a = hud->cover()->modulate().a;
          if (lift_from_ms >= 0 && hud->cover()->visible() && a > 0.0f && a < 1.0f) ++lift_seen_frames;
        }
        if (settled(world, "brightwater") && hud->area_title()->modulate().a > 0.5f) {
          title_shown = hud->area_title()->text() == "BRIGHTWATER";
          shot("hud_town_title.png");
          hud_call(R"({"what": "party", "n": 4, "down": 2, "hurt": 3})");
          mark = frame;
          step = Step::party;
        }
        break;
      case Step::party:
        if (shown_frames(hud) == 4) {
          party_shown = 4;
          down_greyed = hud->frames()[2].panel->modulate().a < 0.6f;
          click(app.input(), hud->frames()[1].panel);
          mark = frame;
          step = Step::target;
        }
        break;
      case Step::target:
        if (frame == mark + 10) {
          target_marked = hud->frames()[1].name->text().starts_with("🧪 ");
          hud_call(R"({"what": "reward", "reward": {"enemy": "Grey Wolf", "exp": 42, "gold": 17}})");
          hud_call(R"({"what": "gather", "k": "herb", "d": 30})");
        }
        if (frame == mark + 40) {
          hud->hint("E  Talk to Old Tam");
          shot("hud_town_party.png");
          hud->hint("");
          server.post_json("/__test/world_enter", R"({"map": "forest_edge"})");
          step = Step::to_field;
        }
        break;
      case Step::to_field:
        if (settled(world, "forest_edge") && world->ready_sent() >= 2) {
          help_second = hud->help_strip()->visible() ? hud->help_strip()->modulate().a : -1;
          mark = frame;
          step = Step::field;
        }
        break;
      case Step::field:
        // The hotbar stands out of town: open the right button's picker. On this small window
        // the open chat dock stands over the bar's left end, so the player folds it first.
        if (frame == mark + 20 && shell->chat) shell->chat->set_hidden(true);
        if (frame == mark + 40) {
          click(app.input(), hud->slot("rmb"));
          mark = frame;
          step = Step::bind;
        }
        break;
      case Step::bind:
        if (frame == mark + 6 && hud->picker()) {
          shot("hud_field_picker.png");
          std::vector<engine::Button*> choices;
          std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
            if (auto* b = dynamic_cast<engine::Button*>(n)) choices.push_back(b);
            for (const auto& c : n->children()) walk(c.get());
          };
          walk(hud->picker());
          if (choices.size() >= 3) click(app.input(), choices[2]);
          mark = frame;
          step = Step::bound;
        }
        if (frame > mark + 60) step = Step::done;
        break;
      case Step::bound:
        if (frame == mark + 20) {
          rmb_after = (world->self_state.contains("binds") ? engine::jstr(world->self_state["binds"], "rmb") : std::string());
          hud_call(R"({"what": "hit", "a": 40})");
          // The potion slot, pressed as a player presses it.
          click(app.input(), hud->slot("hp"));
          mark = frame;
          step = Step::potion;
        }
        break;
      case Step::potion:
        if (hud->slot("hp")->cooling() && !cooling) {
          cooling = true;
          mark = frame;
        }
        if (cooling && frame == mark + 30) {
          shot("hud_field_cooldown.png");
          hud_call(R"({"what": "reward", "reward": {"enemy": "Grey [Alpha] Wolf", "champion": "Vile", "exp": 120, "gold": 35, "shared": true, "loot": [{"name": "Wolf Pelt"}], "lvl": [{"n": "Ada", "lv": 4}]}})");
          // A frame longer than the gathering shows and hides the box inside one frame: watch
          // the box itself as well as look at it once a frame.
          engine::Control* box = hud->gather_box();
          box->visibility_changed.connect([&gather_box, box] {
            if (box->visible()) gather_box = true;
          });
          hud_call(R"({"what": "gather", "k": "ore", "d": 1.2})");
          mark = frame;
          step = Step::kill;
        }
        if (!cooling && frame > mark + 300) step = Step::done;
        break;
      case Step::kill:
        if (hud->gather_box()->visible()) gather_box = true;
        if (feed_has(hud, "Gathered") && feed_has(hud, "Champion slain")) {
          shot("hud_field_feed.png");
          hud_call(R"({"what": "talk"})");
          mark = frame;
          step = Step::talk;
        }
        if (frame > mark + 600) step = Step::done;
        break;
      case Step::talk:
        if (hud->dialog()->visible() && !npc_box) {
          npc_box = true;
          mark = frame;
        }
        if (npc_box && frame == mark + 3) {
          shot("hud_field_npc.png");
          hud_call(R"({"what": "ferry", "dest": {"map": "forest_edge", "x": 420, "y": 360}})");
          mark = frame;
          step = Step::ferry;
        }
        break;
      case Step::ferry:
        if (auto* ok = ui ? button_in(ui->root, "Cross") : nullptr) {
          confirm_seen = true;
          shot("hud_field_confirm.png");
          click(app.input(), ok);
          mark = frame;
          step = Step::ferried;
        }
        break;
      case Step::ferried:
        // The same map: the iris closes on the hero, then opens where the ferry lands.
        if (hud->iris_mode() == 1 && hud->iris_radius() > 0) iris_closed = true;
        if (hud->iris_mode() == 2) iris_opened = true;
        if (iris_opened && !hud->cover()->visible()) {
          hud_call(R"({"what": "waystone", "map": "brightwater"})");
          iris_closed = iris_opened = false;
          mark = frame;
          step = Step::waystone;
        }
        break;
      case Step::waystone:
        if (hud->iris_mode() == 1 && hud->iris_radius() > 0 && !iris_closed) {
          iris_closed = true;
          shot("hud_cover_closing.png");
        }
        // The title fades in while the cover is shut; a map that is ready soon opens the cover
        // before the fade ends, so any frame that shows the title counts.
        if (hud->cover()->visible() && hud->cover_label()->modulate().a > 0.1f && cover_title_seen.empty()) {
          cover_title_seen = hud->cover_label()->text();
          shot("hud_cover_titled.png");
        }
        if (hud->iris_mode() == 2 && hud->iris_radius() > 250 && !iris_opened) {
          iris_opened = true;
          shot("hud_cover_opening.png");
        }
        if (iris_opened && settled(world, "brightwater")) {
          hud_call(R"({"what": "hit", "a": 100000})");
          mark = frame;
          step = Step::die;
        }
        break;
      case Step::die:
        if (hud->is_down && hud->down_screen()->visible()) {
          down_text = hud->down_label()->text();
          mark = frame;
          step = Step::dead;
        }
        break;
      case Step::dead:
        if (frame == mark + 3) shot("hud_death.png");
        if (hud->is_down && hud->down_label()->text() != down_text) countdown = true;
        if (!hud->is_down && frame > mark + 3) {
          mark = frame;
          step = Step::respawned;
        }
        break;
      case Step::respawned:
        if (frame == mark + 10) {
          shot("hud_respawn.png");
          step = Step::done;
          app.request_quit();
        }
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
  EXPECT_EQ(step, Step::done);
  EXPECT_TRUE(plain_first) << "the first map comes under the plain cover";
  ASSERT_GE(lift_from_ms, 0) << "the plain cover's lift was seen";
  ASSERT_GE(lift_to_ms, 0);
  // 0.22 s of the client's clock, give or take its first and last frames, and seen fading even
  // when the map's last build step made a long frame.
  EXPECT_GE(lift_to_ms - lift_from_ms, 200);
  EXPECT_LE(lift_to_ms - lift_from_ms, 220 + 2 * lift_frame_ms + 5) << "longest frame " << lift_frame_ms << " ms";
  EXPECT_GE(lift_seen_frames, 1) << "the fade was drawn";
  EXPECT_TRUE(title_shown);
  EXPECT_FLOAT_EQ(help_first, 1.0f);
  EXPECT_FLOAT_EQ(help_second, 0.35f);
  EXPECT_EQ(party_shown, 4u);
  EXPECT_TRUE(down_greyed);
  EXPECT_TRUE(target_marked);
  EXPECT_FALSE(rmb_after.empty());
  EXPECT_NE(rmb_after, "attack");
  EXPECT_TRUE(cooling) << "the potion's cool-down";
  EXPECT_TRUE(gather_box);
  EXPECT_TRUE(npc_box);
  EXPECT_TRUE(confirm_seen);
  EXPECT_TRUE(iris_closed);
  EXPECT_TRUE(iris_opened);
  EXPECT_EQ(cover_title_seen, "BRIGHTWATER");
  EXPECT_TRUE(countdown) << down_text;
  EXPECT_GE(shot_files.size(), 10u);

  const auto binds = server.wait_received("kind=socket&event=world_bind", 1000ms);
  ASSERT_TRUE(binds.is_array());
  EXPECT_EQ(binds.size(), 1u) << binds.dump();
  const auto drinks = server.wait_received("kind=socket&event=world_item", 1000ms);
  ASSERT_TRUE(drinks.is_array());
  ASSERT_EQ(drinks.size(), 1u) << "the press drank one potion";
  EXPECT_EQ(drinks[0]["data"].value("name", ""), "Health Potion");
  const auto answers = server.wait_received("kind=world&event=answer", 1000ms);
  ASSERT_TRUE(answers.is_array());
  EXPECT_EQ(answers.size(), 1u) << "the ferryman's question answered once";
  if (answers.is_array() && !answers.empty()) {
    EXPECT_EQ(answers[0].value("choice", ""), "y");
  }
  const auto respawn = server.wait_received("kind=world&event=world_respawn", 1000ms);
  ASSERT_TRUE(respawn.is_array() && !respawn.empty());
  const int lost = respawn[0].value("gold_lost", -1);
  EXPECT_GT(lost, 0);
}

}  // namespace
