/*
 * Builds the client's page and routes input, server events and menu actions between its screens
 * and the long-lived parts. Input comes in through handle_unhandled() and server events through
 * _on_event(); they end in do_action(), in a window or in a switch between menu and world.
 * Children listed with keep_alive() outlive a theme change. The others are freed by apply_theme()
 * and made again a frame later by _rebuild(), so the page pointers are null in between and their
 * users check them. Game holds its events for that gap. Logging out, a refused login and exiting
 * all shut Game down before anything else on screen changes.
 */
#include "client/main_shell.h"

#include "client/music.h"

#include "client/autotest.h"
#include "client/game.h"
#include "client/keys.h"
#include "client/net/api.h"
#include "client/pad_input.h"
#include "client/party.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/game_window.h"
#include "client/ui/login_screen.h"
#include "client/ui/menu_screen.h"
#include "client/ui/style.h"
#include "client/ui/top_bar.h"
#include "client/ui/ui.h"
#include "client/ui/windows_host.h"
#include "client/world/hud/world_hud.h"
#include "client/world/hud/zizizoz_scene.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#ifndef NADREL_RIGHTS_HOLDER
// A build may define this itself to put another name in the footer's notice.
#define NADREL_RIGHTS_HOLDER "the Nadrel team"
#endif

namespace nadrel {
namespace {

using engine::Json;

// SDL's scancode of the Back key, which is how Android's back button arrives.
constexpr int SCANCODE_AC_BACK = 270;

int current_year() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm_year counts from 1900, so 125 means 2025. The year is local time and is read when the page
  // is built, so a running client keeps it until the next rebuild.
  return parts.tm_year + 1900;
}

// Null counts as hidden, which is what the page pointers are during a theme change.
bool shown(const engine::Control* c) { return c && c->visible(); }

}  // namespace

Main::Main(ShellPlatform platform) : engine::UiRoot("Main"), _platform(std::move(platform)) {}

Main::~Main() {
  // Covers a shell that was given an input but did not leave through _exit_tree(), which sets the
  // handler id to 0 so that it is not removed twice.
  if (_input && _input_handler) _input->remove_handler(_input_handler);
}

std::string Main::rights_notice(int year) {
  return "© " + std::to_string(year) + " " + NADREL_RIGHTS_HOLDER + ". All rights reserved.";
}

void Main::_enter_tree() {
  engine::UiRoot::_enter_tree();
  // _build_page(true) sets _connected, so this block and the first build run once even if the
  // shell enters the tree again.
  if (!_connected) {
    if (_platform.set_title) _platform.set_title(TITLE);
    if (!Settings::is_mobile()) {
      if (_platform.set_min_size) _platform.set_min_size(MIN_WIDTH_PX, MIN_HEIGHT_PX);
      const bool want_full = Settings::inst() && Settings::inst()->get_bool("fullscreen");
      // A run under NADREL_AUTOTEST stays windowed at start, whatever the player's setting says.
      if (want_full && !engine::env_has("NADREL_AUTOTEST") && _platform.set_fullscreen)
        _platform.set_fullscreen(true);
    }
  }
  if (auto* ui = UI::inst()) ui->main = engine::Weak<engine::Node>(this);
  if (auto* party = Party::inst(); party && Settings::inst()) {
    party->blocked_invites = Settings::inst()->get_bool("block_party");
  }
  if (!_connected) _build_page(true);
  if (!music) {
    music = make_child<Music>();
    keep_alive(music);
    music->play("title");
  }
  if (!pad) {
    auto driver = std::make_unique<PadInput>();
    // Set before the driver joins the tree, so it is in place for whatever the driver does on
    // entry.
    driver->main = engine::Weak<Main>(this);
    pad = static_cast<PadInput*>(add_child(std::move(driver)));
    keep_alive(pad);
    // install() may have run before the pad existed. This line serves that order, and install()
    // itself serves the other one.
    if (pad && _input) pad->install(_input);
  }
  if (!autotest && engine::env_has("NADREL_AUTOTEST")) {
    autotest = add_child(std::make_unique<Autotest>());
    keep_alive(autotest);
  }
}

