// The whole client with its own frame loop, on an offscreen window, against the development
// server, through a session as a player lives it: typed logins that the server refuses, the code
// step, log-out, the remembered login of the next start, a theme change while playing, a ban, and
// a server restart that forgot the login. Each run is a script of steps: a step waits for its
// condition, then acts (with synthetic mouse, key and text input, or on the server).
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "client/ui/login_screen.h"
#include "client/ui/style.h"
#include "client/ui/top_bar.h"
#include "client/ui/ui.h"
#include "tests/e2e/devserver_suite.h"
#include "tests/support/temp_dir.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nadrel::Main;

class ClientSessionE2E : public testing_support::DevServerSuite<ClientSessionE2E> {
 protected:
  void SetUp() override {
    DevServerSuite::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::set_user_data_dir(dir.path());
  }
  void TearDown() override { engine::set_user_data_dir({}); }

  // What a step sees and may touch.
  struct Frame {
    engine::App& app;
    engine::SceneTree& tree;
    Main* shell;
    nadrel::LoginScreen* login() const { return shell->login; }
  };
  struct Step {
    std::string name;
    std::function<bool(Frame&)> until;
    std::function<void(Frame&)> then;
  };

  // Runs the real client until every step is done (it then quits) or the time is up; the name of
  // the step that never came is kept in `stuck`.
  int run(std::vector<Step> steps, std::chrono::seconds limit = 90s) {
    std::size_t at = 0;
    stuck.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    nadrel::ClientHooks hooks;
    hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
      if (at >= steps.size()) return;
      if (std::chrono::steady_clock::now() > deadline) {
        stuck = steps[at].name;
        at = steps.size();
        app.request_quit();
        return;
      }
      auto* shell = tree.root()->find_child_of_type<Main>();
      if (!shell || !shell->login) return;  // the boot screen comes first
      Frame f{app, tree, shell};
      if (!steps[at].until(f)) return;
      if (steps[at].then) steps[at].then(f);
      if (++at == steps.size()) app.request_quit();
    };
    std::string server_arg = "--server=" + server->origin();
    std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
    return nadrel::client_main(int(argv.size()), argv.data(), hooks);
  }

  // --- the player's hands ---
  static void click(engine::Input& input, const engine::Control* c) {
    const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
    input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
  }
  static void key(engine::Input& input, int scancode, int keycode, uint16_t mods = engine::MOD_NONE) {
    input.push_event(engine::InputEvent::key(scancode, keycode, true, mods));
    input.push_event(engine::InputEvent::key(scancode, keycode, false, mods));
  }
  // Clicks a field, replaces what it holds with `text` and, when asked, presses Enter.
  static void fill(engine::Input& input, engine::TextField* field, const std::string& text, bool enter) {
    click(input, field);
    key(input, SDL_SCANCODE_A, SDLK_a, engine::MOD_CTRL);
    input.push_event(engine::InputEvent::text_input(text));
    if (enter) key(input, SDL_SCANCODE_RETURN, SDLK_RETURN);
  }
  // The login screen at rest with a message shown (the busy texts are not answers).
  static bool answered(const Frame& f) {
    nadrel::LoginScreen* l = f.login();
    return l->visible() && !l->busy() && l->message->visible();
  }
  // A label with this text is on screen under `n`.
  static bool shows(const engine::Node* n, const std::string& text) {
    if (!n) return false;
    if (auto* l = dynamic_cast<const engine::Label*>(n); l && l->text() == text && l->is_visible_in_tree())
      return true;
    for (const auto& c : n->children())
      if (shows(c.get(), text)) return true;
    return false;
  }
  static engine::Button* find_button(engine::Node* n, const std::string& text) {
    if (!n) return nullptr;
    if (auto* b = dynamic_cast<engine::Button*>(n);
        b && b->text() == text && b->is_visible_in_tree() && !b->is_queued_for_deletion())
      return b;
    for (const auto& c : n->children())
      if (auto* b = find_button(c.get(), text)) return b;
    return nullptr;
  }
  // The records of the server that match a query, now (no waiting: the client loop is running).
  std::size_t server_count(const std::string& query) const {
    auto records = server->wait_received(query, 0ms);
    return records.is_array() ? records.size() : 0;
  }
  // The server's login records of a user with this outcome.
  std::size_t logins(const std::string& user, const std::string& outcome) const {
    auto records = server->wait_received("kind=login&username=" + user, 0ms);
    std::size_t n = 0;
    for (const auto& r : records)
      if (r.value("outcome", "") == outcome) ++n;
    return n;
  }
  // The server saw a join of `user` with `reconnect` true (or without it).
  bool joined(const std::string& user, bool reconnect) const {
    auto records = server->wait_received("kind=socket&event=join_session&username=" + user, 0ms);
    if (!records.is_array()) return false;
    for (const auto& r : records) {
      const auto data = r.value("data", nlohmann::json::object());
      if (data.is_object() && data.value("reconnect", false) == reconnect) return true;
    }
    return false;
  }
  // Every few frames only: asking the server stalls the loop for a moment.
  static bool every(int n) {
    static int count = 0;
    return ++count % n == 0;
  }

  testing_support::TempDir dir;
  std::string stuck;
};

