#pragma once
// OptionsWindow is where the player changes the client's settings, rebinds the keyboard and the
// game pad, switches character, changes the password and two-step login and, for accounts that
// may, switches admin mode. Tabs: General, Sound, Controls, Account and, with `can_admin` of Game,
// Admin; the tab shown last is stored as `opt_tab`.
//
// The window only reads and writes keys of Settings, Keys and Pad: the parts of the client that
// use a setting follow `changed`. A few switches also act at once: the name tags go to the server,
// full screen switches the window, blocking party invites tells Party.
//
// Every line is a row (label, dim hint, control on the right). A slider that is not live writes
// its key only when a drag ends (and only when the value changed); a click on its track, a key or
// a wheel step writes at once. A live slider writes on every change.
//
// While a keyboard action waits for its key, the window sees every input event before the
// interface (a hook at the front of the input queue): Escape cancels, Backspace unbinds, reserved
// keys are refused with a toast, repeats pass. A game-pad action waits through Pad's one-shot
// capture; Escape cancels it. Closing the window ends either wait and binds nothing.
//
// Requests go through Api. A request succeeds when it is ok, its reply is a JSON object and that
// object carries no non-empty `error`. A name-tag send that fails puts the key and the switch back
// and says so; a name-tag load that answers after the player toggled a tag is dropped.
//
// The Account tab's dialogs (the password dialog, the two-step prompts) live in
// options_account.cpp. Their prompts go through `prompter`, which tests replace.
//
// Lifetime: a window on UI's stack under the key "options", from setup until closed. Waits that
// outlive it (admin mode, the name-tag send) belong to longer-lived nodes and reach the window
// only through weak handles. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/input.h"
#include "engine/platform/json.h"
#include "engine/ui/text_field.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Button;
class CheckBox;
class DropDown;
class Label;
class Slider;
class TextField;
}  // namespace engine

namespace nadrel {

struct RequestResult;

class OptionsWindow : public GameWindow {
 public:
  static constexpr const char* KEY = "options";
  static constexpr float WIDTH_PX = 640.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr float ROW_GAP_PX = 9.0f;
  static constexpr std::array<std::string_view, 5> TABS = {"General", "Sound", "Controls", "Account",
                                                           "Admin"};
  enum Tab { GENERAL = 0, SOUND = 1, CONTROLS = 2, ACCOUNT = 3, ADMIN = 4 };

  static constexpr const char* RESET_ASK_TEXT =
      "Put the interface size, window opacity, chat panel and minimap zoom back to their defaults?";
  static constexpr const char* RESET_DONE_TEXT = "Interface reset";
  static constexpr const char* RESERVED_TEXT = "That key can't be bound.";
  static constexpr const char* WAIT_KEY_TEXT = "Press a key…";
  static constexpr const char* WAIT_PAD_TEXT = "Press a button…";
  static constexpr const char* TAGS_FAILED_TEXT = "Couldn't save your name tags. Try again in a moment.";
  static constexpr const char* ADMIN_TOAST = "Admin mode {} — reconnecting…";
  static constexpr const char* ADMIN_CLOSE_REASON = "admin mode";
  static constexpr const char* PASSWORD_DONE_TEXT = "✔ Password changed.";
  static constexpr const char* PASSWORD_MISMATCH_TEXT = "The new passwords don't match.";
  static constexpr const char* PASSWORD_FAILED_TEXT = "Couldn't change the password.";
  static constexpr const char* NETWORK_TEXT = "Network error";
  static constexpr const char* ERROR_TEXT = "Error";
  static constexpr const char* WRONG_CODE_TEXT = "Wrong code.";
  static constexpr const char* TWOFA_OFF_TEXT = "Two-step login is off.";
  static constexpr const char* TWOFA_ON_TEXT = "✔ Two-step login is on.";
  static constexpr const char* LOADING_TEXT = "…";

  // A text prompt as the two-step flows ask it; `trim` says whether blanks around the answer go.
  struct PromptText {
    std::string title, message, placeholder;
    engine::Secret secret = engine::Secret::no;
    int max_len = 40;
    bool trim = true;
  };
  using Prompter = std::function<void(const PromptText&, std::function<void(const std::string&)>)>;

  OptionsWindow();
  ~OptionsWindow() override;