void Main::_exit_tree() {
  // _rebuild() would normally end the hold. If the shell leaves first, the events would wait for
  // Game's own limit of one second. Released here, they reach _on_event() with _rebuilding still
  // set, where only a ban is acted on.
  if (_rebuilding) {
    if (auto* game = Game::inst()) game->release_events();
  }
  // _enter_tree() does not add the handler again, so a shell that returns to the tree needs a new
  // install().
  if (_input && _input_handler) {
    _input->remove_handler(_input_handler);
    _input_handler = 0;
  }
  if (pad) pad->install(nullptr);
  // Autotest was given this pointer by install() and must not keep it once the shell has gone.
  if (_input) Autotest::set_input(nullptr);
  engine::UiRoot::_exit_tree();
}

void Main::install(engine::Input& input) {
  // A second call replaces the first; without this the old handler would stay and deliver events
  // twice.
  if (_input && _input_handler) _input->remove_handler(_input_handler);
  _input = &input;
  if (pad) pad->install(&input);
  Autotest::set_input(&input);
  // The handler holds the shell weakly, so a call after its death consumes nothing.
  _input_handler = input.add_unhandled_handler([w = engine::Weak<Main>(this)](const engine::InputEvent& e) {
    Main* self = w.get();
    return self ? self->handle_unhandled(e) : engine::Consumed::no;
  });
}

void Main::set_screen(engine::Vec2 viewport) {
  if (viewport.x <= 0 || viewport.y <= 0) return;
  set_viewport_size(viewport);
  if (auto* ui = UI::inst()) ui->set_screen(viewport);
}

// A direct child of the shell that must survive apply_theme() has to be passed here; one that is
// not listed is freed with the page.
void Main::keep_alive(engine::Node* node) {
  if (node) _keep.emplace_back(node);
}

// ---- the page ----

void Main::_build_page(bool first) {
  set_theme(Style::theme());

  // The page has no background of its own: the frame loop clears the window to Style::BG, and a
  // full-screen rectangle on top would fill every pixel a second time.
  _margin = make_child<engine::MarginContainer>(20.0f, 10.0f, 20.0f, 4.0f, "PageMargin");
  Style::full(_margin);
  _margin->set_mouse_filter(engine::MouseFilter::ignore);

  page = _margin->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Page");
  page->set_separation(8);

  top_holder = page->make_child<engine::Control>("TopBarHolder");
  top_holder->set_mouse_filter(engine::MouseFilter::ignore);
  top = top_holder->make_child<TopBar>();
  top->action.connect(this, [this](const std::string& id) { do_action(id); });
  // Two things change the fit: the holder's width, which follows the window, and the bar's own
  // minimum size. Both lead to _fit_top().
  top_holder->resized.connect(this, [this] { _fit_top(); });
  top->minimum_size_changed.connect(this, [this] { _fit_top(); });

  frame = page->make_child<engine::PanelContainer>("Frame");
  frame->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  frame->set_clip_contents(engine::ClipContents::yes);
  frame->set_frame_override("panel", Style::box(rgb(0x0b0f1a), Style::ACCENT.with_alpha(0.22f), 10, 1, 0));
  auto* stack = frame->make_child<engine::Control>("FrameStack");
  stack->set_clip_contents(engine::ClipContents::yes);
  stack->set_mouse_filter(engine::MouseFilter::ignore);
  menu = stack->make_child<MenuScreen>();
  Style::full(menu);
  menu->hide();
  world = stack->make_child<WorldScreen>();
  Style::full(world);
  world->hide();
  chat = stack->make_child<ChatDock>();
  // Renewed at each build, because the screens UI knew before a theme change are gone.
  if (auto* ui = UI::inst()) {
    ui->world = engine::Weak<engine::Node>(world);
    ui->chat = engine::Weak<engine::Node>(chat);
  }

  auto notice = Style::label(rights_notice(current_year()), 10, rgb(0x3a3f4d));
  notice->set_align(engine::TextAlign::center);
  footer = static_cast<engine::Label*>(page->add_child(std::move(notice)));

  if (first && !windows) {
    windows = make_child<WindowsHost>();
    keep_alive(windows);
  }

  // A sibling of the page, not part of it, so it can show while _margin is hidden.
  login = make_child<LoginScreen>();
  login->logged_in.connect(this, [this] { _on_logged_in(); });

  _margin->hide();

  // These connections belong to the shell, which outlives its pages. Made again on a rebuild, they
  // would run each handler twice per event.
  if (first && !_connected) {
    _connected = true;
    if (auto* game = Game::inst()) {
      game->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
      game->net_state.connect(this, [this](const std::string& text) { _on_net_state(text); });
      game->login_refused.connect(this, [this](const std::string& reason) { _on_login_refused(reason); });
    }
    if (auto* ui = UI::inst()) {
      ui->_watch_scale();
      ui->ui_scale_changed.connect(this, [this] { _fit_top(); });
    }
  }
  _fit_top();
}

