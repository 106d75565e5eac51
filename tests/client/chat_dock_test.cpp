// The chat dock in a tree of the client's own services on a hand-stepped clock with a scripted
// website: placement and cover sizes, preferences in the settings file, folding and enabling, the
// lines the server's events draw, sending with its cooldown, the commands and name look-ups, and
// completion with Tab.
#include "client/ui/chat_dock.h"
#include "client/world/fx/weather.h"
#include "client/world/world_screen.h"
#include "client/settings_file.h"
#include "tests/client/login_fixture.h"

#include "engine/core/env.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

namespace nadrel::testing_login {
namespace {

// A body that doesn't parse becomes a null Json, so a comparison on it fails as an ordinary
// mismatch instead of reading an empty optional.
Json json_parse_or(const std::string& body) { return engine::json_parse(body).value_or(Json()); }

// What the dock asks of the main shell, written down.
class FakeShell : public engine::Node, public UI::Shell {
 public:
  FakeShell() : engine::Node("FakeShell") {}
  void do_action(const std::string& id) override { actions.push_back(id); }
  // Both arguments go into one string, so a single comparison checks the pid and the name
  // together.
  void open_whisper(const std::string& pid, const std::string& name) override { whispers.push_back(pid + "|" + name); }
  void guild_invite(const std::string& pid) override { guild.push_back(pid); }
  // Answering no here doesn't stop /ginvite: the commands test still sees the pid arrive in
  // guild_invite.
  bool guild_can_invite() const override { return false; }
  bool whisper_blocked(const std::string&) const override { return false; }
  void toggle_whisper_block(const std::string&, const std::string&) override {}
  std::vector<std::string> actions, whispers, guild;
};

// Shared ground for the dock tests: SetUp puts the fake shell and a scripted website in place,
// make() builds the dock, and start() begins a game, which unfolds and enables it. Tests then feed
// server events through event() or lines through type(), and read the result from the drawn text,
// the fake shell's lists or the recorded requests. Settings the dock is to start from must be
// stored before make().
class ChatDockTest : public LoginFixture {
 protected:
  // The base set-up runs first because root(), ui and the responder slot used below belong to it.
  void SetUp() override {
    LoginFixture::SetUp();
    shell = root()->make_child<FakeShell>();
    ui->main = engine::Weak<engine::Node>(shell);
    // The lambda holds this and reads send_reply when a request arrives, so a test can change the
    // answer between two sends. Any other address gets a 404.
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      if (r.url.ends_with("/api/chat/send")) return send_reply;
      return json_reply(404, {{"error", "nope"}});
    };
    frames(2);
  }
  // A dock in a page-sized parent; the settings file is written first when `file` is given.
  ChatDock* make(engine::Vec2 parent_size = {1280, 800}) {
    page = ui->root->make_child<engine::Control>("Page");
    // With all four anchors at zero the offsets are plain pixel edges, so the page has exactly
    // parent_size whatever the size of the root.
    page->set_anchors(0, 0, 0, 0);
    page->set_offsets(0, 0, parent_size.x, parent_size.y);
    dock = page->make_child<ChatDock>();
    ui->chat = engine::Weak<engine::Node>(dock);
    frames(2);
    return dock;
  }
  // Emits the same signal the game's server events use, then runs one frame so that the outcome
  // can be checked straight after the call.
  void event(const std::string& name, const Json& data = Json::object()) {
    game->server_event.emit(name, data);
    frames(1);
  }
  void start() {
    // The pid is set before the event goes out, so listeners to game_started already find it.
    game->pid = "p_me";
    event("game_started");
  }
  std::string chat_text() const { return dock->chat_log()->get_parsed_text(); }
  // Text after the last newline, or the whole text when there is none; an empty log gives an empty
  // string.
  std::string last_line() const {
    const std::string t = chat_text();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
  }
  // Calls submit directly, without key events or the text field. The frames that follow are enough
  // for a reply to come back and be drawn, since tests read last_line() right after this.
  void type(const std::string& text) {
    dock->submit(text);
    frames(3);
  }
  void players(const Json& list) { event("player_list", {{"players", list}}); }

