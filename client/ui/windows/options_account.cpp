// The options window's Account tab: switching character, the password dialog and the two-step
// login's state, switching off (password) and switching on (password, then the e-mailed code).
#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/options_window.h"

#include "engine/core/task.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

namespace nadrel {

using engine::Json;
using engine::Weak;

namespace {

void toast(const std::string& text) {
  if (UI* ui = UI::inst(); ui && !text.empty()) ui->toast(text);
}

std::unique_ptr<engine::Button> row_button(const std::string& text, std::function<void()> cb) {
  auto b = Style::button(text, std::move(cb));
  b->set_custom_minimum_size({150, 32});
  b->set_focus_mode(engine::FocusMode::none);
  return b;
}

}  // namespace

void OptionsWindow::_account() {
  Weak<OptionsWindow> self(this);
  body->add_child(
      _row("Switch character", "Save and go back to character select", row_button("Switch", [self] {
             OptionsWindow* w = self.get();
             if (!w) return;
             w->close();
             if (UI* ui = UI::inst()) ui->action("switch-char");
           })));
  body->add_child(
      _row("Password", "Change the password you log in with", row_button("Change password", [self] {
             if (OptionsWindow* w = self.get()) w->_change_pw();
           })));
  auto b = row_button(LOADING_TEXT, {});
  b->set_name("twofa");
  engine::Button* raw = b.get();
  body->add_child(_row("Two-step login", "A code from your email every time you log in", std::move(b)));
  _twofa(raw);
}

// --- the password dialog ---

GameWindow* OptionsWindow::password_dialog() const { return _pw_dialog.get(); }

std::array<engine::TextField*, 3> OptionsWindow::password_fields() const {
  return {_pw_fields[0].get(), _pw_fields[1].get(), _pw_fields[2].get()};
}

engine::Label* OptionsWindow::password_feedback() const { return _pw_feedback.get(); }

void OptionsWindow::_change_pw() {
  UI* ui = UI::inst();
  if (!ui) return;
  if (GameWindow* open = _pw_dialog.get(); open && !open->is_closing()) return;
  auto win = std::make_unique<GameWindow>("Change Password", 420.0f);
  GameWindow* dlg = win.get();
  dlg->set_name("PasswordDialog");
  _pw_dialog = Weak<GameWindow>(dlg);
  static constexpr std::array<const char*, 3> PLACEHOLDERS = {
      "Current password", "New password (8+ characters)", "Confirm new password"};
  for (size_t i = 0; i < PLACEHOLDERS.size(); ++i) {
    auto* f = dlg->body->make_child<engine::TextField>(fmt::format("pw{}", i));
    f->set_placeholder(PLACEHOLDERS[i]);
    f->set_secret(engine::Secret::yes);
    f->set_max_length(128);
    _pw_fields[i] = Weak<engine::TextField>(f);
  }
  auto fb = Style::label("", 12, Style::DANGER);
  fb->set_wrap(engine::TextWrap::word);
  fb->set_name("feedback");
  _pw_feedback = Weak<engine::Label>(static_cast<engine::Label*>(dlg->body->add_child(std::move(fb))));
  Weak<GameWindow> me(dlg);
  dlg->add_foot_button("Cancel", [me] {
    if (GameWindow* g = me.get()) g->close();
  });
  Weak<OptionsWindow> self(this);
  dlg->add_foot_button(
      "Change",
      [self, me] {
        OptionsWindow* w = self.get();
        GameWindow* g = me.get();
        if (!w || !g || g->is_closing()) return;
        const auto fields = w->password_fields();
        if (!fields[0] || !fields[1] || !fields[2]) return;
        const std::string current = fields[0]->text(), fresh = fields[1]->text(), again = fields[2]->text();
        if (fresh != again) {
          if (engine::Label* l = w->password_feedback()) l->set_text(PASSWORD_MISMATCH_TEXT);
          return;
        }
        auto send = [](Weak<GameWindow> me, Weak<engine::Label> feedback, Json body) -> engine::Task<void> {
          Api* api = Api::inst();
          if (!api) co_return;
          RequestResult r = co_await api->post_json("/api/account/change-password", std::move(body));
          GameWindow* g = me.get();
          if (!g || g->is_closing()) co_return;
          if (succeeded(r)) {
            g->close();
            toast(PASSWORD_DONE_TEXT);
            co_return;
          }
          if (engine::Label* l = feedback.get())
            l->set_text(r.json.is_object() ? error_text(r, PASSWORD_FAILED_TEXT) : std::string(NETWORK_TEXT));
        };
        // The texts go exactly as typed: a password may begin or end with a blank.
        Json body{{"current_password", current}, {"new_password", fresh}, {"confirm_password", again}};
        engine::spawn(g, send(me, w->_pw_feedback, std::move(body)));
      },
      ButtonLook::primary);
  // The dialog belongs to the options window: it goes when the window goes.
  window_closed.connect(dlg, [me] {
    if (GameWindow* g = me.get()) g->close();
  });
  ui->open(std::move(win));
  if (engine::TextField* f = _pw_fields[0].get()) f->grab_focus_deferred();
}

// --- two-step login ---

void OptionsWindow::_prompt(const PromptText& text, std::function<void(const std::string&)> on_ok) {
  if (prompter) {
    prompter(text, std::move(on_ok));
    return;
  }
  if (UI* ui = UI::inst()) {
    ui->prompt(text.title, text.message, std::move(on_ok), text.placeholder, text.secret, text.max_len, "",
               this, text.trim ? Trim::yes : Trim::no);
  }
}

void OptionsWindow::_twofa(engine::Button* button) {
  _twofa_button = button;
  if (!button) return;
  engine::spawn(this, _twofa_load(Weak<engine::Button>(button)));
}

engine::Task<void> OptionsWindow::_twofa_load(Weak<engine::Button> button) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<OptionsWindow> self(this);
  RequestResult r = co_await api->get_json("/api/account/2fa");
  engine::Button* b = button.get();
  OptionsWindow* w = self.get();
  if (!b || !w || w->is_closing() || !r.json.is_object()) co_return;
  const bool enabled = engine::jbool(r.json, "enabled");
  std::string email = engine::jstr(r.json, "email");
  if (email.empty()) email = "your email";
  b->set_text(enabled ? "Turn off" : "Turn on");
  b->set_tooltip_text(fmt::format("Codes go to {}", email));
  b->pressed.connect(w, [self, enabled] {
    if (OptionsWindow* win = self.get()) enabled ? win->_twofa_off() : win->_twofa_on();
  });
}