// Doubles as the sign that a player is logged in: _on_logged_in() shows the page and show_login()
// hides it.
bool Main::page_shown() const { return shown(_margin); }
// The world's own flag is not enough, since it says nothing about a hidden page around it.
bool Main::world_shown() const { return page_shown() && shown(world); }
bool Main::menu_shown() const { return page_shown() && shown(menu); }

void Main::_show_world() {
  if (menu) menu->hide();
  if (world) world->show();
}

void Main::_show_menu() {
  if (world) world->hide();
  if (menu) menu->show();
}

void Main::_on_logged_in() {
  // A rebuilt login screen may confirm the saved login over a running game: that game goes on.
  if (page_shown()) return;
  if (login) login->hide();
  if (_margin) _margin->show();
  _show_menu();
  // Reset before the connection starts, so it cannot wipe what the new session's first events put
  // on the menu.
  if (menu) menu->reset();
  if (auto* game = Game::inst()) game->connect_and_start();
  if (music) music->play("title");
}

void Main::show_login() {
  // First, so that Game stops reconnecting before the screens go. After _logout() this is a second
  // shutdown in a row.
  if (auto* game = Game::inst()) game->shutdown();
  if (auto* ui = UI::inst()) ui->close_all();
  if (world) world->hide();
  if (menu) menu->hide();
  if (_margin) _margin->hide();
  // Otherwise the next session's first loss would pass for a repeat and show no toast.
  _loss_notice.clear();
  if (login) {
    // The screen that signed in last may still be on its code step: the next sign-in starts over.
    login->start_over();
    login->show();
  }
}

// Every connection text but "" and "Connecting…" is a toast, once per loss: a loss that takes
// several attempts ("Reconnecting…", a refused attempt, another loss) shows one notice.
void Main::_on_net_state(const std::string& text) {
  if (text.empty()) {
    _loss_notice.clear();
    return;
  }
  if (text == Game::CONNECTING_TEXT) return;
  // Lost, Reconnecting, Lost gives one toast, since the two texts stand for the same loss. The
  // empty text ends the loss, and the next one is announced again.
  const bool repeat = text == _loss_notice ||
                      (text == Game::RECONNECTING_TEXT && _loss_notice == Game::LOST_TEXT) ||
                      (text == Game::LOST_TEXT && _loss_notice == Game::RECONNECTING_TEXT);
  if (repeat) return;
  // Other texts, such as the one about playing on another device, are not remembered and show each
  // time they arrive.
  if (text == Game::LOST_TEXT || text == Game::RECONNECTING_TEXT || text == Game::RESTARTING_TEXT)
    _loss_notice = text;
  if (auto* ui = UI::inst()) ui->toast(text);
}

void Main::_on_login_refused(const std::string& reason) {
  engine::log_info("[main] the server refused the login: " + reason);
  show_login();
  // Must follow show_login(), whose own start_over() carries no text and would clear the reason.
  // The format is checked at run time only: a second placeholder in SIGNED_OUT_TEXT would throw.
  if (login) login->start_over(fmt::format(fmt::runtime(SIGNED_OUT_TEXT), reason));
}

// ---- theme change ----

void Main::apply_theme() {
  // With a rebuild pending, _margin is already null, so a second pass would take the page for
  // hidden and bring up the login screen over a running game.
  if (_rebuilding) return;
  if (auto* s = Settings::inst()) Style::apply_theme(s->get_string("theme"));
  if (auto* ui = UI::inst()) ui->close_all();
  const bool was_shown = page_shown();
  for (const auto& child : children()) {
    engine::Node* n = child.get();
    const bool keep = std::any_of(_keep.begin(), _keep.end(), [n](const auto& w) { return w.get() == n; });
    if (!keep) n->queue_free();
  }
  // Cleared together and at once, so that code running before _rebuild() finds null and not a
  // control about to be freed. A new page pointer must be added to this list.
  login = nullptr;
  menu = nullptr;
  world = nullptr;
  chat = nullptr;
  top = nullptr;
  top_holder = nullptr;
  frame = nullptr;
  page = nullptr;
  footer = nullptr;
  _margin = nullptr;
  _rebuilding = true;
  // What the server says meanwhile waits for the new screens.
  if (auto* game = Game::inst()) game->hold_events();
  engine::spawn(this, _rebuild(was_shown));
}

