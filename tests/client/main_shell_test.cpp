/*
 * Runs the whole shell headless: scripted HTTP replies and fake sockets stand in for the server,
 * and platform callbacks write title, size and full-screen state into the fixture's fields. SetUp
 * builds Main and leaves it on the login screen; log_in then takes it to the page with a session,
 * which the tests of menu, world and top bar need first. From there a test emits a server event,
 * sends a key or clicks, steps some frames and looks at the shell, the open windows, the toasts
 * and the recorded requests. State carries on from step to step within a test, so their order
 * matters.
 */
#include "client/main_shell.h"
#include "client/ui/top_bar.h"
#include "client/ui/windows_host.h"
#include "engine/ui/button.h"

#include "client/keys.h"
#include "client/ui/chat_dock.h"
#include "client/ui/game_window.h"
#include "client/ui/menu_screen.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "tests/client/login_fixture.h"

#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"

namespace nadrel::testing_login {
namespace {

using State = engine::WebSocketPeer::State;

// Every label, rich-text label and button text under a node.
void collect_texts(const engine::Node* n, std::vector<std::string>& out) {
  if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
  if (auto* r = dynamic_cast<const engine::RichTextLabel*>(n)) out.push_back(r->get_parsed_text());
  if (auto* b = dynamic_cast<const engine::Button*>(n)) out.push_back(b->text());
  for (const auto& c : n->children()) collect_texts(c.get(), out);
}

// Searches depth first and returns the first button with exactly this text, or null. A button
// already queued for deletion is passed over, so one that is about to go is not clicked in place
// of a newer one with the same label.
engine::Button* find_button(engine::Node* n, const std::string& text) {
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && !n->is_queued_for_deletion())
    return b;
  for (const auto& c : n->children()) {
    if (auto* b = find_button(c.get(), text)) return b;
  }
  return nullptr;
}

class MainShellTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // Replies are chosen by the end of the URL, and other requests that get here are answered with
    // 404. switch_reply is read when the request arrives, so a test can change it between two
    // calls.
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      if (r.url.ends_with("/api/session/new"))
        return json_reply(200, {{"session_id", "s1"}, {"resumed", false}});
      if (r.url.ends_with("/api/session/switch-character")) return switch_reply;
      return http_reply(404);
    };
    ShellPlatform p;
    p.set_title = [this](const std::string& t) { title = t; };
    p.set_min_size = [this](int w, int h) { min_size = {w, h}; };
    p.set_fullscreen = [this](bool on) { full = on; };
    p.is_fullscreen = [this] { return full; };
    shell = root()->make_child<Main>(std::move(p));
    engine::UiRoot::install(input);
    ui->install(input);
    shell->install(input);
    shell->set_screen({1280, 800});
    frames();
  }

  // Signs in with the password and brings the socket up.
  void log_in() {
    shell->login->user_field->set_text("tester");
    shell->login->pass_field->set_text("pw");
    click(shell->login->main_button);
    frames();
    // An ASSERT in a helper returns from the helper only; the calling test runs on, so a failed
    // sign-in can show up again in its later checks.
    ASSERT_TRUE(shell->page_shown());
    auto* line = sockets.last();
    ASSERT_TRUE(line);
    testing_support::socket_io_open(*line);
    frames(10);
    ASSERT_EQ(game->session_id, "s1");
  }
  std::vector<Json> sent(const std::string& name) { return testing_support::sent_events(sockets, name); }
  // Emits straight on the game's signal, without the socket's framing, and steps one frame before
  // the caller looks at the result.
  void event(const std::string& name, const Json& data = Json::object()) {
    game->server_event.emit(name, data);
    frames(1);
  }
  // Hands the key to the shell as one nobody else wanted, with key code 0 and no text, so neither
  // a focused field nor the windows get a say first. type_key goes through the input queue
  // instead, where a field can take it.
  engine::Consumed key(int scancode) {
    engine::Consumed result = shell->handle_unhandled(engine::InputEvent::key(scancode, 0, true));
    frames(1);
    return result;
  }
  // A press and release of the left mouse button at the middle of a control, through the input
  // queue as the window's events come.
  void click(const engine::Control* c) {
    // The middle is half the size in the control's own space, carried over to root coordinates for
    // the mouse events. The motion comes first so that the pointer is already over the control
    // when the button goes down.
    const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
    input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
    input.dispatch_pending();
    frames();
  }
  // Clicks a button of the confirmation or window on top.
  void press(const std::string& text) {
    engine::Button* b = find_button(ui, text);
    ASSERT_TRUE(b) << text;
    click(b);
  }
  // A key typed as the keyboard sends it: its press, the text it makes, its release.
  void type_key(int scancode, int keycode, const std::string& text) {
    input.push_event(engine::InputEvent::key(scancode, keycode, true));
    input.push_event(engine::InputEvent::text_input(text));
    input.push_event(engine::InputEvent::key(scancode, keycode, false));
    input.dispatch_pending();
    frames(1);
  }
  bool ui_shows(const std::string& text) {
    std::vector<std::string> texts;
    collect_texts(ui, texts);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  engine::Input input;
  Main* shell = nullptr;
  std::string title;
  std::pair<int, int> min_size{0, 0};
  bool full = false;
  engine::HttpResponse switch_reply = json_reply(200, {{"ok", true}});
};

