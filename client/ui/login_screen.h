#pragma once
// LoginScreen is the first page after start-up: the account name and password, the second step
// with the e-mailed code (and a new code on request), the choice of game server and the links to
// the website. It signs in through Api, hands the account record to Game and emits logged_in.
//
// It also owns the remembered login, "auth.cfg" in the per-user folder, sealed with a pass made
// from a prefix and the device's unique id. The file holds live session cookies, so it is always
// written whole, atomically and readable by the owner only, and cookies the server refused are
// dropped from it as well as from the jar. While a game runs (a theme change builds a new login
// screen over a live session) the screen never touches the cookie jar.
//
// Lifetime: made by the main shell at every build of the page and freed with it; everything is
// built when it enters the tree. Its waits (sign-in, account record) belong to it and stop when
// it dies. Main thread only.
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/config_file.h"
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Button;
class CheckBox;
class DropDown;
class Label;
class LinkButton;
class TextField;
}  // namespace engine

namespace nadrel {

class LoginScreen : public engine::Control {
 public:
  static constexpr const char* FILE_NAME = "auth.cfg";
  static constexpr const char* SECTION = "auth";
  // The pass prefix unless the setting "auth_prefix" holds another.
  static constexpr const char* DEFAULT_PASS_PREFIX = "ndr-pk:";
  static constexpr const char* PREFIX_SETTING = "auth_prefix";
  static constexpr int CODE_LENGTH = 6;
  static constexpr float PANEL_MIN_WIDTH_PX = 420.0f;

  static constexpr const char* NEED_CODE_TEXT = "Enter the 6-digit code from the email.";
  static constexpr const char* NEED_LOGIN_TEXT = "Enter your username and password.";
  static constexpr const char* FAILED_TEXT = "Login failed.";
  static constexpr const char* CODE_SENT_TEXT = "A new code is on its way.";
  static constexpr const char* RESEND_FAILED_TEXT = "Couldn't send a new code.";

  LoginScreen();
  ~LoginScreen() override;

  // The player is signed in and Game holds the account (or at least the user name).
  engine::Signal<> logged_in;

  // --- the remembered login ---
  static std::filesystem::path file_path();
  // Lower-case hex SHA-256 of the prefix and the device's unique id.
  static std::string pass();
  // Empties the saved cookies (user name and server stay); nothing when the file does not open.
  static void forget();
  // The saved server, when the file opens and holds one.
  static std::optional<std::string> remembered_server();

  // A typed server as an origin: blanks and trailing "/" gone, "https://" put in front unless
  // the text already begins with "http://" or "https://". Empty for an empty text.
  static std::string normalize_server(std::string_view typed);
  // The browser; tests replace it. An empty function restores the system's.
  static void set_url_opener(std::function<void(const std::string&)> open);

  // --- what the widgets do (public so that tests drive them as the player would) ---
  void submit();
  void resend_code();
  void set_server(const std::string& typed);
  void choose_server(int index);
  void open_register();
  void open_forgot();

  // Back to the password step for another sign-in (after a log-out, or when the server ended
  // the login): the account name and the server stay, the password and code are emptied, and
  // `text` (if any) is shown in the message line.
  void start_over(const std::string& text = "");

  bool busy() const { return _busy; }
  bool code_step_shown() const;
  // Whether the saved cookies were put to the server by this screen.
  bool checked_saved() const { return _checked_saved; }

  engine::Control* panel = nullptr;
  engine::Control* form = nullptr;
  engine::Control* code_step = nullptr;
  engine::TextField* user_field = nullptr;
  engine::TextField* pass_field = nullptr;
  engine::TextField* code_field = nullptr;
  engine::TextField* address_field = nullptr;
  engine::CheckBox* remember = nullptr;
  engine::Label* message = nullptr;
  engine::Button* main_button = nullptr;
  engine::LinkButton* resend_link = nullptr;
  engine::LinkButton* register_link = nullptr;
  engine::LinkButton* forgot_link = nullptr;
  engine::DropDown* server_list = nullptr;

 protected:
  void _enter_tree() override;

 private:
  static bool _open_file(engine::ConfigFile& cfg);
  static bool _server_given();
  static bool _game_running();
  void _build();
  void _load_saved();
  void _show_server(const std::string& origin);
  void _show_message(const std::string& text, std::optional<engine::Color> color = {});
  void _mark_busy(const std::string& text = "");
  void _clear_busy();
  void _save();
  void _focus(engine::Control* c);
  engine::Task<void> _check_saved();
  engine::Task<void> _run_submit();
  engine::Task<void> _run_resend();
  engine::Task<void> _after_login(std::string name);

  bool _busy = false;
  bool _built = false;
  bool _checked_saved = false;
  bool _showing_server = false;
};

}  // namespace nadrel