engine::Task<void> Main::_rebuild(bool page_was_shown) {
  co_await engine::next_frame();
  // Must come before the events are released, because _on_event() drops all but bans while it is
  // set.
  _rebuilding = false;
  _build_page(false);
  if (!page_was_shown) {
    if (login) login->show();
    if (auto* game = Game::inst()) game->release_events();
    co_return;
  }
  if (login) login->hide();
  if (_margin) _margin->show();
  _show_menu();
  // Released after _show_menu(), not before: a held world_enter then switches to the world, which
  // a later _show_menu() would hide again.
  if (auto* game = Game::inst()) game->release_events();
  if (auto* game = Game::inst(); game && !game->session_id.empty()) {
    // The server sends the current state again to the new screens.
    Json join = Json::object();
    join["session_id"] = game->session_id;
    join["reconnect"] = true;
    game->emit("join_session", join);
  }
}

// ---- the top bar ----

// The bar is laid out at the interface scale: scaled by k and fitted to the holder's width / k, and
// the holder keeps a row as tall as the scaled bar.
void Main::_fit_top() {
  // Fitting can change the sizes whose signals call this method; the flag stops that from
  // recursing.
  if (!top || _fitting_top) return;
  _fitting_top = true;
  const float k = UI::inst() ? static_cast<float>(UI::inst()->ui_factor()) : 1.0f;
  top->fit_in_holder(k);
  _fitting_top = false;
}

// ---- server events ----

void Main::_on_event(const std::string& name, const Json& data) {
  // Game holds events during a rebuild, so this is reached when the hold ends early, by its time
  // limit or in _exit_tree(). A ban needs UI alone, while the other events need page controls that
  // are null now.
  if (_rebuilding) {
    if (name == "banned") _ban_window(data);
    return;
  }
  Game* game = Game::inst();
  if (name == "world_enter") {
    if (music) music->play("world");
    _show_world();
    if (top) top->set_playing(Playing::yes, InWorld::yes);
  } else if (name == "world_resume") {
    // A resume for a world that is not active changes nothing, and the current screen stays.
    if (world && world->active()) {
      _show_world();
      if (top) top->set_playing(Playing::yes, InWorld::yes);
    }
  } else if (name == "world_leave") {
    // Updates the bar only. The switch to the menu comes with a later event such as title_menu or
    // game_stopped. Game has already updated its playing flag when this runs.
    if (top) top->set_playing(game && game->playing ? Playing::yes : Playing::no, InWorld::no);
  } else if (name == "game_started") {
    if (top) top->set_playing(Playing::yes, shown(world) ? InWorld::yes : InWorld::no);
  } else if (name == "title_menu" || name == "scroll_display") {
    // scroll_display also needs the menu but leaves the music as it is.
    if (name == "title_menu" && music) music->play("title");
    _show_menu();
  } else if (name == "game_stopped") {
    if (music) music->play("title");
    _show_menu();
    if (top) top->set_playing(Playing::no, InWorld::no);
    if (auto* ui = UI::inst()) ui->close_all();
  } else if (name == "game_saved") {
    if (chat) chat->saved();
  } else if (name == "input_request") {
    // A prompt belongs on the menu unless the world is on screen. The "__world__" prompt is the
    // exception: it leaves the screen alone even while the world is hidden.
    if (!shown(world) && engine::jstr(data, "prompt") != "__world__") _show_menu();
  } else if (name == "banned") {
    _ban_window(data);
  } else if (name == "zizizoz_scene") {
    // A newer scene replaces a running one, which then answers nothing.
    if (ZizizozScene* old = _scene.get()) old->drop();
    auto* scene = make_child<ZizizozScene>();
    _scene = engine::Weak<ZizizozScene>(scene);
    // Without this, a theme change in the middle of a scene would free it.
    keep_alive(scene);
    scene->setup(data.is_object() ? data : Json::object());
  }
}