TEST_F(MainShellTest, StartsOnTheLoginScreenWithTheWindowSetUp) {
  EXPECT_EQ(title, "NADREL Online");
  // Compared with the stored setting, not with a fixed value, because the shell applies whatever
  // is stored when it starts.
  EXPECT_EQ(full, Settings::inst()->get_bool("fullscreen"));
  EXPECT_EQ(min_size, std::make_pair(1024, 640));
  EXPECT_EQ(UI::inst()->main.get(), shell);
  EXPECT_FALSE(shell->page_shown());
  EXPECT_TRUE(shell->login->visible());
  EXPECT_FALSE(shell->menu->visible());
  EXPECT_FALSE(shell->world->visible());
  EXPECT_EQ(UI::inst()->world.get(), shell->world);
  EXPECT_EQ(UI::inst()->chat.get(), shell->chat);
  EXPECT_NE(shell->footer->text().find("All rights reserved."), std::string::npos);
}

TEST_F(MainShellTest, LoginShowsThePageWithTheMenuAndStartsTheGame) {
  log_in();
  EXPECT_FALSE(shell->login->visible());
  EXPECT_TRUE(shell->menu_shown());
  EXPECT_EQ(shell->menu->resets(), 1);
  EXPECT_TRUE(game->wants_connection());
  // A second logged_in while the page is up changes nothing.
  shell->login->logged_in.emit();
  EXPECT_EQ(shell->menu->resets(), 1);
}

TEST_F(MainShellTest, ServerEventsSwitchMenuAndWorld) {
  log_in();
  event("world_enter");
  EXPECT_TRUE(shell->world_shown());
  EXPECT_FALSE(shell->menu->visible());
  event("title_menu");
  EXPECT_TRUE(shell->menu_shown());
  EXPECT_FALSE(shell->world->visible());
  event("world_resume");  // the world screen is not active: stays on the menu
  EXPECT_TRUE(shell->menu_shown());
  event("world_enter");
  event("scroll_display");
  EXPECT_TRUE(shell->menu_shown());
  event("world_enter");
  event("game_stopped");
  EXPECT_TRUE(shell->menu_shown());

  // Hidden by hand so that the prompt's effect can be seen: "__world__" leaves the menu hidden,
  // while a question for the player brings it back.
  shell->menu->hide();
  event("input_request", {{"prompt", "__world__"}});
  EXPECT_FALSE(shell->menu->visible());
  event("input_request", {{"prompt", "Choose your hero"}});
  EXPECT_TRUE(shell->menu->visible());

  event("game_saved");
  EXPECT_NE(shell->chat->activity_log()->get_parsed_text().find("💾 Game saved"), std::string::npos);
}