  // Builds the window and shows the stored tab (limited to the tabs that exist).
  OptionsWindow* setup();

  // The tabs shown: four, or five with the Admin tab.
  static int tab_count(bool can_admin);
  // The tab to open for a stored `opt_tab`: below 0 or not a number opens 0, past the last tab
  // opens the last one.
  static int start_tab(const engine::Json& stored, bool can_admin);
  // Ok, a JSON object, and no non-empty `error`.
  static bool succeeded(const RequestResult& r);
  // The reply's `error`, else `fallback`.
  static std::string error_text(const RequestResult& r, std::string_view fallback);
  // The chat font entries: (label, value), labelled by the fonts the client ships.
  static std::array<std::pair<std::string, std::string>, 3> chat_fonts();

  // --- row builders (static: they touch only Settings) ---
  // A line: label (14, bright) and hint (11, dim, wrapped) in a column taking the free width, then
  // the control, centred vertically, 12 apart.
  static std::unique_ptr<engine::Control> _row(const std::string& label, const std::string& hint,
                                               std::unique_ptr<engine::Control> control);
  // A switch showing the key as a boolean; toggling writes it, then calls `on_change`.
  static std::unique_ptr<engine::Control> _toggle(const std::string& key, const std::string& label,
                                                  const std::string& hint = "",
                                                  std::function<void(bool)> on_change = {},
                                                  engine::CheckBox** out = nullptr);
  // A slider from `lo` to `hi` with its value label ("94%"), writing the key as described above.
  static std::unique_ptr<engine::Control> _slider(const std::string& key, const std::string& label,
                                                  const std::string& hint, int lo, int hi,
                                                  const std::string& suffix = "%", bool live = true,
                                                  engine::Slider** out = nullptr);

  // The tab callback: stores `opt_tab`, empties the foot and builds the tab.
  void _show(int tab);

  // The keyboard action waiting for a key, the pad action waiting for a button (empty: none).
  std::string _rebind;
  std::string _pad_rebind;
  // The hook ahead of the interface while the window lives.
  engine::Consumed _capture(const engine::InputEvent& e);
  void _wait_key(const std::string& id);
  void _wait_pad(const std::string& id);

  // --- account security (options_account.cpp) ---
  void _change_pw();
  // Loads the two-step state into the Account tab's button.
  void _twofa(engine::Button* button);
  // The text prompts of the two-step flows; UI::prompt over this window unless replaced.
  Prompter prompter;

  // --- what tests and the automation read ---
  engine::Button* reset_button() const { return _reset_button; }
  engine::Button* twofa_button() const { return _twofa_button; }
  engine::Button* admin_button() const { return _admin_button; }
  engine::Button* admin_panel_button() const { return _admin_panel_button; }
  engine::CheckBox* tag_switch(std::string_view key) const;
  // The binding button of a keyboard or pad action on the Controls tab.
  engine::Button* key_button(std::string_view id) const;
  engine::Button* pad_button(std::string_view id) const;
  // The password dialog while it is open, and its parts.
  GameWindow* password_dialog() const;
  std::array<engine::TextField*, 3> password_fields() const;
  engine::Label* password_feedback() const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _general();
  void _sound();
  void _controls();
  void _account();
  void _admin();
  void _theme_row();
  void _reset_ui();
  void _send_tags(const std::string& key, bool now);
  engine::Task<void> _load_tags();
  void _admin_mode();
  void _rebuild(int tab);
  void _end_pad_wait();
  void _prompt(const PromptText& text, std::function<void(const std::string&)> on_ok);
  void _twofa_off();
  void _twofa_on();
  engine::Task<void> _twofa_load(engine::Weak<engine::Button> button);

  engine::Input::HandlerId _hook = 0;
  engine::Input* _hooked = nullptr;
  // Bumped at every toggle of a name tag: a load that started before one is dropped.
  int _tag_edits = 0;
  engine::Button* _reset_button = nullptr;
  engine::Button* _twofa_button = nullptr;
  engine::Button* _admin_button = nullptr;
  engine::Button* _admin_panel_button = nullptr;
  engine::Weak<GameWindow> _pw_dialog;
  std::array<engine::Weak<engine::TextField>, 3> _pw_fields;
  engine::Weak<engine::Label> _pw_feedback;
};

}  // namespace nadrel