void Main::_ban_window(const Json& data) {
  UI* ui = UI::inst();
  if (!ui) return;
  ui->close_all();
  auto win = std::make_unique<GameWindow>("Banned", 460.0f);
  win->esc_closes = false;
  win->body->add_child(Style::label("You have been banned.", 16, Style::DANGER));
  const std::string duration = engine::jstr(data, "duration");
  const std::string reason = engine::jstr(data, "reason");
  win->body->add_child(GameWindow::kv("Duration", duration.empty() ? "unknown" : duration));
  win->body->add_child(GameWindow::kv("Reason", reason.empty() ? "No reason given." : reason));
  // Taken before win is moved into open(). The button that uses it is part of that same window.
  GameWindow* w = win.get();
  win->add_foot_button(
      "OK", [w] { w->close(); }, ButtonLook::primary);
  // The logout hangs on the closing and not on the button, so a close through back_request() leads
  // there too. The shell is held weakly because the window belongs to UI.
  win->on_close = [self = engine::Weak<Main>(this)] {
    if (Main* m = self.get()) engine::spawn(m, m->_logout());
  };
  ui->open(std::move(win), "banned");
}

// ---- keys ----

engine::Consumed Main::handle_unhandled(const engine::InputEvent& e) {
  // A running story scene takes its keys before the world does.
  if (ZizizozScene* scene = _scene.get(); scene && !scene->ended() && scene->key(e) == engine::Consumed::yes)
    return engine::Consumed::yes;
  // The world takes its mouse buttons and keys before the shell's own keys.
  if (world && world_shown() && world->_unhandled(e)) return engine::Consumed::yes;
  // From here on only fresh key presses count. A repeat of a held F11 would flip the window in and
  // out of fullscreen.
  if (e.type != engine::InputEventType::key || !e.pressed || e.repeat) return engine::Consumed::no;
  // Tested before the page check below, so it also works on the login screen and with windows
  // open.
  if (e.physical == Keys::KEY_F11) {
    do_action("fullscreen");
    return engine::Consumed::yes;
  }
  if (e.physical == SCANCODE_AC_BACK) {
    back_request();
    return engine::Consumed::yes;
  }
  UI* ui = UI::inst();
  // While the player types or a window is open, letters must not act as shortcuts: an "m" in a
  // chat line would open the map.
  if (!page_shown() || (chat && chat->typing()) || (ui && ui->any_open())) return engine::Consumed::no;
  if (e.physical == Keys::KEY_ENTER || e.physical == Keys::KEY_KP_ENTER) {
    if (chat) chat->focus();
    return engine::Consumed::yes;
  }
  const std::string_view id = Keys::action(e);
  if (!id.empty() && key_action(std::string(id))) return engine::Consumed::yes;
  return engine::Consumed::no;
}

// Returns whether the key is used up, not whether something opened: "guild" and "character" take
// their key even with no game running. "map" is declined in the world and "journal" outside it.
// Action ids differ from window ids here: "character" opens "party" and "journal" opens "quests".
// Ids not handled here, such as "up", return false.
bool Main::key_action(const std::string& id) {
  const Game* game = Game::inst();
  const bool playing = game && game->playing;
  if (id == "chat") {
    if (chat) chat->toggle_hidden();
    return true;
  }
  if (id == "guild") {
    if (playing) do_action("guild");
    return true;
  }
  if (id == "character") {
    if (playing) do_action("party");
    return true;
  }
  if (id == "map") {
    if (world_shown() || !playing) return false;
    do_action("map");
    return true;
  }
  if (id == "journal") {
    if (!world_shown()) return false;
    do_action("quests");
    return true;
  }
  return false;
}

// ---- actions ----