  FakeShell* shell = nullptr;
  engine::Control* page = nullptr;
  ChatDock* dock = nullptr;
  engine::HttpResponse send_reply = json_reply(200, {{"ok", true}});
};

TEST_F(ChatDockTest, PlacementAndCoverSizes) {
  struct Row {
    engine::Vec2 parent;
    double scale;
    bool online;
    float want_w, want_h;
    float stored_w;
    float cover_w, cover_h;
  };
  // All rows expect margins of 10 in the cover sizes. A stored 2000 is cut to 896, which is 0.7 of
  // 1280; 0.7 of 400 would be 280, but the narrow row stays at 340. With the online list shown the
  // dock gives up 172 (896 - 172 = 724), while the cover stays 906 because it spans both. At scale
  // 1.5 the cover is 470 * 1.5 + 10 = 715 by 240 * 1.5 + 10 = 370, though the dock's own sizes
  // stay unscaled.
  const Row rows[] = {
      {{1280, 800}, 1.0, false, 896, 240, 2000, 906, 250},
      {{1280, 800}, 1.0, true, 724, 240, 2000, 906, 250},
      {{400, 800}, 1.0, false, 340, 240, 2000, 350, 250},
      {{1280, 800}, 1.5, false, 470, 240, 470, 715, 370},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.parent.x << " k " << r.scale << " online " << r.online);
    Settings::inst()->set_value("ui_auto", false);
    // The setting holds a percentage, so 1.5 is stored as 150.
    Settings::inst()->set_value("ui_scale", int(r.scale * 100));
    Settings::inst()->set_value("show_online", r.online);
    // Written before make(), so that the new dock finds this width in the file.
    SettingsFile::set_entry("chat", "fwidth", double(r.stored_w));
    make(r.parent);
    // The expected sizes are those of an open dock; before a game it is folded and covers far
    // less.
    start();
    EXPECT_FLOAT_EQ(dock->dock_width, r.want_w);
    EXPECT_FLOAT_EQ(dock->dock_height, r.want_h);
    EXPECT_FLOAT_EQ(dock->cover_width(), r.cover_w);
    EXPECT_FLOAT_EQ(dock->cover_height(), r.cover_h);
    const engine::Rect2 box = dock->get_root_rect();
    EXPECT_NEAR(box.position.x, 10, 0.5);
    EXPECT_NEAR(box.position.y + box.size.y, r.parent.y - 10, 0.5) << "10 px above the bottom";
    EXPECT_NEAR(box.size.y, r.want_h * float(r.scale), 0.5) << "scaled about its bottom-left corner";
    // queue_free is deferred, so a frame has to pass before the next row builds its own page and
    // dock.
    page->queue_free();
    frames(1);
  }
  // The last row left the scale at 150, and the folded sizes below are given for a scale of 1.
  Settings::inst()->set_value("ui_scale", 100);
  Settings::inst()->set_value("show_online", false);
  make();
  EXPECT_FLOAT_EQ(dock->cover_height(), 44) << "folded before a game";
  EXPECT_FLOAT_EQ(dock->cover_width(), 128);
  dock->hide();
  // Hiding the dock takes its cover height to zero but leaves the width at the folded 128.
  EXPECT_FLOAT_EQ(dock->cover_height(), 0);
  EXPECT_FLOAT_EQ(dock->cover_width(), 128);
}

TEST_F(ChatDockTest, DraggingTheHeightHandleClampsAndSavesOnRelease) {
  make();
  start();
  const engine::Rect2 h = dock->height_handle()->get_root_rect();
  const engine::Vec2 at = h.position + h.size * 0.5f;
  engine::Input input;
  engine::UiRoot::install(input);
  // The pointer is moved onto the middle of the handle before the press, as a real mouse would
  // arrive there.
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  auto down = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y);
  down.button_mask = 1;
  input.push_event(down);
  // The handle is on the top edge, so dragging down shrinks the dock: 240 - 300 would be -60, and
  // the height stops at 140.
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y + 300, 0, 300));
  input.dispatch_pending();
  EXPECT_FLOAT_EQ(dock->dock_height, 140) << "down past the least height stops there";
  EXPECT_FALSE(SettingsFile::read_section("chat").contains("fheight")) << "saved only on release";
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y + 300));
  input.dispatch_pending();
  EXPECT_EQ(engine::jnum(SettingsFile::read_section("chat"), "fheight"), 140);
  EXPECT_EQ(dock->height_handle()->cursor_shape(), engine::CursorShape::resize_v);
  EXPECT_EQ(dock->width_handle()->cursor_shape(), engine::CursorShape::resize_h);
}