// A wrong password shows the server's text; the code step refuses a wrong code with its text
// and takes the right one; logging out from the top bar's menu ends on the login screen.
TEST_F(ClientSessionE2E, RefusedPasswordCodeStepAndLogOut) {
  std::string bad_password, bad_code, after_logout_message;
  bool code_step = false, back_on_password = false;
  const int code = run({
      {"login screen",
       [](Frame& f) { return f.login()->visible() && f.login()->user_field->is_visible_in_tree(); },
       [](Frame& f) {
         fill(f.app.input(), f.login()->user_field, "tester2fa", false);
         fill(f.app.input(), f.login()->pass_field, "not-the-password", true);
       }},
      {"wrong password answered", answered,
       [&](Frame& f) {
         bad_password = f.login()->message->text();
         fill(f.app.input(), f.login()->pass_field, "tester-pass", true);
       }},
      {"code step", [](Frame& f) { return f.login()->code_step_shown() && !f.login()->busy(); },
       [&](Frame& f) {
         code_step = true;
         fill(f.app.input(), f.login()->code_field, "000000", true);
       }},
      {"wrong code answered", answered,
       [&](Frame& f) {
         bad_code = f.login()->message->text();
         fill(f.app.input(), f.login()->code_field, "123456", true);
       }},
      {"page shown", [](Frame& f) { return f.shell->page_shown(); }, nullptr},
      {"session joined", [&](Frame&) { return every(15) && joined("tester2fa", false); },
       [](Frame& f) { click(f.app.input(), f.shell->top->button("ab-menu")); }},
      {"top bar menu", [](Frame& f) { return f.shell->top->menu_popup() != nullptr && every(5); },
       [](Frame& f) { click(f.app.input(), find_button(f.shell->top->menu_popup(), "Log out")); }},
      {"log-out confirmation",
       [](Frame& f) {
         return !f.shell->top->menu_popup() && shows(nadrel::UI::inst(), "Log out of NADREL Online?") &&
                find_button(nadrel::UI::inst(), "Log out") && every(5);
       },
       [](Frame& f) { click(f.app.input(), find_button(nadrel::UI::inst(), "Log out")); }},
      {"login screen again", [](Frame& f) { return f.login()->visible() && !f.shell->page_shown(); },
       [&](Frame& f) {
         back_on_password = !f.login()->code_step_shown() && f.login()->form->visible();
         after_logout_message = f.login()->message->visible() ? f.login()->message->text() : "";
       }},
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(stuck, "") << "the client never reached: " << stuck;
  EXPECT_EQ(bad_password, "Invalid username or password.");
  EXPECT_TRUE(code_step);
  EXPECT_EQ(bad_code, "That code isn't right. Check the email and try again.");
  EXPECT_TRUE(back_on_password) << "after a log-out the screen asks for the password, not a code";
  EXPECT_EQ(after_logout_message, "");
  EXPECT_EQ(logins("tester2fa", "bad_password"), 1u);
  EXPECT_EQ(logins("tester2fa", "code_bad"), 1u);
  EXPECT_EQ(server_count("kind=http&path=/logout"), 1u);
}

// One player's two starts. The first signs in with "Remember me", changes the theme while
// playing (the page is rebuilt and the server asked for the state again) and is banned. The
// second signs in by itself from the remembered login; then the server restarts, forgets every
// login and refuses the reconnect: the client ends on the login screen with the server's reason.
TEST_F(ClientSessionE2E, RememberedLoginThemeChangeBanAndForgottenLogin) {
  std::string theme_after;
  bool page_rebuilt = false;
  const nadrel::MenuScreen* old_menu = nullptr;
  int code = run({
      {"login screen",
       [](Frame& f) { return f.login()->visible() && f.login()->user_field->is_visible_in_tree(); },
       [](Frame& f) {
         fill(f.app.input(), f.login()->user_field, "tester", false);
         fill(f.app.input(), f.login()->pass_field, "tester-pass", true);
       }},
      {"session joined",
       [&](Frame& f) { return f.shell->page_shown() && every(15) && joined("tester", false); },
       [&](Frame& f) {
         // As the options window does when the player picks a theme.
         old_menu = f.shell->menu;
         nadrel::Settings::inst()->set_value("theme", "green");
         f.shell->apply_theme();
       }},
      {"page rebuilt",
       [&](Frame& f) { return f.shell->menu && f.shell->menu != old_menu && f.shell->menu_shown(); },
       [&](Frame&) {
         page_rebuilt = true;
         theme_after = std::string(nadrel::Style::current_theme());
       }},
      {"rejoined after the rebuild", [&](Frame&) { return every(15) && joined("tester", true); },
       [&](Frame&) {
         ASSERT_TRUE(server
                         ->post_json("/__test/emit",
                                     R"({"event":"banned","data":{"reason":"Testing"},"to":"tester"})")
                         .ok());
       }},
      {"ban window", [](Frame&) { return nadrel::UI::inst() && nadrel::UI::inst()->is_open("banned"); },
       nullptr},
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(stuck, "") << "the first start never reached: " << stuck;
  EXPECT_TRUE(page_rebuilt);
  EXPECT_EQ(theme_after, "green");

  // The look of the second start must come from the saved setting, not from the first run.
  nadrel::Style::apply_theme("default");
  std::string refused_message, user_kept;
  bool retried_after = false;
  std::size_t toasts = 0;
  const std::size_t joins_before = server_count("kind=socket&event=join_session&username=tester");
  code = run({
      {"signed in by itself", [](Frame& f) { return f.shell->page_shown(); },
       [](Frame& f) {
         EXPECT_TRUE(f.login()->user_field->text() == "tester");
         EXPECT_EQ(nadrel::Style::current_theme(), "green") << "the saved theme is the look at start";
       }},
      {"session joined",
       [&](Frame&) {
         return every(15) && server_count("kind=socket&event=join_session&username=tester") > joins_before;
       },
       [&](Frame&) { ASSERT_TRUE(server->restart()); }},
      {"back on the login screen", [](Frame& f) { return !f.shell->page_shown() && answered(f); },
       [&](Frame& f) {
         refused_message = f.login()->message->text();
         user_kept = f.login()->user_field->text();
         toasts = nadrel::UI::inst()->toast_panels().size();
       }},
      {"no more attempts", [&](Frame&) { return every(240); },
       [&](Frame&) { retried_after = server_count("kind=connect_refused") > 1; }},
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(stuck, "") << "the second start never reached: " << stuck;
  EXPECT_NE(refused_message.find("not logged in"), std::string::npos) << refused_message;
  EXPECT_EQ(user_kept, "tester");
  EXPECT_LE(toasts, 1u) << "one notice for the loss";
  EXPECT_FALSE(retried_after) << "the client kept knocking after the refusal";
  nadrel::Style::apply_theme("default");
}

}  // namespace
