// The options window of the whole client against the development server. As tester: the window
// opens by its action; "Move up" is bound to the key of "Move left" by a real click and a real key
// press, and the settings file's "keys" section says so ("Move left" unbound); Reset interface
// puts the dock back to 470 x 240 and the interface keys to their defaults in the file; the
// password is changed in its dialog and two-step login switched on through both prompts, after
// which the old password is refused and the new one asks for the code; choosing another theme
// closes the window and rebuilds the page. As admin: turning admin mode off closes the socket,
// the client joins its session a second time, and the windows host then refuses "admin".
// Screenshots of every tab (Controls with a key awaited, Admin) and of the password dialog go to
// the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/chat_dock.h"
#include "client/ui/ui.h"
#include "client/ui/windows/options_window.h"
#include "tests/e2e/world_login.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/user_dir.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Json;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Typed into the dialog, given again to the two-step prompt and used for the form login. It is
// also searched for in the server's records, so it should be a text that would not occur there by
// chance.
constexpr const char* NEW_PASSWORD = "fresh-options-pass";

// A run of the client driven by a list of steps, one after the other: each is asked once a frame
// until it says it is done, and the run fails when one takes longer than its frames.
struct Script {
  // A step that returns false is asked again in the next frame. One that clicks or types must
  // therefore return true in the same call, and return false only before it has done anything, or
  // the action is repeated.
  struct Step {
    std::string name;
    std::function<bool()> done;
    int frames = 900;
  };
  std::vector<Step> steps;
  size_t at = 0;
  // Frames the current step has refused so far; it starts again at zero with each step.
  int since = 0;
  // Name of the step that ran out of frames. Empty means that nothing has failed.
  std::string failed;

  void add(std::string name, std::function<bool()> done, int frames = 900) {
    steps.push_back({std::move(name), std::move(done), frames});
  }
  // True once every step is done or one timed out.
  bool tick() {
    if (at >= steps.size() || !failed.empty()) return true;
    // At most one step is completed in a call, so two steps never act in the same frame and the
    // client has a frame between them.
    if (steps[at].done()) {
      ++at;
      since = 0;
    } else if (++since > steps[at].frames) {
      // A step allowed 120 frames fails when it refuses for the 121st time.
      failed = steps[at].name;
    }
    return at >= steps.size() || !failed.empty();
  }
};

// Null while there is no interface or the window is closed. The steps ask for it each time,
// because the window is closed and built again during the run.
nadrel::OptionsWindow* options_window() {
  nadrel::UI* ui = nadrel::UI::inst();
  return ui ? dynamic_cast<nadrel::OptionsWindow*>(ui->get_window_by_key("options")) : nullptr;
}

// The last of the open windows is taken as the top one; the two-step prompts are found this way.
nadrel::GameWindow* top_window() {
  nadrel::UI* ui = nadrel::UI::inst();
  if (!ui) return nullptr;
  auto all = ui->open_windows();
  return all.empty() ? nullptr : all.back();
}

// Compares the whole text and looks at each child before that child's own children. Buttons hidden
// by a parent, such as those on a tab not shown, do not match. Null under null, so a dialog that
// is not open needs no check of its own.
engine::Button* button_in(engine::Node* under, const std::string& text) {
  if (!under) return nullptr;
  for (auto& c : under->children()) {
    if (auto* b = dynamic_cast<engine::Button*>(c.get()); b && b->text() == text && b->is_visible_in_tree())
      return b;
    if (auto* b = button_in(c.get(), text)) return b;
  }
  return nullptr;
}

// Compares the label's parsed text, without markup. The steps ask for it frame after frame, since
// a toast shows for a while only.
bool toast_shows(const std::string& text) {
  nadrel::UI* ui = nadrel::UI::inst();
  if (!ui) return false;
  for (engine::Control* t : ui->toast_panels())
    if (auto* l = t->find_child_of_type<engine::RichTextLabel>(); l && l->get_parsed_text() == text)
      return true;
  return false;
}