void OptionsWindow::_twofa_off() {
  Weak<OptionsWindow> self(this);
  PromptText text{
      "TURN OFF TWO-STEP LOGIN", "Confirm with your password.", "Password", engine::Secret::yes, 128, false};
  _prompt(text, [self](const std::string& password) {
    OptionsWindow* w = self.get();
    if (!w) return;
    auto run = [](Weak<OptionsWindow> self, std::string password) -> engine::Task<void> {
      Api* api = Api::inst();
      if (!api) co_return;
      Json payload = Json::object();
      payload["password"] = password;
      RequestResult r = co_await api->post_json("/api/account/2fa/disable", std::move(payload));
      toast(succeeded(r) ? std::string(TWOFA_OFF_TEXT) : error_text(r, ERROR_TEXT));
      if (OptionsWindow* win = self.get()) win->_rebuild(ACCOUNT);
    };
    engine::spawn(w, run(self, password));
  });
}

void OptionsWindow::_twofa_on() {
  Weak<OptionsWindow> self(this);
  PromptText text{"TURN ON TWO-STEP LOGIN",
                  "Confirm with your password — we'll email you a code.",
                  "Password",
                  engine::Secret::yes,
                  128,
                  false};
  _prompt(text, [self](const std::string& password) {
    OptionsWindow* w = self.get();
    if (!w) return;
    auto run = [](Weak<OptionsWindow> self, std::string password) -> engine::Task<void> {
      Api* api = Api::inst();
      if (!api) co_return;
      Json payload = Json::object();
      payload["password"] = password;
      RequestResult r = co_await api->post_json("/api/account/2fa/start", std::move(payload));
      if (!succeeded(r)) {
        toast(error_text(r, ERROR_TEXT));
        co_return;
      }
      OptionsWindow* win = self.get();
      if (!win || win->is_closing()) co_return;
      std::string email = engine::jstr(r.json, "email");
      if (email.empty()) email = "your email";
      PromptText code_text{"ENTER THE CODE",
                           fmt::format("We sent a 6-digit code to {}.", email),
                           "123456",
                           engine::Secret::no,
                           6,
                           true};
      win->_prompt(code_text, [self](const std::string& code) {
        OptionsWindow* w2 = self.get();
        if (!w2) return;
        auto enable = [](Weak<OptionsWindow> self, std::string code) -> engine::Task<void> {
          Api* a = Api::inst();
          if (!a) co_return;
          Json payload = Json::object();
          payload["code"] = code;
          RequestResult e = co_await a->post_json("/api/account/2fa/enable", std::move(payload));
          toast(succeeded(e) ? std::string(TWOFA_ON_TEXT) : error_text(e, WRONG_CODE_TEXT));
          if (OptionsWindow* w3 = self.get()) w3->_rebuild(ACCOUNT);
        };
        engine::spawn(w2, enable(self, code));
      });
    };
    engine::spawn(w, run(self, password));
  });
}

}  // namespace nadrel