TEST_F(ChatDockTest, PreferencesLiveInTheirOwnSection) {
  make();
  EXPECT_FLOAT_EQ(dock->dock_width, 470) << "no file";
  EXPECT_EQ(dock->channel(), "world");
  EXPECT_EQ(dock->chan_button()->text(), "World");
  page->queue_free();
  frames(1);

  engine::ConfigFile fixture;
  fixture.set_value("options", "theme", "red");
  // The keys and pad sections also have an entry named chat, so a save that mixed up entry and
  // section names would show in the checks at the end.
  fixture.set_value("keys", "chat", 99);
  fixture.set_value("pad", "chat", 3);
  fixture.set_value("chat", "chan", "shout");
  fixture.set_value("chat", "fheight", 300.0);
  ASSERT_TRUE(fixture.save(SettingsFile::path()).ok);
  make();
  EXPECT_EQ(dock->channel(), "world") << "an unknown channel";
  EXPECT_FLOAT_EQ(dock->dock_height, 300);
  start();
  type("/g");
  EXPECT_EQ(dock->channel(), "guild");
  EXPECT_EQ(dock->chan_button()->text(), "Guild");
  EXPECT_EQ(last_line(), "— Now talking in Guild chat. —");
  // Puts the size back to 470 by 240 and saves it, but keeps the channel: guild is still in the
  // file afterwards.
  dock->reset_layout();
  const engine::ConfigFile after = SettingsFile::read_all();
  EXPECT_EQ(after.get_value("options", "theme"), "red");
  EXPECT_EQ(after.get_value("keys", "chat"), 99);
  EXPECT_EQ(after.get_value("pad", "chat"), 3);
  EXPECT_EQ(after.get_value("chat", "chan"), "guild");
  EXPECT_EQ(after.get_value("chat", "fheight"), 240.0);
  EXPECT_EQ(after.get_value("chat", "fwidth"), 470.0);
}

TEST_F(ChatDockTest, FoldingAndEnabling) {
  make();
  EXPECT_TRUE(dock->folded());
  EXPECT_FALSE(dock->enabled());
  EXPECT_EQ(dock->input()->placeholder(), "Choose a character to chat.");
  dock->focus();
  EXPECT_FALSE(dock->typing()) << "nothing before a game";
  // Before a game a press on the strip doesn't unfold the dock; it raises a toast instead.
  dock->strip()->pressed.emit();
  frames(1);
  EXPECT_TRUE(dock->folded());
  ASSERT_FALSE(ui->toast_panels().empty());
  start();
  EXPECT_FALSE(dock->folded());
  EXPECT_EQ(dock->input()->placeholder(), "say something...");
  // Folding by hand also writes the hide_world_chat setting; further down the setting is changed
  // directly and the dock follows, so the link works both ways.
  dock->set_hidden(true);
  EXPECT_TRUE(Settings::inst()->get_bool("hide_world_chat"));
  event("chat_message", {{"username", "Mira"}, {"message", "a"}, {"pid", "p7"}});
  event("chat_message", {{"username", "Mira"}, {"message", "b"}, {"pid", "p7"}});
  // Messages that arrive while the dock is folded are counted on the strip. Focusing the input
  // unfolds the dock and clears the count.
  EXPECT_EQ(dock->strip()->text(), "💬  Chat (2)");
  dock->focus();
  EXPECT_FALSE(dock->folded());
  EXPECT_TRUE(dock->typing());
  EXPECT_EQ(dock->strip()->text(), "💬  Chat");
  Settings::inst()->set_value("hide_world_chat", true);
  EXPECT_TRUE(dock->hidden_dock) << "follows the store";
  dock->set_hidden(false);
  // With the dock open on another tab, a new message marks the chat tab with a dot rather than a
  // number, and going back to that tab removes it.
  dock->show_tab(1);
  event("chat_message", {{"username", "Mira"}, {"message", "c"}, {"pid", "p7"}});
  EXPECT_EQ(dock->tab_button(0)->text(), "CHAT  •");
  dock->show_tab(0);
  EXPECT_EQ(dock->tab_button(0)->text(), "CHAT");
  event("game_stopped");
  EXPECT_TRUE(dock->folded());
  EXPECT_FALSE(dock->input()->is_editable());
}