// The form login's answer for a name and password: where it sends the browser next, or the status.
std::string login_goes(const DevServer& server, const std::string& user, const std::string& password) {
  // Name and password go into the form body as they are, so they must not contain characters that
  // form encoding would have to escape.
  const auto r = server.request("POST", "/login", "username=" + user + "&password=" + password,
                                {"Content-Type: application/x-www-form-urlencoded"});
  if (r.status == 302) {
    // Both spellings of the header are ten characters long with the space, so "Location:
    // /login/code" gives "/login/code".
    for (const auto& h : r.headers)
      if (h.rfind("Location: ", 0) == 0 || h.rfind("location: ", 0) == 0) return h.substr(10);
  }
  // An answer that does not redirect gives its number, such as "status 200" when the login page
  // comes back.
  return "status " + std::to_string(r.status);
}

struct ClientRun {
  std::string shots;
  std::vector<std::string> shot_files;
  // Stays -1 until the client has returned.
  int code = -1;
};

// Plays the client until the script ends; pictures named by the steps go to `shots`.
void play(DevServer& server, const std::string& user, const std::string& password, Script& script,
          ClientRun& run, std::function<void(const std::string&)>& shot_out) {
  // A new folder for each run, so the client starts without saved settings. It is removed when
  // play() returns, which is why the steps copy what they need from the settings file.
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::filesystem::create_directories(run.shots);
  testing_support::WorldLogin login(user, password);
  int frame = 0;
  bool in_town = false;
  std::string want_shot;
  const auto deadline = Clock::now() + 240s;
  // The steps hold a reference to this function, which is empty when they are added and filled
  // here before the first one runs. It writes to a local of play(), so it may be called only while
  // the client runs.
  shot_out = [&](const std::string& name) { want_shot = name; };

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree&, engine::Renderer& renderer) {
    ++frame;
    // A picture asked for in one frame is saved in the next, before the script goes on. It
    // therefore shows the screen as it was before the following step acts.
    if (!want_shot.empty()) {
      const std::string path = run.shots + "/" + want_shot;
      if (renderer.save_screen_png(path, app.window().pixel_width(), app.window().pixel_height()))
        run.shot_files.push_back(path);
      want_shot.clear();
    }
    nadrel::UI* ui = nadrel::UI::inst();
    auto* shell = ui ? dynamic_cast<nadrel::Main*>(ui->main.get()) : nullptr;
    if (Clock::now() > deadline) {
      // A step that has already failed keeps its name; otherwise the time limit is named as the
      // cause.
      script.failed = script.failed.empty() ? "the run's time" : script.failed;
      app.request_quit();
      return;
    }
    if (!shell) return;
    if (!in_town) {
      // Login is advanced each frame, and the town is looked at only once login says it is done.
      // The script begins in the frame after both hold.
      in_town =
          login.advance(app.input(), *shell) && testing_support::world_settled(shell->world, "brightwater");
      return;
    }
    // Quits on success and on failure alike; script.failed tells the two apart afterwards.
    if (script.tick()) app.request_quit();
  };
  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  run.code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  // The path is put back before dir is removed at the end of this function.
  engine::set_user_data_dir({});
}

DevServer::Options server_options() {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  return options;
}