TEST_F(MainShellTest, TopBarFollowsThePlayStateAndRunsShellActions) {
  log_in();
  ASSERT_NE(shell->top, nullptr);
  ASSERT_EQ(shell->top->get_parent(), shell->top_holder);
  auto enabled = [&](std::string_view id) {
    engine::Button* b = shell->top->button(id);
    return b && !b->is_disabled();
  };
  struct Step {
    const char* event;
    bool map;     // needs a game
    bool quests;  // needs the world
  };
  // The steps run on one shell and build on each other: game_started enables just the map,
  // world_enter adds the quests, and world_leave takes both away. The second world_enter turns
  // both on again, so that game_stopped has something to switch off.
  const Step steps[] = {
      {"game_started", true, false}, {"world_enter", true, true},    {"world_leave", false, false},
      {"world_enter", true, true},   {"game_stopped", false, false},
  };
  for (const Step& st : steps) {
    event(st.event);
    EXPECT_EQ(enabled("map"), st.map) << st.event;
    EXPECT_EQ(enabled("quests"), st.quests) << st.event;
  }
  // The holder keeps a row as tall as the bar.
  EXPECT_GT(shell->top_holder->get_minimum_size().y, 0.0f);
  // The bar's buttons reach the shell: the Menu button opens its pop-up, whose "Log out" asks.
  engine::Button* menu_button = shell->top->button("ab-menu");
  ASSERT_TRUE(menu_button);
  click(menu_button);
  ASSERT_TRUE(shell->top->menu_popup());
  engine::Button* logout = find_button(shell->top->menu_popup(), "Log out");
  ASSERT_TRUE(logout);
  click(logout);
  EXPECT_TRUE(ui_shows("Log out of NADREL Online?"));
}

TEST_F(MainShellTest, BanWindowCannotBeEscapedAndLogsOutWhenClosed) {
  log_in();
  // The event names only a reason; "unknown" is what the window puts for a detail the event leaves
  // out.
  event("banned", {{"reason", "Cheating"}});
  GameWindow* win = ui->get_window_by_key("banned");
  ASSERT_TRUE(win);
  EXPECT_FALSE(win->esc_closes);
  EXPECT_TRUE(ui_shows("You have been banned."));
  EXPECT_TRUE(ui_shows("unknown"));
  EXPECT_TRUE(ui_shows("Cheating"));
  ui->handle_unhandled(engine::InputEvent::key(Keys::KEY_ESCAPE, 0, true));
  frames();
  EXPECT_TRUE(ui->is_open("banned"));

  press("OK");
  EXPECT_FALSE(ui->is_open("banned"));
  EXPECT_EQ(calls("/logout"), 1u);
  EXPECT_FALSE(game->wants_connection());
  EXPECT_FALSE(shell->page_shown());
  EXPECT_TRUE(shell->login->visible());
  auto cfg = read_login();
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->get_value("auth", "cookies"), Json::object());
}

TEST_F(MainShellTest, LogOutAsksFirstThenReturnsToTheLoginScreen) {
  log_in();
  shell->do_action("logout");
  EXPECT_TRUE(ui_shows("Log out of NADREL Online?"));
  EXPECT_TRUE(ui_shows("LOG OUT"));
  EXPECT_EQ(calls("/logout"), 0u);
  press("Log out");
  EXPECT_EQ(calls("/logout"), 1u);
  EXPECT_TRUE(shell->login->visible());
  EXPECT_FALSE(shell->page_shown());
}

TEST_F(MainShellTest, ExitSendsTheCloseRequestAndQuitsAMomentLater) {
  log_in();
  shell->do_action("exit");
  EXPECT_TRUE(ui_shows("Exit NADREL Online? Your character is saved."));
  press("Exit");
  // The connection is given up at once, but the quit comes later: right after the press it is not
  // requested yet, and within 20 more frames it is.
  EXPECT_FALSE(game->wants_connection());
  EXPECT_FALSE(tree->quit_requested());
  frames(20);
  EXPECT_TRUE(tree->quit_requested());
  EXPECT_EQ(tree->exit_code(), 0);
}

TEST_F(MainShellTest, SwitchCharacterPostsTheSessionAndToastsFailures) {
  log_in();
  struct Case {
    engine::HttpResponse reply;
    std::string toast;
  };
  // The server's own error text is shown if there is one. A 500 with an empty object and a request
  // that never connected have none, so both end in the general text.
  const std::vector<Case> cases = {
      {json_reply(409, {{"error", "You are in a fight."}}), "You are in a fight."},
      {json_reply(500, Json::object()), Main::SWITCH_FAILED_TEXT},
      {http_failure(engine::HttpFailure::connect), Main::SWITCH_FAILED_TEXT},
  };
  for (const Case& c : cases) {
    switch_reply = c.reply;
    shell->do_action("switch-char");
    EXPECT_TRUE(ui_shows("SWITCH CHARACTER"));
    press("Switch");
    EXPECT_TRUE(ui_shows(c.toast)) << c.toast;
  }
  // Three confirmations make three posts: a failure is not retried on its own and does not block
  // the next try.
  auto posts = http.calls_to("/api/session/switch-character");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(engine::json_parse(posts[0]->request.body).value_or(Json()), (Json{{"session_id", "s1"}}));
}