TEST_F(ChatDockTest, ATouchDeviceStartsFolded) {
  // Set before the dock exists. On a device without touch, start() would unfold the dock; here it
  // stays folded and the choice is written to the settings.
  engine::env_override("NADREL_TOUCH", "1");
  make();
  start();
  EXPECT_TRUE(dock->hidden_dock);
  EXPECT_TRUE(dock->folded());
  EXPECT_TRUE(Settings::inst()->get_bool("hide_world_chat"));
}

TEST_F(ChatDockTest, LinesFromTheServer) {
  make();
  start();
  // Three kinds of entry: a server line drawn as a notice, a player line with its time in
  // brackets, and a bare string that is skipped without losing the others. The [b] in the server's
  // text must come out as typed, not as markup.
  event("chat_history", {{"messages", Json::array({Json{{"username", "★ SERVER"}, {"message", "Hi [b]all"}},
                                                   Json{{"username", "Bob"}, {"message", "x"}, {"pid", "p2"}, {"time", "1"}},
                                                   "junk"})}});
  EXPECT_EQ(chat_text(), "— Hi [b]all —\n[1] Bob: x");
  dock->set_hidden(true);
  event("chat_history", {{"messages", Json::array({Json{{"username", "Bob"}, {"message", "y"}}})}});
  EXPECT_EQ(dock->strip()->text(), "💬  Chat") << "past lines raise no marks";
  dock->set_hidden(false);
  event("pm_received", {{"from", {{"pid", "p2"}, {"name", "Bob"}}}, {"message", "psst"}});
  EXPECT_EQ(last_line(), "[whisper from Bob]: psst");
  event("pm_sent", {{"to", "Ann"}, {"message", "ok"}});
  EXPECT_EQ(last_line(), "[whisper to Ann]: ok");
  // The payload is a string where an object is expected; the dock has to ignore it, so the
  // previous whisper stays the last line.
  event("chat_message", "not a record");
  EXPECT_EQ(last_line(), "[whisper to Ann]: ok");
  // Player links open the player menu with the pid and name read back.
  dock->chat_log()->link_clicked.emit(ChatText::link_value("p|2", "B]ob"));
  frames(1);
  ASSERT_TRUE(ui->current_popup());
  ui->close_popup();
  // Unlike chat text, an activity line is read as markup: the bold tags disappear from the parsed
  // text.
  dock->activity("[b]Wolf[/b] slain");
  EXPECT_TRUE(dock->activity_log()->get_parsed_text().ends_with("  Wolf slain"));
  players(Json::array({Json{{"name", "Nadrel-Bot"}, {"pid", "b"}, {"is_bot", true}},
                       Json{{"name", "Ann"}, {"pid", "p3"}, {"in_game", false}}, "junk"}));
  // Bots are left out of the count, and so is the malformed entry. Ann counts even though she is
  // not in a game.
  EXPECT_EQ(dock->online.size(), 1u);
  EXPECT_EQ(dock->online_link()->text(), "👥 ONLINE 1");
  EXPECT_EQ(dock->online_list()->child_count(), 2u) << "the bot has its row";
}