TEST(OptionsE2E, RebindResetPasswordTwoStepAndTheme) {
  DevServer server(server_options());
  ASSERT_TRUE(server.start());
  ClientRun run;
  run.shots = std::string(NADREL_BINARY_DIR) + "/options_shots";
  Script s;
  std::function<void(const std::string&)> shot;
  engine::Input* input = nullptr;
  int wait = 0;
  // All pauses share one counter, which works because only one step runs at a time and each pause
  // sets it back to zero. pause(10) is done when asked for the eleventh time.
  const auto pause = [&wait](int frames) {
    return [&wait, frames] { return ++wait > frames ? (wait = 0, true) : false; };
  };
  // A control that is missing gets no click. The script then goes on, and a later step that waits
  // for the click's result runs out of frames and is named.
  const auto click = [&input](const engine::Control* c) {
    if (input && c) testing_support::click_control(*input, c);
  };
  // Copies of the file's sections, taken during the run because the file is gone when play()
  // returns.
  Json keys_after, options_after, chat_after;
  float dock_w = 0, dock_h = 0;
  // Only compared, never followed: the chat it points to may have been freed by then.
  const void* page_before = nullptr;

  s.add("open by the action", [&] {
    nadrel::UI::inst()->action("options");
    // click() does nothing until this is set, so it belongs in the first step.
    input = nadrel::UI::inst()->input();
    return true;
  });
  s.add(
      "the window is up", [&] { return options_window() != nullptr; }, 120);
  s.add("controls", [&] {
    options_window()->show_tab(nadrel::OptionsWindow::CONTROLS);
    return true;
  });
  // Gives the tab some frames to be laid out, as the click needs the button in its final place.
  s.add("settle", pause(10));
  s.add("click Move up", [&] {
    click(options_window()->key_button("up"));
    return true;
  });
  s.add("awaiting a key", [&] {
    engine::Button* b = options_window()->key_button("up");
    return b && b->text() == nadrel::OptionsWindow::WAIT_KEY_TEXT;
  });
  s.add("picture while awaiting", [&] {
    shot("options_controls_waiting.png");
    return true;
  });
  s.add("settle", pause(3));
  s.add("press the key of Move left", [&] {
    const int a = nadrel::Keys::KEY_A;
    // Press and release both go in, so the key is not left held for the steps that follow.
    input->push_event(engine::InputEvent::key(a, 'a', true));
    input->push_event(engine::InputEvent::key(a, 'a', false));
    return true;
  });
  s.add("bound", [&] {
    nadrel::OptionsWindow* w = options_window();
    // An empty _rebind means that no action waits for a key any more; the file is read only then.
    if (!w || !w->_rebind.empty()) return false;
    keys_after = nadrel::SettingsFile::read_section("keys");
    return true;
  });
  s.add("picture of the bindings", [&] {
    shot("options_controls.png");
    return true;
  });

  s.add("general, away from the defaults", [&] {
    // Moved away from the defaults first. Otherwise the comparison with the defaults would pass
    // even if Reset did nothing.
    nadrel::Settings* st = nadrel::Settings::inst();
    st->set_value("ui_scale", 120);
    st->set_value("chat_opacity", 55);
    st->set_value("show_online", true);
    if (auto* dock = dynamic_cast<nadrel::ChatDock*>(nadrel::UI::inst()->chat.get())) {
      // The dock too is given another size, 640 x 320, so that its return to 470 x 240 shows.
      dock->dock_width = 640;
      dock->dock_height = 320;
      dock->place();
    }
    options_window()->show_tab(nadrel::OptionsWindow::GENERAL);
    return true;
  });
  s.add("settle", pause(10));
  s.add("picture of General", [&] {
    shot("options_general.png");
    return true;
  });
  s.add("settle", pause(3));
  s.add("press Reset", [&] {
    click(options_window()->reset_button());
    return true;
  });
  s.add("confirm Reset", [&] {
    nadrel::OptionsWindow* w = options_window();
    std::vector<engine::Button*> all;
    std::function<void(engine::Node*)> find = [&](engine::Node* n) {
      // The confirmation's button has the same text as the one in the window. The whole tree is
      // searched and the window's own button left out, or the click would only press Reset again.
      if (auto* b = dynamic_cast<engine::Button*>(n);
          b && b->text() == "Reset" && b != w->reset_button() && b->is_visible_in_tree())
        all.push_back(b);
      for (auto& c : n->children()) find(c.get());
    };
    find(nadrel::UI::inst()->get_tree()->root());
    // Until the confirmation is up nothing is clicked, and the step is asked again.
    if (all.empty()) return false;
    click(all.front());
    return true;
  });
  s.add("reset done", [&] {
    // The toast marks the end of the reset, so the file and the dock are read only after it.
    if (!toast_shows(nadrel::OptionsWindow::RESET_DONE_TEXT)) return false;
    options_after = nadrel::SettingsFile::read_section("options");
    chat_after = nadrel::SettingsFile::read_section("chat");
    if (auto* dock = dynamic_cast<nadrel::ChatDock*>(nadrel::UI::inst()->chat.get())) {
      dock_w = dock->dock_width;
      dock_h = dock->dock_height;
    }
    return true;
  });
  s.add("sound", [&] {
    options_window()->show_tab(nadrel::OptionsWindow::SOUND);
    return true;
  });
  s.add("settle", pause(10));
  s.add("picture of Sound", [&] {
    shot("options_sound.png");
    return true;
  });

  s.add("account", [&] {
    options_window()->show_tab(nadrel::OptionsWindow::ACCOUNT);
    return true;
  });
  s.add("two-step state loaded", [&] {
    engine::Button* b = options_window()->twofa_button();
    // The button reads this once the account's state is known, so the picture and the later click
    // do not come too early.
    return b && b->text() == "Turn on";
  });
  s.add("picture of Account", [&] {
    shot("options_account.png");
    return true;
  });
  s.add("settle", pause(3));
  s.add("open the password dialog", [&] {
    click(button_in(options_window(), "Change password"));
    return true;
  });
  s.add("fill it in", [&] {
    nadrel::OptionsWindow* w = options_window();
    // Leaves before typing if the dialog is not up yet, so the fields are filled once.
    if (!w->password_dialog()) return false;
    const auto f = w->password_fields();
    // The current password comes first, then the new one twice.
    f[0]->set_text("tester-pass");
    f[1]->set_text(NEW_PASSWORD);
    f[2]->set_text(NEW_PASSWORD);
    return true;
  });
  s.add("settle", pause(10));
  s.add("picture of the dialog", [&] {
    shot("options_password.png");
    return true;
  });
  s.add("settle", pause(3));
  s.add("press Change", [&] {
    // Searched inside the dialog and by its whole text, so the "Change password" button in the
    // window behind is not taken.
    click(button_in(options_window()->password_dialog(), "Change"));
    return true;
  });
  s.add("changed", [&] {
    // The dialog has to be gone as well as the toast shown; the next click goes to the window it
    // covered.
    return options_window()->password_dialog() == nullptr &&
           toast_shows(nadrel::OptionsWindow::PASSWORD_DONE_TEXT);
  });
  s.add("press Turn on", [&] {
    click(options_window()->twofa_button());
    return true;
  });
  s.add("password prompt", [&] {
    nadrel::GameWindow* p = top_window();
    // Until the prompt opens, the options window itself is on top. The title then tells this
    // prompt from the one for the code.
    if (!p || p == options_window() || p->title_label->text() != "TURN ON TWO-STEP LOGIN") return false;
    // The password was changed a few steps ago, so the prompt has to be given the new one.
    p->find_child_of_type<engine::TextField>()->set_text(NEW_PASSWORD);
    click(button_in(p, "OK"));
    return true;
  });
  s.add("code prompt", [&] {
    nadrel::GameWindow* p = top_window();
    if (!p || p == options_window() || p->title_label->text() != "ENTER THE CODE") return false;
    p->find_child_of_type<engine::TextField>()->set_text("123456");
    click(button_in(p, "OK"));
    return true;
  });
  s.add("two-step login on", [&] {
    // The label turning to "Turn off" shows that the window has taken over the new state; the
    // toast shows that the change was reported.
    engine::Button* b = options_window() ? options_window()->twofa_button() : nullptr;
    return b && b->text() == "Turn off" && toast_shows(nadrel::OptionsWindow::TWOFA_ON_TEXT);
  });

  s.add("general again", [&] {
    options_window()->show_tab(nadrel::OptionsWindow::GENERAL);
    // The address of the chat stands for the page: when the page is rebuilt the chat is another
    // object.
    page_before = nadrel::UI::inst()->chat.get();
    return true;
  });
  s.add("settle", pause(10));
  s.add("choose Crimson", [&] {
    // Found by the node's name, which differs from the name the player reads.
    click(dynamic_cast<engine::Button*>(options_window()->find_child("theme_red")));
    return true;
  });
  s.add("window closed, page rebuilt", [&] {
    nadrel::UI* ui = nadrel::UI::inst();
    // The chat may be missing while the page is being rebuilt, so it has to exist and also differ
    // from the old one.
    return !ui->is_open("options") && ui->chat.get() && ui->chat.get() != page_before;
  });
  s.add("settle", pause(30));
  s.add("picture in Crimson", [&] {
    // The change of theme closed the window, so it is opened again to be seen in the new colours.
    nadrel::UI::inst()->action("options");
    return true;
  });
  s.add("settle", pause(20));
  s.add("shot", [&] {
    shot("options_crimson.png");
    return true;
  });
  // The client quits as soon as the last step is done. These frames leave time to save the picture
  // asked for just before.
  s.add("settle", pause(3));

  // Holds the test until the client has quit. The server runs on, so the logins below can still be
  // tried against it.
  play(server, "tester", "tester-pass", s, run, shot);
  EXPECT_EQ(run.code, 0);
  // Fatal, because the values compared below are filled in by steps that may not have run.
  ASSERT_EQ(s.failed, "") << "stuck at: " << s.failed;

  EXPECT_EQ(keys_after.value("up", -1), nadrel::Keys::KEY_A) << keys_after.dump();
  // An unbound action is kept in the file as 0. The fallback of -1 makes a missing entry fail as
  // well.
  EXPECT_EQ(keys_after.value("left", -1), 0) << "Move left lost its key: " << keys_after.dump();
  for (const char* key : {"ui_scale", "chat_opacity", "show_online"}) {
    EXPECT_EQ(options_after.value(key, Json()), nadrel::Settings::DEFAULTS.value(key, Json())) << key;
  }
  EXPECT_EQ(dock_w, nadrel::ChatDock::DEFAULT_W);
  EXPECT_EQ(dock_h, nadrel::ChatDock::DEFAULT_H);
  // The size is checked in the saved file as well as in the dock, so a reset that was shown but
  // not saved would fail.
  EXPECT_EQ(chat_after.value("fwidth", 0.0), 470.0) << chat_after.dump();
  EXPECT_EQ(chat_after.value("fheight", 0.0), 240.0) << chat_after.dump();

  EXPECT_EQ(login_goes(server, "tester", "tester-pass"), "status 200") << "the old password is refused";
  EXPECT_EQ(login_goes(server, "tester", NEW_PASSWORD), "/login/code") << "the next login asks for the code";
  const auto changed = server.wait_received("kind=account&username=tester", 1000ms);
  std::vector<std::string> ops;
  // Each record becomes a text such as "change_password:ok". The two are searched for anywhere in
  // the list, as other account records may stand beside them.
  for (const auto& r : changed) ops.push_back(r.value("op", "") + ":" + r.value("outcome", ""));
  EXPECT_NE(std::find(ops.begin(), ops.end(), "change_password:ok"), ops.end()) << changed.dump();
  EXPECT_NE(std::find(ops.begin(), ops.end(), "2fa_enable:ok"), ops.end()) << changed.dump();
  EXPECT_EQ(changed.dump().find(NEW_PASSWORD), std::string::npos) << "no password in the records";
  for (const char* name : {"options_controls_waiting.png", "options_general.png", "options_sound.png",
                           "options_account.png", "options_password.png", "options_crimson.png"})
    EXPECT_TRUE(std::filesystem::exists(run.shots + "/" + name)) << name;
}

