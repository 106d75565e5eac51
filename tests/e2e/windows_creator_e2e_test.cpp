// The hero creator and the windows host in the whole client against the development server, with
// no input but the automation driver's: a new hero made through the creator (a refused name
// first, its message on the error line), then the world; and in the world, pushed server events
// that show a banner, an achievement toast, a friend request answered over HTTP and the homestead
// gate answered through the prompt.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/char_creator.h"
#include "client/ui/game_window.h"
#include "client/ui/menu_screen.h"
#include "client/ui/ui.h"
#include "client/ui/windows_host.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Only the root's direct children are looked at, and null comes back while no Main is among them,
// so the frame callbacks test the result each time before using it.
nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

// Depth-first search for the first button whose text equals `text` exactly, the node itself
// included. A node queued for deletion is skipped with its whole subtree, so a button of a closing
// window is not found. Null is accepted, which lets a window lookup be passed straight in.
engine::Button* button_in(engine::Node* n, const std::string& text) {
  if (!n || n->is_queued_for_deletion()) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) return b;
  for (const auto& c : n->children())
    if (auto* b = button_in(c.get(), text)) return b;
  return nullptr;
}

// The prefix keeps the two tests' pictures apart in /tmp, and files left by an earlier run are
// overwritten.
void keep_pictures(const std::filesystem::path& shots, const std::string& prefix) {
  if (!std::filesystem::exists(shots)) return;
  for (const auto& e : std::filesystem::directory_iterator(shots)) {
    std::filesystem::copy_file(e.path(),
                               std::filesystem::path("/tmp") / (prefix + e.path().filename().string()),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The environment variables steer the driver through login and creator; the frame callback shrinks
// the window, notes the error text, and asks to quit once the world is active. The checks then
// compare three records of the same run: the client's output, the server's received events and the
// picture files.
TEST(WindowsCreatorE2E, ANewHeroIsMadeInTheCreatorAfterARefusedName) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  std::string error_seen;
  bool resized = false;
  std::optional<Clock::time_point> in_world;
  // Returns once the client has ended, so the callback may hold the locals by reference and the
  // checks below read their final values.
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SLOT", "new:2"},
       {"NADREL_NEWGAME", "1"},
       {"NADREL_CREATE_BAD", "1"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "40"}},
      90.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        // The smallest window the client allows.
        if (!resized) {
          // Set on the first frame so that the resize is requested once and not on every frame.
          resized = true;
          app.window().set_size(nadrel::Main::MIN_WIDTH_PX, nadrel::Main::MIN_HEIGHT_PX);
        }
        nadrel::Main* m = shell_of(tree);
        auto* c = m && m->menu ? dynamic_cast<nadrel::CharCreator*>(m->menu->_creator.get()) : nullptr;
        // Copied until the text is non-empty, then kept: the first message survives even if the
        // label is later cleared or the creator goes away.
        if (c && error_seen.empty() && c->error_label()) error_seen = c->error_label()->text();
        // In the world: done, once the server has had a moment to hear of it.
        if (m && m->world_shown() && m->world->active() && !in_world) in_world = Clock::now();
        if (in_world && Clock::now() - *in_world > 500ms) app.request_quit();
      });
  EXPECT_FALSE(run.guarded) << run.out;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(in_world) << run.out;
  for (const char* line : {"[shot] create_0", "[shot] create_1", "[shot] create_2", "[shot] create_err",
                           "[auto] create submit", "[auto] scroll ok"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  EXPECT_EQ(error_seen, "Names use letters, numbers, spaces, ' _ and - only.")
      << "the refusal on the error line";

  // The server heard the refused description first, then the hero.
  const auto menu = server.wait_received("kind=menu", 1000ms);
  // Outcome and choice of each creator record, in the order received; records of other menu
  // screens are left out.
  std::vector<std::pair<std::string, std::string>> created;
  for (const auto& r : menu) {
    if (r.value("screen", "") != "create") continue;
    created.emplace_back(r.value("outcome", ""), r.value("choice", ""));
  }
  // Fatal on a mismatch, because the lines below index both entries.
  ASSERT_EQ(created.size(), 2u) << menu.dump();
  EXPECT_EQ(created[0].first, "refused");
  // Searched in the raw text, so the match depends on there being no space after the colon.
  EXPECT_NE(created[0].second.find("\"name\":\"<bad>\""), std::string::npos) << created[0].second;
  EXPECT_EQ(created[1].first, "accepted");
  // The choice is itself JSON carried as a string, hence a second parse; the last argument turns
  // parse exceptions off.
  const auto hero = nlohmann::json::parse(created[1].second, nullptr, false);
  EXPECT_EQ(hero.value("class", ""), "archer");
  EXPECT_EQ(hero.value("name", ""), "Testhero");
  EXPECT_EQ(hero["look"].value("hair", ""), "bob");
  EXPECT_EQ(hero["look"].value("eyes", ""), "blue");
  // Whole-object equality: the nine points must be split 2, 6 and 1, and an additional key, even
  // one with a zero, would fail.
  EXPECT_EQ(hero["alloc"], (nlohmann::json{{"str", 2}, {"dex", 6}, {"spi", 1}}));
  EXPECT_FALSE(server.wait_received("kind=world&event=world_ready", 2000ms).empty()) << server.output();
  for (const char* name : {"ui_create_0.png", "ui_create_1.png", "ui_create_2.png", "ui_create_err.png"})
    EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
  keep_pictures(shots, "creator_e2e_");
}

// A small state machine run once a frame: `stage` moves from 0 to 7, at most one step per frame,
// and each step waits for what the previous one caused. Pushed events go in through the server's
// test route, the answers are given by emitting the buttons' signals, and the server's record is
// checked after the client has quit.
TEST(WindowsCreatorE2E, PushedPromptsAndNoticesOverTheWorld) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::optional<Clock::time_point> done;
  auto emit = [&](const std::string& event, const nlohmann::json& data) {
    return server.post_json("/__test/emit", nlohmann::json{{"event", event}, {"data", data}}.dump()).ok();
  };
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "40"}},
      90.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        // Stands before the world checks and the frame countdown, so neither can hold up the quit.
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        // A value of 10 skips the next ten frames, and the following stage runs on the eleventh.
        // Frames without an active world return earlier and are not counted.
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        if (stage == 0) {
          // The escape sequences are terminal colour codes, yellow and then reset, placed around
          // part of the message.
          emit("server_broadcast",
               {{"message", "\x1b[33mThe harvest festival\x1b[0m starts at dusk in the town square."}});
          emit("achievement_unlock", {{"name", "First Steps"}, {"title", "the [Curious]"}});
          emit("friend_request", {{"name", "Mira"}, {"pid", "p_tester2"}});
          stage = 1;
        } else if (stage == 1 && !m->windows->banners().empty()) {
          wait_frames = 10;
          stage = 2;
        } else if (stage == 2) {
          driver->_save_shot("banner");
          // Leaves frames for the picture to be taken before the next stage changes the screen.
          wait_frames = 3;
          stage = 3;
        } else if (stage == 3) {
          // While no such button exists the stage stays at 3 and the search is repeated on the
          // next frame.
          if (engine::Button* accept = button_in(ui->root, "Accept")) {
            accept->pressed.emit();
            // Two friends are offered so that the answer shows which was picked: Mira's button
            // must send "p_tester2" and not "p_other".
            emit("homestead_pick", {{"own", false},
                                    {"min_level", 15},
                                    {"friends",
                                     {{{"pid", "p_tester2"}, {"name", "Mira"}, {"perm", "helper"}},
                                      {{"pid", "p_other"}, {"name", "Oren"}, {"perm", "visitor"}}}}});
            stage = 4;
          }
        } else if (stage == 4 && ui->get_window_by_key("homestead_pick")) {
          wait_frames = 10;
          stage = 5;
        } else if (stage == 5) {
          driver->_save_shot("gate");
          wait_frames = 3;
          stage = 6;
        } else if (stage == 6) {
          // The label joins the name and permission from the pushed entry and must match to the
          // character, double spaces included.
          if (engine::Button* mira =
                  button_in(ui->get_window_by_key("homestead_pick"), "Mira's homestead  ·  Helper")) {
            mira->pressed.emit();
            stage = 7;
            done = Clock::now();
          }
        }
      });
  EXPECT_FALSE(run.guarded) << run.out;
  // A lower number tells where the run stuck: 4, for example, means the gate window was never
  // found.
  EXPECT_EQ(stage, 7) << run.out;
  EXPECT_NE(run.out.find("[shot] banner"), std::string::npos);
  EXPECT_NE(run.out.find("[shot] gate"), std::string::npos);
  const auto friends = server.wait_received("kind=friend_respond", 2000ms);
  // Exactly one answer is expected, so a press reported twice fails here too.
  ASSERT_EQ(friends.size(), 1u) << server.output();
  EXPECT_EQ(friends[0].value("pid", ""), "p_tester2");
  EXPECT_TRUE(friends[0].value("accept", false));
  const auto gate = server.wait_received("kind=homestead_gate", 2000ms);
  ASSERT_EQ(gate.size(), 1u);
  EXPECT_EQ(gate[0].value("choice", ""), "p_tester2") << "only the chosen friend's pid";
  for (const char* name : {"ui_banner.png", "ui_gate.png"})
    EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
  keep_pictures(shots, "host_e2e_");
}

}  // namespace
