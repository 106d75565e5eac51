#pragma once
// Main is the shell of the client's one scene: it fills the window, builds the page (the top-bar
// holder, the frame with the menu screen, the world screen and the chat dock, and the footer) and
// the login screen, shows either the login screen or the page, switches between the menu and the
// world on the server's events, shows the ban window, and routes the shell's actions and the keys
// nothing else took (F11, Enter, the bound keys).
//
// The window itself is reached through ShellPlatform, so tests run the shell without one.
//
// Lifetime: one node for the run, made at start-up after the services; UI's `main` handle points
// to it. A theme change frees and rebuilds every child but the long-lived ones (those given to
// keep_alive), so the screen fields change then: read them again rather than keep them. Its
// waits (log-out, exit, requests) belong to it. Main thread only.
#include "client/ui/ui.h"
#include "client/world/hud/zizizoz_scene.h"

#include "engine/core/task.h"
#include "engine/platform/input.h"
#include "engine/platform/json.h"
#include "engine/ui/ui_root.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class BoxContainer;
class Label;
class MarginContainer;
class PanelContainer;
}  // namespace engine

namespace nadrel {

class ChatDock;
class LoginScreen;
class MenuScreen;
class Music;
class PadInput;
class TopBar;
class WindowsHost;
class WorldScreen;

// The window as the shell sees it. Every member may be empty (no window: tests, headless runs).
struct ShellPlatform {
  std::function<void(const std::string&)> set_title;
  std::function<void(int, int)> set_min_size;
  std::function<void(bool)> set_fullscreen;
  std::function<bool()> is_fullscreen;
};

class Main : public engine::UiRoot, public UI::Shell {
 public:
  static constexpr const char* TITLE = "NADREL Online";
  static constexpr int MIN_WIDTH_PX = 1024;
  static constexpr int MIN_HEIGHT_PX = 640;
  static constexpr const char* SWITCH_FAILED_TEXT = "Couldn't switch character. Try again in a moment.";
  static constexpr double EXIT_DELAY_S = 0.2;
  // The login screen's message when the server refused the login on a connect; {} is its reason.
  static constexpr const char* SIGNED_OUT_TEXT = "The server ended your login ({}). Please log in again.";

  explicit Main(ShellPlatform platform = {});
  ~Main() override;

  // --- the screens (replaced at every theme change) ---
  LoginScreen* login = nullptr;
  MenuScreen* menu = nullptr;
  WorldScreen* world = nullptr;
  ChatDock* chat = nullptr;
  TopBar* top = nullptr;
  engine::Control* top_holder = nullptr;
  engine::PanelContainer* frame = nullptr;
  engine::BoxContainer* page = nullptr;
  engine::Label* footer = nullptr;
  // The windows host (made on the first page build, kept for the run).
  WindowsHost* windows = nullptr;
  // The game-pad driver (made once, kept for the run).
  PadInput* pad = nullptr;
  // The background music (made once, kept for the run).
  Music* music = nullptr;
  // The automation driver when NADREL_AUTOTEST is set (kept for the run).
  engine::Node* autotest = nullptr;

  // Unhandled keys of `input` reach the shell until it leaves the tree.
  void install(engine::Input& input);
  engine::Consumed handle_unhandled(const engine::InputEvent& event);
  // The window's drawable size changed (interface pixels).
  void set_screen(engine::Vec2 viewport);

  // The shell's actions (fullscreen, logout, exit, switch-char, unstuck, quests, channels); any
  // other id goes to the windows host.
  void do_action(const std::string& id) override;
  // A key or pad action the shell handles; true when handled.
  bool key_action(const std::string& id);
  // Whether the window shows full screen now (false without a window).
  bool fullscreen_now() const { return _platform.is_fullscreen ? _platform.is_fullscreen() : false; }
  // Rebuilds the page in the newly chosen colour theme.
  void apply_theme();
  // Back to the login screen.
  void show_login();
  // The system's back button on phones: closes the topmost window.
  void back_request();
  // Nodes that outlive theme rebuilds (the windows host, music, pad driver, automation driver).
  void keep_alive(engine::Node* node);

  void open_whisper(const std::string& pid, const std::string& name) override;
  void guild_invite(const std::string& pid) override;
  bool guild_can_invite() const override;
  bool whisper_blocked(const std::string& pid) const override;
  void toggle_whisper_block(const std::string& pid, const std::string& name) override;

  // The story scene while one runs (it frees itself when it has ended), else null.
  ZizizozScene* story_scene() const { return _scene.get(); }

  bool page_shown() const;
  bool world_shown() const;
  bool menu_shown() const;
  // The footer's notice for a year.
  static std::string rights_notice(int year);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  // The automation driver switches character without the confirmation.
  friend class Autotest;
  void _build_page(bool first);
  void _on_logged_in();
  void _fit_top();
  void _on_event(const std::string& name, const engine::Json& data);
  void _on_net_state(const std::string& text);
  void _on_login_refused(const std::string& reason);
  void _show_world();
  void _show_menu();
  void _ban_window(const engine::Json& data);
  engine::Task<void> _rebuild(bool page_was_shown);
  engine::Task<void> _logout();
  engine::Task<void> _exit();
  engine::Task<void> _switch_character();

  ShellPlatform _platform;
  engine::Input* _input = nullptr;
  engine::Input::HandlerId _input_handler = 0;
  std::vector<engine::Weak<engine::Node>> _keep;
  engine::Weak<ZizizozScene> _scene;
  engine::MarginContainer* _margin = nullptr;
  bool _connected = false;
  bool _rebuilding = false;
  bool _fitting_top = false;
  // The connection notice last shown as a toast since the connection was last up: one notice per
  // loss, however many attempts it takes.
  std::string _loss_notice;
};

}  // namespace nadrel