TEST(OptionsE2E, AdminModeOffReconnectsAndTheHostRefusesThePanel) {
  DevServer server(server_options());
  ASSERT_TRUE(server.start());
  ClientRun run;
  run.shots = std::string(NADREL_BINARY_DIR) + "/options_shots";
  Script s;
  std::function<void(const std::string&)> shot;
  int wait = 0;
  const auto pause = [&wait](int frames) {
    return [&wait, frames] { return ++wait > frames ? (wait = 0, true) : false; };
  };
  bool panel_enabled_before = false, panel_disabled_after = false, refused = false;
  std::string row_after;
  size_t joins = 0;

  s.add("open on Admin", [&] {
    nadrel::UI::inst()->action("options");
    return true;
  });
  s.add("admin tab", [&] {
    nadrel::OptionsWindow* w = options_window();
    if (!w) return false;
    w->show_tab(nadrel::OptionsWindow::ADMIN);
    // Noted while admin mode is still on. Without it, a button that was disabled all along would
    // pass for one disabled by the switch.
    panel_enabled_before = w->admin_panel_button() && !w->admin_panel_button()->is_disabled();
    return true;
  });
  s.add("settle", pause(10));
  s.add("picture of Admin", [&] {
    shot("options_admin.png");
    return true;
  });
  s.add("settle", pause(3));
  s.add("turn admin mode off", [&] {
    testing_support::click_control(*nadrel::UI::inst()->input(), options_window()->admin_button());
    return true;
  });
  s.add("off", [&] {
    nadrel::OptionsWindow* w = options_window();
    // The game's own flag and the button's label both have to have changed before the panel's
    // button is looked at.
    if (!w || nadrel::Game::inst()->is_admin || !w->admin_button() || w->admin_button()->text() != "Turn on")
      return false;
    panel_disabled_after = w->admin_panel_button()->is_disabled();
    return toast_shows("Admin mode off — reconnecting…");
  });
  s.add(
      "joined again",
      [&] {
        // The server is asked only in every 30th frame, as each question can hold the client up
        // for 50 ms. With 1800 frames allowed, that makes about 60 questions.
        static int every = 0;
        if (++every % 30) return false;
        joins = server.wait_received("kind=socket&event=join_session&username=admin", 50ms).size();
        // The first join is the one from login; the second shows that the client came back after
        // its socket was closed.
        return joins >= 2;
      },
      1800);
  s.add("the host refuses the panel", [&] {
    // Everything is closed first, so a panel found open afterwards could only come from this
    // action.
    nadrel::UI::inst()->close_all();
    nadrel::UI::inst()->action("admin");
    return true;
  });
  s.add(
      "refused",
      [&] {
        refused = toast_shows("Admin mode is off.");
        // The message alone is not enough: the panel must not have opened beside it.
        return refused && !nadrel::UI::inst()->is_open("admin");
      },
      120);
  s.add("settle", pause(3));

  play(server, "admin", "admin-pass", s, run, shot);
  EXPECT_EQ(run.code, 0);
  ASSERT_EQ(s.failed, "") << "stuck at: " << s.failed;
  EXPECT_TRUE(panel_enabled_before);
  EXPECT_TRUE(panel_disabled_after) << "the panel waits for admin mode";
  EXPECT_GE(joins, 2u);
  EXPECT_TRUE(refused);
  const auto modes = server.wait_received("kind=account&username=admin", 1000ms);
  // Fatal, since back() on an empty list has nothing to return.
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back().value("op", ""), "admin_mode");
  // The fallback is true, so a record without the field fails instead of passing as switched off.
  EXPECT_EQ(modes.back().value("on", true), false);
  EXPECT_TRUE(std::filesystem::exists(run.shots + "/options_admin.png"));
}

}  // namespace