TEST_F(ChatDockTest, SendingWaitsTwoSecondsAfterTheReply) {
  make();
  start();
  type("hello");
  ASSERT_EQ(http.calls_to("/api/chat/send").size(), 1u);
  EXPECT_EQ(json_parse_or(http.calls_to("/api/chat/send")[0]->request.body),
            (Json{{"message", "hello"}, {"chan", "world"}}));
  EXPECT_EQ(dock->input()->text(), "");
  // The clock hasn't moved since the reply to the first line, so the dock refuses this one itself
  // and the request count stays at one.
  type("again");
  EXPECT_EQ(http.calls_to("/api/chat/send").size(), 1u) << "refused here, never sent";
  EXPECT_EQ(last_line(), "— Please wait a moment before sending again. —");
  // Just past the two seconds, so the next line is let through.
  clock.advance_ms(2100);
  send_reply = json_reply(429, {{"error", "Slow down."}});
  // The command letter works in upper case too, and the prefix picks the channel for this one
  // line. The error text in the JSON reply becomes the notice.
  type("/P party line");
  ASSERT_EQ(http.calls_to("/api/chat/send").size(), 2u);
  EXPECT_EQ(engine::jstr(json_parse_or(http.calls_to("/api/chat/send")[1]->request.body), "chan"), "party");
  EXPECT_EQ(dock->channel(), "world") << "a line to another channel leaves the current one";
  EXPECT_EQ(last_line(), "— Slow down. —");
  clock.advance_ms(2100);
  // The body isn't JSON and so has no error text to show; the dock falls back to its general
  // failure notice.
  send_reply = http_reply(500, {"Content-Type: text/html"}, "<p>oops</p>");
  type("x");
  EXPECT_EQ(last_line(), "— Failed to send message. —");
  event("game_stopped");
  // The cooldown is allowed to run out first, so that the refusal can come only from the stopped
  // game.
  clock.advance_ms(2100);
  type("quiet");
  EXPECT_EQ(last_line(), "— Choose a character to chat. —");
  EXPECT_EQ(http.calls_to("/api/chat/send").size(), 3u);
}

TEST_F(ChatDockTest, CommandsAndNameLookUps) {
  make();
  start();
  // Two names that differ only in case make "bob" ambiguous, while Ann has a single match.
  players(Json::array({Json{{"name", "Bob"}, {"pid", "p_b1"}}, Json{{"name", "BOB"}, {"pid", "p_b2"}},
                       Json{{"name", "Ann"}, {"pid", "p_ann"}}}));
  struct Row {
    const char* typed;
    const char* action;  // the shell action, or null
    const char* notice;  // the last notice, or null
  };
  // /party invite without a name opens the party panel like plain /party. /rain from a player who
  // is not an administrator is answered as an unknown command, and the notice for /Dance keeps the
  // case as typed.
  const Row rows[] = {
      {"/map", "map", nullptr},
      {"/party", "party", nullptr},
      {"/party invite", "party", nullptr},
      {"/party invite nobody", nullptr, "— No one called nobody is online. —"},
      {"/party invite bob", nullptr, "— More than one player is called bob — invite them from the player list. —"},
      {"/guild", "guild", nullptr},
      {"/ginvite", nullptr, "— Usage: /ginvite <character> —"},
      {"/ginvite Zed", nullptr, "— No one called Zed is online. —"},
      {"/channel 0", "channels", nullptr},
      {"/ch", "channels", nullptr},
      {"/rain", nullptr, "— Unknown command: /rain —"},
      {"/w", nullptr, "— Usage: /w <character> [message] —"},
      {"/w bob", nullptr, "— More than one player is called bob — click their name to whisper. —"},
      {"/msg Zed hi", nullptr, "— No one called Zed is online. —"},
      {"/ranks", "leaderboard", nullptr},
      {"/leaderboard", "leaderboard", nullptr},
      {"/options", "options", nullptr},
      {"/events", "events", nullptr},
      {"/fs", "fullscreen", nullptr},
      {"/Dance", nullptr, "— Unknown command: /dance  —  type /help for a list. —"},
      {"/help", nullptr, "— /help — show this list —"},
      {"/c", nullptr, "— Now talking in Channel chat. —"},
      {"/s", nullptr, "— Now talking in World chat. —"},
  };
  for (const Row& r : rows) {
    // The list grows across rows, so it is emptied to let each row be checked for exactly one
    // action or none.
    shell->actions.clear();
    type(r.typed);
    if (r.action) {
      ASSERT_EQ(shell->actions.size(), 1u) << r.typed;
      EXPECT_EQ(shell->actions[0], r.action) << r.typed;
    } else {
      EXPECT_TRUE(shell->actions.empty()) << r.typed;
    }
    // A null notice means the log isn't checked for that row, not that nothing was written.
    if (r.notice) EXPECT_EQ(last_line(), r.notice) << r.typed;
  }
  EXPECT_NE(chat_text().find("— /s /c /p /g [message] — World / Channel / Party / Guild chat —"), std::string::npos);
  type("/stash");
  EXPECT_NE(last_line().find("walk up to it and press"), std::string::npos);

  type("/ginvite ANN");
  EXPECT_EQ(shell->guild, std::vector<std::string>{"p_ann"});
  // The name is matched without regard to case and the shell gets the listed spelling, Ann. The
  // run of spaces inside the message shrinks to one.
  type("/w ann see   you");
  EXPECT_EQ(shell->whispers, std::vector<std::string>{"p_ann|Ann"});
  // This is the first request of the whole test, so none of the rows above sent anything, /msg to
  // an unknown name included.
  ASSERT_EQ(http.calls_to("/api/chat/send").size(), 1u);
  EXPECT_EQ(json_parse_or(http.calls_to("/api/chat/send")[0]->request.body),
            (Json{{"message", "see you"}, {"to", "p_ann"}}));
  EXPECT_EQ(http.calls_to("/api/chat/send").size(), 1u);
}