void Main::do_action(const std::string& id) {
  UI* ui = UI::inst();
  if (id == "fullscreen") {
    // With no way to ask the platform, the window counts as not fullscreen, so the action turns
    // fullscreen on.
    const bool now = _platform.is_fullscreen ? _platform.is_fullscreen() : false;
    if (_platform.set_fullscreen) _platform.set_fullscreen(!now);
    if (!Settings::is_mobile()) {
      // Stored for the next start, when _enter_tree() reads it; a mobile client has no such choice
      // to keep.
      if (auto* s = Settings::inst()) s->set_value("fullscreen", !now);
    }
  } else if (id == "logout") {
    if (ui) {
      ui->confirm(
          "Log out of NADREL Online?", [this] { engine::spawn(this, _logout()); }, "Log out", Danger::no, {},
          "LOG OUT", this);
    }
  } else if (id == "exit") {
    if (ui) {
      ui->confirm(
          "Exit NADREL Online? Your character is saved.", [this] { engine::spawn(this, _exit()); }, "Exit",
          Danger::no, {}, "EXIT GAME", this);
    }
  } else if (id == "switch-char") {
    if (ui) {
      ui->confirm(
          "Save and go back to character select?", [this] { engine::spawn(this, _switch_character()); },
          "Switch", Danger::no, {}, "SWITCH CHARACTER", this);
    }
  } else if (id == "unstuck") {
    if (ui) {
      ui->confirm(
          "Return to the centre of town?",
          [] {
            if (auto* game = Game::inst()) game->emit("world_unstuck", Json::object());
          },
          "Unstuck", Danger::no, {}, "UNSTUCK", this);
    }
  } else if (id == "quests" || id == "channels") {
    // Both live in the world's HUD, so outside the world the action does nothing.
    if (!world_shown() || !world->hud) return;
    if (id == "quests") {
      world->hud->toggle_journal();
    } else {
      world->hud->channel_picker();
    }
  } else if (windows) {
    // The remaining ids are passed on as window names, so a new window needs no case in this
    // method.
    windows->open(id);
  }
}

engine::Task<void> Main::_logout() {
  // Shut down before the wait, or Game could reconnect while the request is under way. The
  // request's result is not looked at: the login is forgotten and the login screen shown either
  // way.
  if (auto* game = Game::inst()) game->shutdown();
  if (auto* api = Api::inst()) co_await api->logout();
  LoginScreen::forget();
  show_login();
}

engine::Task<void> Main::_exit() {
  if (auto* game = Game::inst()) game->shutdown();
  engine::SceneTree* tree = get_tree();
  if (!tree) co_return;
  // Tells the nodes that the program is closing; the wait then leaves them EXIT_DELAY_S to finish
  // before the loop stops.
  tree->notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  co_await engine::wait_seconds(EXIT_DELAY_S);
  // Asked for again, because the shell may have left the tree during the wait.
  if (engine::SceneTree* t = get_tree()) t->quit(0);
}

engine::Task<void> Main::_switch_character() {
  Api* api = Api::inst();
  Game* game = Game::inst();
  if (!api || !game) co_return;
  Json body = Json::object();
  body["session_id"] = game->session_id;
  RequestResult r = co_await api->post_json("/api/session/switch-character", std::move(body));
  // The server's own text goes first, even when the request itself succeeded. A failure without
  // one gets the general text. On success nothing is done here, and the screens follow the
  // server's events.
  std::string error = engine::jstr(r.json, "error");
  if (error.empty() && !r.ok) error = SWITCH_FAILED_TEXT;
  if (!error.empty()) {
    if (auto* ui = UI::inst()) ui->toast(error);
  }
}

void Main::back_request() {
  UI* ui = UI::inst();
  if (!ui) return;
  const auto open = ui->open_windows();
  if (open.empty()) return;
  // Closes one window per press, the last in the list. A quick second press during its closing
  // does not close it twice.
  if (GameWindow* top = open.back(); top && !top->is_closing()) top->close();
}

// ---- passed on to the windows host ----

void Main::open_whisper(const std::string& pid, const std::string& name) {
  if (windows) windows->open_whisper(pid, name);
}
void Main::guild_invite(const std::string& pid) {
  if (windows) windows->guild_invite(pid);
}
// Without a windows host the answer is no, just as the calls that open something then do nothing.
bool Main::guild_can_invite() const { return windows && windows->guild_can_invite(); }
bool Main::whisper_blocked(const std::string& pid) const { return windows && windows->whisper_blocked(pid); }
void Main::toggle_whisper_block(const std::string& pid, const std::string& name) {
  if (windows) windows->toggle_whisper_block(pid, name);
}

}  // namespace nadrel