TEST_F(MainShellTest, UnstuckSendsTheSocketEventAfterTheConfirmation) {
  log_in();
  shell->do_action("unstuck");
  EXPECT_TRUE(sent("world_unstuck").empty());
  press("Unstuck");
  ASSERT_EQ(sent("world_unstuck").size(), 1u);
  EXPECT_EQ(sent("world_unstuck")[0], Json::object());
}

TEST_F(MainShellTest, F11ToggleFullScreenEverywhereAndStoresIt) {
  // The start value is read, not assumed, and the two presses cancel out, so the stored setting
  // ends as it began.
  const bool at_start = full;
  EXPECT_EQ(key(Keys::KEY_F11), engine::Consumed::yes);  // on the login screen
  EXPECT_EQ(full, !at_start);
  EXPECT_EQ(Settings::inst()->get_bool("fullscreen"), !at_start);
  log_in();
  shell->chat->set_enabled(true);
  shell->chat->focus();  // typing in the chat
  ASSERT_TRUE(shell->chat->typing());
  EXPECT_EQ(key(Keys::KEY_F11), engine::Consumed::yes);
  EXPECT_EQ(full, at_start);
  EXPECT_EQ(Settings::inst()->get_bool("fullscreen"), at_start);
}

// "zizizoz_scene" makes the story scene as the shell's child; a newer one replaces it without an
// answer; the scene takes its keys ahead of the world and frees itself after answering "ok".
TEST_F(MainShellTest, TheStorySceneComesAndGoesOnItsEvent) {
  std::vector<std::string> answers;
  // base is a copy of the responder from SetUp. The lambda replaces that member, so calling
  // responder from inside it would call itself without end; the copy keeps the session reply that
  // log_in needs.
  responder = [this, &answers, base = responder](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
    if (r.url.ends_with("/api/session/input")) {
      answers.push_back(engine::jstr(engine::json_parse(r.body).value_or(Json()), "choice"));
      return json_reply(200, Json::object());
    }
    return base(r);
  };
  log_in();
  event("world_enter");
  // The data is a plain string here, not an object with a name, and the speaker falls back to
  // "Zizizoz".
  event("zizizoz_scene", Json("no dictionary"));
  ZizizozScene* first = shell->story_scene();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_parent(), shell);
  EXPECT_EQ(first->speaker(), "Zizizoz");
  // The weak handle reads null once the scene is freed, whereas first would be left dangling after
  // the next event.
  engine::Weak<ZizizozScene> was(first);
  event("zizizoz_scene", {{"name", "Vel"}});
  frames(2);
  EXPECT_FALSE(was.get());
  ZizizozScene* second = shell->story_scene();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->speaker(), "Vel");
  EXPECT_EQ(shell->handle_unhandled(engine::InputEvent::key(SDL_SCANCODE_E, SDLK_e, true)), engine::Consumed::yes);
  EXPECT_EQ(shell->handle_unhandled(engine::InputEvent::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true)),
            engine::Consumed::yes);
  frames(40);
  EXPECT_FALSE(shell->story_scene());
  EXPECT_EQ(answers, std::vector<std::string>{"ok"}) << "only the scene that ended answered";
}

TEST_F(MainShellTest, EnterAndBoundKeysOnlyWithThePageAndNoWindow) {
  EXPECT_EQ(key(Keys::KEY_ENTER), engine::Consumed::no);  // page hidden
  log_in();
  EXPECT_EQ(key(Keys::KEY_ENTER), engine::Consumed::yes);
  EXPECT_TRUE(shell->chat->input()->visible());
  // Gives up the chat's focus, so the refusals below are due to the open window and not to the
  // chat being typed in.
  shell->chat->input()->release_focus();

  ui->open(std::make_unique<GameWindow>("Any", 300.0f), "any");
  frames();
  EXPECT_EQ(key(Keys::KEY_ENTER), engine::Consumed::no);
  EXPECT_EQ(key(Keys::key("chat")), engine::Consumed::no);
  ui->close_all();
  frames();
  const bool folded = shell->chat->hidden_dock;
  EXPECT_EQ(key(Keys::key("chat")), engine::Consumed::yes);
  EXPECT_NE(shell->chat->hidden_dock, folded);
}

