// The whole client, its own frame loop on an offscreen window, against the development server, from
// the login into the world: the first map document fails (503), the player is told and Unstuck
// still reaches the server; the next entry draws the town, "world_ready" {"z": 0} reaches the
// server and the cover lifts; an entry whose document is held back is overtaken by another and
// only that one is reported ready; the test-control entry then builds the field. Screenshots of
// the town at noon and at 17:00 and of the field go to the build folder for a look.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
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
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

bool toast_shows(const std::string& text) {
  auto* ui = nadrel::UI::inst();
  if (!ui) return false;
  bool found = false;
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* n) {
    if (auto* l = dynamic_cast<const engine::Label*>(n); l && l->text() == text) found = true;
    if (auto* r = dynamic_cast<const engine::RichTextLabel*>(n); r && r->get_parsed_text() == text)
      found = true;
    for (const auto& c : n->children()) walk(c.get());
  };
  for (auto* t : ui->toast_panels()) walk(t);
  return found;
}

engine::Button* find_button(engine::Node* n, const std::string& text) {
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && !n->is_queued_for_deletion())
    return b;
  for (const auto& c : n->children()) {
    if (auto* b = find_button(c.get(), text)) return b;
  }
  return nullptr;
}

std::string area_of(const nadrel::WorldScreen* w) { return engine::jstr(w->data, "area"); }

// Built, shown and uncovered (the cover's fade finished).
bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w->active() && area_of(w) == area && !w->hud->covered() && !w->hud->cover()->visible();
}

TEST(WorldEntryE2E, FromTheLoginIntoTheTownAndOnToTheField) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::env_override("NADREL_HOUR", "12");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  ASSERT_TRUE(
      server
          .post_json("/__test/fault",
                     R"({"path": "/static/world/maps/brightwater.json", "kind": "status", "status": 503,
                                 "count": 1})")
          .ok());

  enum class Step { login, menu, failed, town, hours, overtake, overtaken, field, done };
  Step step = Step::login;
  testing_support::WorldLogin login;
  int frame = 0, mark = 0;
  bool saw_toast = false, cover_after_fail = true, active_after_fail = true;
  int ready_at_overtake = -1;
  Clock::time_point until{};
  std::vector<std::string> shot_files;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine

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
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::menu;
        break;
      case Step::menu:
        if (world && toast_shows(nadrel::WorldScreen::LOAD_FAILED_TEXT)) {
          saw_toast = true;
          mark = frame;
          step = Step::failed;
        }
        break;
      case Step::failed:
        // The cover came down with the toast; nothing is built; Unstuck still asks the server.
        if (frame == mark + 5) shell->do_action("unstuck");
        if (frame == mark + 10) {
          if (auto* b = find_button(tree.root(), "Unstuck")) b->pressed.emit();
        }
        if (frame == mark + 20) {
          cover_after_fail = world->hud->covered();
          active_after_fail = world->active();
          server.post_json("/__test/world_enter", R"({"map": "brightwater"})");
          step = Step::town;
        }
        break;
      case Step::town:
        if (settled(world, "brightwater")) {
          mark = frame;
          step = Step::hours;
        }
        break;
      case Step::hours:
        // A few frames for the tile layers and props to finish, then noon and five in the evening.
        if (frame == mark + 30) shot("town_noon.png");
        if (frame == mark + 31) engine::env_override("NADREL_HOUR", "17");
        if (frame == mark + 40) {
          shot("town_17h.png");
          engine::env_override("NADREL_HOUR", "12");
          server.post_json("/__test/fault",
                           R"({"path": "/static/world/maps/forest_edge.json", "kind": "delay", "ms": 1500})");
          ready_at_overtake = world->ready_sent();
          server.post_json("/__test/world_enter", R"({"map": "forest_edge"})");
          step = Step::overtake;
        }
        break;
      case Step::overtake:
        // The field's entry arrived (its document is held back): the town's overtakes it.
        if (area_of(world) == "forest_edge") {
          server.post_json("/__test/world_enter", R"({"map": "brightwater"})");
          step = Step::overtaken;
          until = Clock::now() + 2500ms;
        }
        break;
      case Step::overtaken:
        if (Clock::now() >= until && settled(world, "brightwater")) {
          server.post_json("/__test/clear_faults", "{}");
          server.post_json("/__test/world_enter", R"({"map": "forest_edge"})");
          step = Step::field;
        }
        break;
      case Step::field:
        if (settled(world, "forest_edge")) {
          mark = frame;
          step = Step::done;
        }
        break;
      case Step::done:
        if (frame == mark + 30) {
          shot("field_noon.png");
          app.request_quit();
        }
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  engine::env_clear_override("NADREL_HOUR");
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done) << "stopped at step " << int(step);
  EXPECT_TRUE(login.played() && login.picked());
  EXPECT_TRUE(saw_toast) << "the failed map was not reported to the player";
  EXPECT_FALSE(cover_after_fail);
  EXPECT_FALSE(active_after_fail);
  EXPECT_GE(ready_at_overtake, 1);
  EXPECT_EQ(shot_files.size(), 3u);

  auto unstuck = server.wait_received("kind=socket&event=world_unstuck", 1000ms);
  EXPECT_TRUE(unstuck.is_array() && unstuck.size() == 1)
      << "Unstuck did not reach the server after the failed map";

  // One "world_ready" per map built: the town, the town again (the field it overtook never built),
  // then the field.
  auto readies = server.wait_received("kind=world&event=world_ready", 1000ms);
  ASSERT_TRUE(readies.is_array());
  std::vector<std::string> maps;
  for (const auto& r : readies) {
    maps.push_back(r.value("map", ""));
    EXPECT_EQ(r.value("data", nlohmann::json()), nlohmann::json({{"z", 0}})) << r.dump();
  }
  EXPECT_EQ(maps, (std::vector<std::string>{"brightwater", "brightwater", "forest_edge"}));
}

}  // namespace
