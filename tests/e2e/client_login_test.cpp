// The whole client, its own frame loop on an offscreen window, against the development server:
// the test account is typed into the login screen with synthetic mouse, text and key events, and
// the server sees the session joined. Screenshots of the login screen and of the page after the
// login go to /tmp for a look.
#include "engine/platform/files.h"
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;

constexpr int SDL_KEYCODE_RETURN = 13;

// A press and release at the middle of a control, in window pixels.
void click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// The after_frame hook does all the work while client_main runs: type the login, wait for the
// page, ask the server for the join, take the picture and quit. The run log and the server's
// records are checked afterwards.
TEST(ClientLoginE2E, TypedLoginStartsTheSession) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  // The client also writes logs/run.log below this directory, which the test reads after the run.
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  const std::string login_png = "/tmp/h18_login_screen.png";
  const std::string page_png = "/tmp/h18_page_after_login.png";
  // Removes the pictures of an earlier run, so that a file found there later comes from this one.
  std::remove(login_png.c_str());
  std::remove(page_png.c_str());

  int frame = 0;
  // -1 stands for "not yet" in these three; otherwise they hold the frame in which the thing first
  // happened.
  int shell_at = -1;
  int typed_at = -1;
  int shown_at = -1;
  bool joined = false;
  bool login_shot = false;
  bool page_shot = false;
  std::string user_typed;
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    // The only limit of the run. It comes before the search for the shell, so a boot screen that
    // never ends is stopped too, and the checks below then fail on what was not reached.
    if (frame > 1500) {
      app.request_quit();
      return;
    }
    // The boot screen checks for updates first; the shell comes after it.
    if (!shell) return;
    if (shell_at < 0) shell_at = frame;
    nadrel::LoginScreen* login = shell->login;
    // All waits count from the shell's first frame, as the boot screen takes a varying time. With
    // the shell in frame 40, typing is in frame 60, the field is read in 62 and the focus signals
    // go out in 64. The picture is saved before the events, so it shows the empty form.
    if (frame == shell_at + 20 && login) {
      login_shot = renderer.save_screen_png(login_png, w, h);
      click(app.input(), login->user_field);
      app.input().push_event(engine::InputEvent::text_input("tester"));
      click(app.input(), login->pass_field);
      app.input().push_event(engine::InputEvent::text_input("tester-pass"));
      app.input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, true));
      app.input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, false));
      typed_at = frame;
    }
    // Two frames later the pushed events have had time to reach the field.
    if (frame == shell_at + 22 && login) user_typed = login->user_field->text();
    if (frame == shell_at + 24) {
      // The window's focus changes reach the run log.
      app.window().focus_exited.emit();
      app.window().focus_entered.emit();
    }
    if (typed_at > 0 && shown_at < 0 && shell->page_shown()) shown_at = frame;
    // The request holds up the frame loop until the server answers, for up to 2 s, so it is made
    // only in every 20th frame and no more once the join is seen.
    if (shown_at > 0 && !joined && frame % 20 == 0) {
      auto reply = server.get("/__test/received?kind=socket&event=join_session", 2000ms);
      // A reply can be ok and still list no record, so the event's name is looked for in the body.
      joined = reply.ok() && reply.body.find("join_session") != std::string::npos;
    }
    // When the save fails the flag stays false and the next frame tries again, until the frame
    // limit.
    if (joined && !page_shot) {
      page_shot = renderer.save_screen_png(page_png, w, h);
      app.request_quit();
    }
  };

  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  // A log that cannot be read becomes an empty text, so the searches below fail instead of the
  // read. It is read before the user directory is reset and while the temporary one still exists.
  const std::string run_log = engine::files::read_file(dir.path() / "logs" / "run.log").value_or("");
  engine::set_user_data_dir({});
  EXPECT_NE(run_log.find("[focus] window lost focus"), std::string::npos);
  EXPECT_NE(run_log.find("[focus] window focused"), std::string::npos);
  const std::size_t start = run_log.find("start build");
  // Must stop the test here, since substr throws when it is given npos as its start.
  ASSERT_NE(start, std::string::npos);
  // Cuts out the rest of the row. If no line break follows, the length becomes very large and
  // substr stops at the end of the text.
  const std::string start_row = run_log.substr(start, run_log.find('\n', start) - start);
  EXPECT_FALSE(start_row.ends_with(" unknown")) << "the start line names the graphics adapter: " << start_row;

  EXPECT_EQ(code, 0);
  // The first frame is number 1, so a larger value means that at least one frame passed without
  // the shell.
  EXPECT_GT(shell_at, 1) << "the main screen should follow the boot screen";
  EXPECT_TRUE(login_shot);
  EXPECT_EQ(user_typed, "tester");
  EXPECT_GT(shown_at, 0) << "the page never came up";
  EXPECT_TRUE(joined) << "the server saw no join_session";
  EXPECT_TRUE(page_shot);
  auto checks = server.wait_received("kind=http&path=/static/client/version.json", 1000ms);
  ASSERT_TRUE(checks.is_array());
  EXPECT_FALSE(checks.empty()) << "the boot screen asked for no update manifest";
  auto logins = server.wait_received("kind=login&username=tester", 1000ms);
  ASSERT_TRUE(logins.is_array());
  // Stops the test on an empty list, as the next line reads the first record.
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins[0].value("outcome", ""), "ok");
}

}  // namespace