TEST_F(MainShellTest, KeyActionTable) {
  log_in();
  // Set directly because this test sends no game_started; the last part clears it to see what the
  // keys do without a game.
  game->playing = true;
  struct Case {
    const char* id;
    bool in_world;
    bool handled;
    const char* window;  // the window key that opens, "" for none
    const char* hud;     // the HUD call made, "" for none
  };
  // The screen decides who gets a key: "map" opens a window on the menu but is left unhandled in
  // the world, while "journal" is the reverse and goes to the HUD. "character" opens the window
  // keyed "party", and "sprint" is not taken by the shell.
  for (const Case& c : std::vector<Case>{
           {"map", false, true, "map", ""},
           {"map", true, false, "", ""},
           {"journal", true, true, "", "hud.toggle_journal"},
           {"journal", false, false, "", ""},
           {"guild", false, true, "guild", ""},
           {"character", true, true, "party", ""},
           {"sprint", true, false, "", ""},
       }) {
    if (c.in_world) {
      event("world_enter");
    } else {
      event("title_menu");
    }
    // Windows and log are cleared between rows, so that a window or HUD call found afterwards
    // belongs to this row alone.
    ui->close_all();
    frames(2);
    StandInLog::clear();
    EXPECT_EQ(shell->key_action(c.id), c.handled) << c.id;
    frames(2);
    const auto open = ui->open_windows();
    if (*c.window) {
      EXPECT_TRUE(ui->is_open(c.window)) << c.id;
      EXPECT_EQ(open.size(), 1u) << c.id;
    } else {
      EXPECT_TRUE(open.empty()) << c.id;
    }
    EXPECT_EQ(StandInLog::with_prefix("hud.toggle_journal").size(), *c.hud ? 1u : 0u) << c.id;
  }
  ui->close_all();
  frames(2);
  game->playing = false;
  EXPECT_TRUE(shell->key_action("guild"));  // taken, but nothing opens
  EXPECT_FALSE(shell->key_action("map"));
  frames(2);
  EXPECT_TRUE(ui->open_windows().empty());
}

TEST_F(MainShellTest, ThemeChangeWhilePlayingKeepsThePageAndRejoins) {
  save_login("tester", "http://play.test", {{"sess", "tok"}});
  log_in();
  Settings::inst()->set_value("theme", "default");
  // Kept only to compare addresses; after the rebuild it must not be read through.
  MenuScreen* old_menu = shell->menu;
  // The count taken before the rebuild must not grow: the shell rejoins s1 over the socket with
  // reconnect set, so the running game goes on instead of a new session starting.
  const std::size_t sessions = calls("/api/session/new");
  shell->apply_theme();
  frames();
  ASSERT_TRUE(shell->menu);
  EXPECT_NE(shell->menu, old_menu);
  EXPECT_TRUE(shell->page_shown());
  EXPECT_TRUE(shell->menu_shown());
  EXPECT_FALSE(shell->login->visible());
  // Signing in resets the menu once, but the rebuilt one is at 0: it is shown without the reset
  // that a fresh login brings.
  EXPECT_EQ(shell->menu->resets(), 0);
  EXPECT_EQ(calls("/api/session/new"), sessions);
  auto joins = sent("join_session");
  ASSERT_FALSE(joins.empty());
  EXPECT_EQ(joins.back(), (Json{{"session_id", "s1"}, {"reconnect", true}}));
  EXPECT_EQ(UI::inst()->world.get(), shell->world);
}