TEST_F(ChatDockTest, RainIsForAdministratorsInAWorldWithRain) {
  make();
  start();
  // With the administrator flag set, /rain is recognised, and the checks then fall in order: no
  // world yet, a map that can't have rain, and finally the amount.
  game->is_admin = true;
  type("/rain");
  EXPECT_EQ(last_line(), "— Go into the world first. —");
  auto* world = page->make_child<WorldScreen>();
  ui->world = engine::Weak<engine::Node>(world);
  world->weather = world->make_child<Weather>();
  frames(1);
  world->weather->can_rain = false;
  type("/rain");
  EXPECT_EQ(last_line(), "— It can't rain on this map (snow, ash, fog, caves and indoors stay as they are). —");
  world->weather->can_rain = true;
  // Amounts above one are cut to 1.0, in the stored value as well as in the notice.
  type("/rain 1.7");
  EXPECT_DOUBLE_EQ(world->weather->force_rain, 1.0);
  EXPECT_EQ(last_line(), "— Rain set to 1.0 (this client only). —");
  // The word is accepted in any case and stores -1; the unreadable amount after it leaves that -1
  // in place.
  type("/rain AUTO");
  EXPECT_DOUBLE_EQ(world->weather->force_rain, -1.0);
  type("/rain soon");
  EXPECT_DOUBLE_EQ(world->weather->force_rain, -1.0);
  world->weather = nullptr;
}

TEST_F(ChatDockTest, TabCompletesNamesAfterTheAt) {
  make();
  start();
  players(Json::array({Json{{"name", "Nadrel-Bot"}, {"pid", "b"}, {"is_bot", true}},
                       Json{{"name", "NaxOne"}, {"pid", "p1"}}, Json{{"name", "naxtwo"}, {"pid", "p2"}}}));
  dock->put_text("hi @na");
  // Matching ignores case and includes bots. Each Tab replaces the previous name instead of adding
  // to it, and the fourth wraps round to the first, so the dock has to remember the typed "na"
  // after the field has changed.
  const char* want[] = {"hi @Nadrel-Bot ", "hi @NaxOne ", "hi @naxtwo ", "hi @Nadrel-Bot "};
  for (const char* w : want) {
    dock->tab_complete();
    EXPECT_EQ(dock->input()->text(), w);
  }
}

}  // namespace
}  // namespace nadrel::testing_login

namespace nadrel::testing_login {
namespace {

TEST_F(ChatDockTest, ALongGameKeepsOnlyTheNewestLines) {
  make();
  start();
  for (int i = 0; i <= int(ChatDock::LOG_LINES + ChatDock::LOG_SLACK); ++i) dock->system("line " + std::to_string(i));
  EXPECT_EQ(dock->chat_log()->paragraph_count(), ChatDock::LOG_LINES) << "the oldest went in one trim";
  EXPECT_TRUE(last_line().ends_with("line 1100 —"));
  EXPECT_TRUE(chat_text().starts_with("— line 101 —\n"));
}

}  // namespace
}  // namespace nadrel::testing_login