TEST_F(MainShellTest, TheWindowsHostTakesActionsAndForwardsAndOutlivesThemeChanges) {
  log_in();
  WindowsHost* host = shell->windows;
  ASSERT_TRUE(host);
  // guild_can_invite answers from this state on the host, so the same call after the rebuild shows
  // whether the data was kept.
  host->guild_state = {{"guild", {{"name", "W"}}}, {"me", {{"perms", {"invite"}}}}};
  EXPECT_TRUE(shell->guild_can_invite());
  shell->do_action("friends");
  frames(2);
  EXPECT_TRUE(ui->is_open("friends"));
  shell->do_action("no-such-window");
  frames(2);
  std::vector<std::string> texts;
  for (engine::Control* p : ui->toast_panels()) collect_texts(p, texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Not available yet."), texts.end());
  shell->apply_theme();
  frames();
  EXPECT_EQ(shell->windows, host) << "made once, kept through the rebuild";
  EXPECT_EQ(host->get_parent(), shell);
  EXPECT_TRUE(shell->guild_can_invite()) << "the guild state survives";
  EXPECT_FALSE(ui->is_open("friends")) << "the rebuild closed every window";
}

TEST_F(MainShellTest, ThemeChangeOnTheLoginScreenStaysThere) {
  shell->apply_theme();
  frames();
  ASSERT_TRUE(shell->login);
  EXPECT_TRUE(shell->login->visible());
  EXPECT_FALSE(shell->page_shown());
}

TEST_F(MainShellTest, BackRequestClosesTheTopWindow) {
  shell->back_request();  // nothing open: nothing happens
  ui->open(std::make_unique<GameWindow>("First", 300.0f), "a");
  ui->open(std::make_unique<GameWindow>("Second", 300.0f), "b");
  frames();
  shell->back_request();
  frames();
  EXPECT_TRUE(ui->is_open("a"));
  EXPECT_FALSE(ui->is_open("b"));
}

TEST_F(MainShellTest, ConnectionTextsBecomeToasts) {
  // Connecting, and the empty text that ends a loss, make no toast; the loss itself does, even
  // with nobody signed in.
  game->net_state.emit(Game::CONNECTING_TEXT);
  game->net_state.emit("");
  EXPECT_TRUE(ui->toast_panels().empty());
  game->net_state.emit(Game::LOST_TEXT);
  EXPECT_TRUE(ui_shows(Game::LOST_TEXT));
}

// A loss that takes many attempts shows one notice; once the connection is back, the next loss
// shows its own.
TEST_F(MainShellTest, OneNoticePerLoss) {
  // Five texts about one loss add up to one toast. Restarting is a notice of its own, but again
  // shown once for two emits, which makes 2. The empty text marks the connection as back, so the
  // next loss counts afresh.
  for (const char* text :
       {Game::LOST_TEXT, Game::RECONNECTING_TEXT, Game::LOST_TEXT, Game::RECONNECTING_TEXT, Game::LOST_TEXT})
    game->net_state.emit(text);
  EXPECT_EQ(ui->toast_panels().size(), 1u);
  game->net_state.emit(Game::RESTARTING_TEXT);
  game->net_state.emit(Game::RESTARTING_TEXT);
  EXPECT_EQ(ui->toast_panels().size(), 2u);
  game->net_state.emit("");
  frames(400);  // the notices have gone
  ASSERT_TRUE(ui->toast_panels().empty());
  game->net_state.emit(Game::LOST_TEXT);
  EXPECT_EQ(ui->toast_panels().size(), 1u);
}

// The server restarted and forgot the login: its refusal of the reconnect ends on the login
// screen with its reason, the name and the server kept, after one notice for the loss.
TEST_F(MainShellTest, RefusedReconnectReturnsToTheLoginScreen) {
  log_in();
  // Closing the fake line is the loss itself. The loop then waits for the second line without
  // knowing the delay, and gives up after 400 frames so that a missing attempt fails the test
  // instead of hanging it.
  sockets.last()->state = State::closed;
  frames(1);
  for (int i = 0; i < 400 && sockets.lines.size() < 2; ++i) frames(1);
  ASSERT_EQ(sockets.lines.size(), 2u) << "no reconnect attempt";
  auto* line = sockets.last();
  testing_support::engine_io_open(*line, "e2");
  // The first 4 is an Engine.IO message and the second a Socket.IO connect error, so the server
  // refuses the connection, with the reason in message.
  line->push_text(R"(44{"message":"not logged in"})");
  frames(1);
  line->state = State::closed;
  frames();

  EXPECT_FALSE(shell->page_shown());
  ASSERT_TRUE(shell->login->visible());
  EXPECT_TRUE(shell->login->message->visible());
  EXPECT_NE(shell->login->message->text().find("not logged in"), std::string::npos)
      << shell->login->message->text();
  EXPECT_EQ(shell->login->user_field->text(), "tester");
  // The password has to be typed again, while the name stays; the sign-in further down sets only
  // the password.
  EXPECT_EQ(shell->login->pass_field->text(), "");
  EXPECT_EQ(api->base, "http://play.test");
  EXPECT_FALSE(game->wants_connection());
  EXPECT_EQ(ui->toast_panels().size(), 1u) << "one notice for the loss";
  frames(600);
  EXPECT_EQ(sockets.lines.size(), 2u) << "no further attempts";

  // Signing in again works as the first time.
  shell->login->pass_field->set_text("pw");
  click(shell->login->main_button);
  frames();
  EXPECT_TRUE(shell->page_shown());
  EXPECT_EQ(sockets.lines.size(), 3u);
}

// A sign-in that went through the code step, then a log-out: the login screen asks for the
// password again, not for a code.
TEST_F(MainShellTest, LoginAfterALogOutStartsAtThePassword) {
  // The scripted server asks this name for a code, so the same button is pressed twice: first with
  // the password, then with the code.
  shell->login->user_field->set_text("coder");
  shell->login->pass_field->set_text("pw");
  click(shell->login->main_button);
  frames();
  ASSERT_TRUE(shell->login->code_step_shown());
  shell->login->code_field->set_text("123456");
  click(shell->login->main_button);
  frames();
  ASSERT_TRUE(shell->page_shown());
  shell->do_action("logout");
  press("Log out");
  ASSERT_TRUE(shell->login->visible());
  // The code step was the last thing the login screen showed before the page, so coming back has
  // to restore the password form and the button's text.
  EXPECT_FALSE(shell->login->code_step_shown());
  EXPECT_TRUE(shell->login->form->visible());
  EXPECT_EQ(shell->login->main_button->text(), "Log in");
  EXPECT_EQ(shell->login->user_field->text(), "coder");
}

// What the server says in the frame of a theme rebuild reaches the new screens.
TEST_F(MainShellTest, EventsDuringARebuildReachTheNewPage) {
  log_in();
  shell->apply_theme();
  // 42 marks a Socket.IO event. The text is taken apart: the framed line gives the caption "Inn",
  // the middle line the body, and "[1] Rest" becomes the button for option 1, labelled without its
  // number.
  sockets.last()->push_text(R"(42["output",{"text":"╔═ Inn ═╗\nA warm fire.\n[1] Rest"}])");
  sockets.last()->push_text(R"(42["input_request",{"prompt":"Rest?","valid_options":["1"]}])");
  frames();
  ASSERT_TRUE(shell->menu);
  EXPECT_EQ(shell->menu->overlay_kind(), MenuScreen::Overlay::prompt);
  EXPECT_EQ(shell->menu->card_caption(), "Inn");
  EXPECT_EQ(shell->menu->card_body(), "A warm fire.");
  ASSERT_EQ(shell->menu->option_buttons().size(), 1u);
  EXPECT_EQ(shell->menu->option_buttons()[0]->text(), "Rest");
}

// Letters typed into the menu's free-text field are text, not shell keys ("c" folds the chat).
TEST_F(MainShellTest, TypingIntoTheMenuFieldFiresNoShellKey) {
  log_in();
  // An empty list of options is what makes the menu offer a text field, and the field takes the
  // focus by itself.
  event("input_request", {{"prompt", "Name your horse"}, {"valid_options", Json::array()}});
  frames();
  engine::TextField* field = shell->menu->free_text_field();
  ASSERT_TRUE(field && field->is_visible_in_tree());
  ASSERT_TRUE(field->has_focus());
  const bool folded = shell->chat->hidden_dock;
  // These go through the input queue, so the focused field gets them before the shell does; key()
  // would skip it.
  type_key(SDL_SCANCODE_C, SDLK_c, "c");
  type_key(SDL_SCANCODE_G, SDLK_g, "G");
  EXPECT_EQ(field->text(), "cG");
  EXPECT_EQ(shell->chat->hidden_dock, folded);
  // Without the focus the same key is the chat's again.
  field->release_focus();
  type_key(SDL_SCANCODE_C, SDLK_c, "c");
  EXPECT_NE(shell->chat->hidden_dock, folded);
}

}  // namespace
}  // namespace nadrel::testing_login
