// The windows host against a scripted website, a socket line and a hand-stepped clock: which
// window an action id toggles, what each server event opens, closes or asks, the homestead gate's
// one answer, the mail counts, and the game-start rewards. The windows are the client's stand-ins,
// which keep the calls the host made on them.
#include "client/settings.h"
#include "client/ui/game_window.h"
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows/inventory_window.h"
#include "client/ui/windows/blacksmith_window.h"
#include "client/ui/windows/broker_window.h"
#include "client/ui/windows/craft_window.h"
#include "client/ui/windows/inn_window.h"
#include "client/ui/windows/login_reward_window.h"
#include "client/ui/windows/peddler_window.h"
#include "client/ui/windows/shop_window.h"
#include "client/ui/windows/stand_in_window.h"
#include "client/ui/windows/stash_window.h"
#include "client/ui/windows/whispers.h"
#include "client/ui/windows/world_map_window.h"
#include "client/ui/windows_host.h"
#include "client/world/hud/events_widget.h"
#include "client/world/hud/world_hud.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "tests/client/login_fixture.h"

#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_root.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <map>

namespace nadrel::testing_login {
namespace {

// Goes depth first with a node ahead of its children, so the first text found under a window is
// its title in these tests. A node queued for deletion hides its whole subtree. Rich text is read
// after parsing, without its markup.
void collect_texts(const engine::Node* n, std::vector<std::string>& out) {
  if (n->is_queued_for_deletion()) return;
  if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
  if (auto* r = dynamic_cast<const engine::RichTextLabel*>(n)) out.push_back(r->get_parsed_text());
  if (auto* b = dynamic_cast<const engine::Button*>(n)) out.push_back(b->text());
  for (const auto& c : n->children()) collect_texts(c.get(), out);
}

// Finds the first button, depth first, whose whole text matches. Subtrees queued for deletion are
// passed over, so a window on its way out cannot supply the button.
engine::Button* find_button(engine::Node* n, const std::string& text) {
  if (n->is_queued_for_deletion()) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) return b;
  for (const auto& c : n->children())
    if (auto* b = find_button(c.get(), text)) return b;
  return nullptr;
}

class WindowsHostTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // The log is shared by the whole process, so calls noted by an earlier test would otherwise
    // turn up in this one's lists.
    StandInLog::clear();
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find('/', r.url.find("//") + 2));
      // The session calls are answered here because every test needs them: the first gives
      // connect() its session id, the second accepts the prompt answers that choices() reads back.
      if (path == "/api/session/new") return json_reply(200, {{"session_id", "s1"}, {"resumed", false}});
      if (path == "/api/session/input") return json_reply(200, {{"ok", true}});
      if (auto it = replies.find(path); it != replies.end()) return json_reply(200, it->second);
      if (held.count(path)) return std::nullopt;
      // A path nobody scripted fails instead of returning an empty success, so leaving a reply out
      // is how a test gets a failed request.
      return http_reply(404);
    };
    engine::UiRoot::install(input);
    ui->set_screen({1280, 800});
    ui->install(input);
    // The session has to exist before the host is made. The host then starts listening on a
    // connected game and hears only the events the test raises.
    connect();
    ASSERT_EQ(game->session_id, "s1");
    host = root()->make_child<WindowsHost>();
    frames(1);
  }
  void TearDown() override {
    StandInLog::clear();
    LoginFixture::TearDown();
  }

  // Two frames are enough for windows to open or close. Where a handler also waits for an HTTP
  // answer, the tests run further frames themselves.
  void event(const std::string& name, const Json& data = Json::object()) {
    game->server_event.emit(name, data);
    frames(2);
  }
  // The answers sent to the server's prompt, in order.
  std::vector<std::string> choices() {
    // Tests compare this whole list or its length, so an answer sent twice fails just as a missing
    // one does.
    std::vector<std::string> out;
    for (const auto& call : http.calls_to("/api/session/input"))
      out.push_back(engine::jstr(engine::json_parse(call->request.body).value_or(Json()), "choice"));
    return out;
  }
  // The parsed bodies of the calls to a path, in order. A body that does not parse stays in the
  // list as null, so positions still match the calls.
  std::vector<Json> bodies(const std::string& path) {
    std::vector<Json> out;
    for (const auto& call : http.calls_to(path))
      out.push_back(engine::json_parse(call->request.body).value_or(Json()));
    return out;
  }
  // What went out over the socket. Duel answers go this way, while friend and guild answers go
  // over HTTP and are read with bodies().
  std::vector<Json> sent(const std::string& name) { return testing_support::sent_events(sockets, name); }
  // Gives the first text of each toast. A panel queued for deletion yields no texts and drops out,
  // which is why a test can clear the notices with queue_free.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* p : ui->toast_panels()) {
      std::vector<std::string> texts;
      collect_texts(p, texts);
      if (!texts.empty()) out.push_back(texts.front());
    }
    return out;
  }
  // A window that is closing may still be found under its key, so it is treated as gone here. The
  // cast also gives null if another kind of window holds the key.
  ShopWindow* shop() {
    GameWindow* w = ui->get_window_by_key("shop");
    return w && !w->is_closing() ? dynamic_cast<ShopWindow*>(w) : nullptr;
  }
  // Puts a stand-in under a key whose real window exists, for tests of the host's calls alone.
  void stand_in(const std::string& key) {
    host->makers[key] = [key](const Json& args) -> std::unique_ptr<GameWindow> {
      auto win = std::make_unique<StandInWindow>(key);
      win->setup(args);
      return win;
    };
  }
  StandInWindow* window(const std::string& key) {
    GameWindow* w = ui->get_window_by_key(key);
    return w && !w->is_closing() ? dynamic_cast<StandInWindow*>(w) : nullptr;
  }
  // The confirmation overlay now showing, if any.
  engine::Control* dialog() {
    // Confirmations are direct children of the UI's root, outside the keyed windows, so
    // get_window_by_key cannot be used for them. One already answered may linger until it is
    // deleted and is skipped.
    for (const auto& c : ui->root->children())
      if (c->name() == "confirm" && !c->is_queued_for_deletion())
        return static_cast<engine::Control*>(c.get());
    return nullptr;
  }
  std::vector<std::string> texts_of(engine::Node* n) {
    std::vector<std::string> out;
    // A null node gives an empty list, so looking for a text in a missing dialog fails the
    // expectation without a crash.
    if (n) collect_texts(n, out);
    return out;
  }
  void press(engine::Node* under, const std::string& text) {
    engine::Button* b = under ? find_button(under, text) : nullptr;
    // The assertion returns from this helper alone. When the button is missing, the failure is
    // recorded and the calling test carries on with its next line.
    ASSERT_TRUE(b) << text;
    b->pressed.emit();
    frames(2);
  }
  void escape() {
    const int sc = int(SDL_GetScancodeFromKey(SDLK_ESCAPE));
    // Sends the press and the release through the input queue, so the test covers how Escape
    // reaches the front window and not merely what closing it does.
    input.push_event(engine::InputEvent::key(sc, SDLK_ESCAPE, true));
    input.push_event(engine::InputEvent::key(sc, SDLK_ESCAPE, false));
    input.dispatch_pending();
    frames(2);
  }
  // A world screen for the HUD's calls, shown or hidden.
  WorldScreen* add_world(bool shown) {
    // The world screen gets a page of its own with the same size as the UI's screen. The test tree
    // owns it; the UI holds only a weak reference.
    auto* page = root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({1280, 800});
    auto* w = page->make_child<WorldScreen>();
    w->set_visible(shown);
    ui->world = engine::Weak<engine::Node>(w);
    frames(2);
    return w;
  }

  engine::Input input;
  WindowsHost* host = nullptr;
  // Replies by full path, looked up at each request. Tests swap an entry between two calls to
  // change the server's mind, or erase it to make the call fail.
  std::map<std::string, Json> replies;
  std::set<std::string> held;
};

TEST_F(WindowsHostTest, ActionsToggleTheirWindows) {
  stand_in("mail");
  stand_in("premium-shop");
  struct Case {
    const char* id;
    const char* key;    // the window that opens, "" for none
    const char* toast;  // the notice shown instead, "" for none
  };
  // Each row expects a window, a notice or neither. "events" has neither because its panel belongs
  // to the world's HUD, and no world screen exists in this test.
  for (const Case& c : std::vector<Case>{
           {"mail", "mail", ""},
           {"premium-shop", "premium-shop", ""},
           {"admin", "", "Admin mode is off."},
           {"events", "", ""},
           {"whatever", "", "Not available yet."},
       }) {
    host->open(c.id);
    frames(2);
    if (*c.key) {
      StandInWindow* w = window(c.key);
      ASSERT_TRUE(w) << c.id;
      // Opening makes the one call setup and nothing else, so a window is not refreshed as it
      // appears.
      EXPECT_EQ(w->calls, std::vector<std::string>{"setup"});
      EXPECT_EQ(texts_of(w)[0], StandInWindow::title_for(c.key));
      EXPECT_EQ(w->args, std::string(c.id) == "map" ? Json(false) : Json(nullptr)) << c.id;
      host->open(c.id);
      frames(2);
      EXPECT_FALSE(window(c.key)) << "the same action closes its window: " << c.id;
    } else {
      EXPECT_TRUE(ui->open_windows().empty()) << c.id;
    }
    if (*c.toast) {
      const auto t = toasts();
      EXPECT_NE(std::find(t.begin(), t.end(), c.toast), t.end()) << c.id;
    }
  }
  // The map and party actions have their real windows.
  host->open("map");
  frames(2);
  auto* map = dynamic_cast<WorldMapWindow*>(ui->get_window_by_key("map"));
  ASSERT_TRUE(map);
  EXPECT_FALSE(map->travel) << "the action opens the map without travel";
  host->open("map");
  frames(2);
  // Right after the second action the window may be gone or still closing; both count as closed.
  EXPECT_FALSE(ui->get_window_by_key("map") && !ui->get_window_by_key("map")->is_closing());
  host->open("party");
  frames(2);
  EXPECT_TRUE(dynamic_cast<InventoryWindow*>(ui->get_window_by_key("party")));
  host->open("party");
  frames(2);
  EXPECT_FALSE(ui->get_window_by_key("party") && !ui->get_window_by_key("party")->is_closing());
  // The same action that showed "Admin mode is off." above now opens a window, so the flag is read
  // at each call.
  game->is_admin = true;
  host->open("admin");
  frames(2);
  EXPECT_TRUE(dynamic_cast<AdminWindow*>(ui->get_window_by_key("admin")));
  EXPECT_TRUE(StandInLog::with_prefix("hud.").empty()) << "no world screen: no HUD calls";
}

TEST_F(WindowsHostTest, TheHudHearsOfEventsAndTutorialStepsOnlyWithAShownWorld) {
  WorldScreen* world = add_world(false);
  ASSERT_TRUE(world->hud && world->hud->events);
  // Set as if the player had closed the events panel, so that the action has something to undo.
  world->hud->events->user_closed = true;
  host->open("events");
  host->open("party");
  event("open_shop", {{"items", Json::array()}});
  // Reopening the panel works even while the world is hidden; only the tutorial steps depend on it
  // being shown.
  EXPECT_FALSE(world->hud->events->user_closed) << "the action reopens the events panel";
  EXPECT_TRUE(StandInLog::with_prefix("hud.quests").empty()) << "a hidden world takes no tutorial steps";
  // The party and shop windows opened above must go first, or the next "party" action would close
  // a window where the test wants it to open one.
  ui->close_all();
  frames(2);
  world->set_visible(true);
  host->open("party");  // opening
  frames(2);
  host->open("party");  // and closing both count
  event("open_inn", Json::object());
  // The list covers only what happened after the world was shown: one step for opening the party
  // window, one for closing it, and "talk" for the inn.
  EXPECT_EQ(StandInLog::with_prefix("hud.quests"),
            (std::vector<std::string>{"hud.quests.step_done inventory", "hud.quests.step_done inventory",
                                      "hud.quests.step_done talk"}));
}

TEST_F(WindowsHostTest, ServerEventsOpenRefillAndCloseWindows) {
  // Windows differ in how they take a second opening event: the shop, peddler and smith are
  // replaced by a new window, while the inn is refilled in place.
  event("open_shop", {{"gold", 10}, {"items", Json::array()}});
  ASSERT_TRUE(shop());
  event("gold_update", {{"gold", 250}});
  EXPECT_EQ(shop()->d["gold"], 250) << "the shop shows the new gold at its next redraw";
  event("gold_update", {{"other", 1}});
  // An update without a gold value leaves 250 standing and does not reset it to 0.
  EXPECT_EQ(shop()->d["gold"], 250);
  // Kept only to compare addresses. It is not used as a window after the next event, since the old
  // shop may be deleted by then.
  ShopWindow* first_shop = shop();
  event("open_shop", {{"gold", 20}});
  ASSERT_TRUE(shop());
  EXPECT_NE(shop(), first_shop);
  // Closing a shop normally sends an answer to the server's prompt. On a replacement that answer
  // would end the visit that has just begun.
  EXPECT_TRUE(choices().empty()) << "a new counter replaces the old one without leaving the merchant";

  auto open_inn = [this]() -> InnWindow* {
    GameWindow* w = ui->get_window_by_key("inn");
    return w && !w->is_closing() ? dynamic_cast<InnWindow*>(w) : nullptr;
  };
  event("open_inn", {{"title", "The Fox"}, {"gold", 1}});
  InnWindow* inn = open_inn();
  ASSERT_TRUE(inn);
  event("open_inn", {{"title", "Else"}, {"gold", 2}});
  EXPECT_EQ(open_inn(), inn) << "a second inn refills the open one";
  EXPECT_EQ(inn->d["gold"], 2);
  // The refill brings the new gold but keeps the first title, although the second event carried
  // "Else".
  EXPECT_EQ(inn->title_label->text(), "The Fox");
  event("close_inn");
  EXPECT_FALSE(open_inn());
  EXPECT_TRUE(choices().empty()) << "the server closed the inn: no answer";
  event("close_inn");  // nothing open: nothing happens

  auto peddler = [this] {
    GameWindow* w = ui->get_window_by_key("peddler");
    return w && !w->is_closing() ? dynamic_cast<PeddlerWindow*>(w) : nullptr;
  };
  event("open_peddler", {{"gold", 1}});
  PeddlerWindow* first = peddler();
  ASSERT_TRUE(first);
  event("open_peddler", {{"gold", 2}});
  ASSERT_TRUE(peddler());
  EXPECT_NE(peddler(), first) << "a new peddler shows a fresh window";
  EXPECT_EQ(peddler()->d["gold"], 2);

  const auto map = [&] {
    GameWindow* w = ui->get_window_by_key("map");
    return w && !w->is_closing() ? dynamic_cast<WorldMapWindow*>(w) : nullptr;
  };
  host->open("map");
  frames(2);
  ASSERT_TRUE(map());
  // The map opened by the player's action, without travel. The waystone must not keep it, because
  // travel is settled when the window is made.
  WorldMapWindow* plain = map();
  EXPECT_FALSE(plain->travel);
  event("open_waystone");
  ASSERT_TRUE(map());
  EXPECT_NE(map(), plain);
  EXPECT_TRUE(map()->travel) << "the waystone replaces the map by the travel map";

  event("open_stash", {{"ignored", 1}});
  EXPECT_TRUE(dynamic_cast<StashWindow*>(ui->get_window_by_key("stash"))) << "the stash window, its data unused";
  event("open_broker", {{"ignored", 1}});
  EXPECT_TRUE(dynamic_cast<BrokerWindow*>(ui->get_window_by_key("broker"))) << "the trade house, its data unused";
  event("open_blacksmith", {{"blacksmith_name", "Hedda"}});
  auto* smith = dynamic_cast<BlacksmithWindow*>(ui->get_window_by_key("blacksmith"));
  ASSERT_TRUE(smith);
  event("open_blacksmith", "not a dictionary");
  auto* second = dynamic_cast<BlacksmithWindow*>(ui->get_window_by_key("blacksmith"));
  ASSERT_TRUE(second);
  EXPECT_NE(second, smith);
  // The string is taken as an empty record, so the window opens with its default title and not
  // with "Hedda" from the event before.
  EXPECT_EQ(second->title_label->text(), "Blacksmith") << "a payload that is not a dictionary counts as empty";
  frames(2);
  EXPECT_TRUE(choices().empty()) << "a new smith replaces the old one without leaving the smith";
  event("open_craft", {{"station", "forge"}});
  auto* craft = dynamic_cast<CraftWindow*>(ui->get_window_by_key("craft"));
  ASSERT_TRUE(craft);
  // Unlike the stash and the trade house, the craft window keeps the payload it was opened with.
  EXPECT_EQ(craft->d["station"], "forge");

  // The server closes its windows itself: none answers it, and the others stay.
  event("close_modals");
  // Looks the keys up directly, without excusing closing windows: after the event's two frames
  // they must no longer be found at all.
  for (const char* key : {"shop", "blacksmith", "craft", "stash", "broker"}) EXPECT_FALSE(ui->get_window_by_key(key)) << key;
  EXPECT_TRUE(map());
  EXPECT_TRUE(peddler());
  EXPECT_TRUE(choices().empty());

  event("some_other_event", {{"x", 1}});
  // The two are the travel map and the peddler that close_modals left open, so an unknown event
  // opens nothing and closes nothing.
  EXPECT_EQ(ui->open_windows().size(), 2u);
}

// The counterpart of the silent closings above: when the player leaves, the server is still
// waiting at its prompt and has to be told. Each window is closed by a different route: a direct
// close, Escape and the close button.
TEST_F(WindowsHostTest, ThePlayerLeavingAShopAnInnOrASmithAnswersTheServer) {
  event("open_shop", Json::object());
  shop()->close();
  event("open_inn", Json::object());
  escape();
  event("open_blacksmith", Json::object());
  press(ui->get_window_by_key("blacksmith"), "\u2715");
  frames(4);
  // In the order of closing: the shop answers with an empty choice, the inn with "3" and the smith
  // with an empty choice again.
  EXPECT_EQ(choices(), (std::vector<std::string>{"", "3", ""}));
}

TEST_F(WindowsHostTest, RefreshesReachOnlyOpenWindows) {
  stand_in("friends");
  stand_in("guild");
  // Neither window is open yet. The message still appears as a notice, but the event opens
  // nothing.
  event("friend_update", {{"msg", "Mira is online."}});
  event("guild_update", Json::object());
  host->open("friends");
  host->open("guild");
  frames(2);
  // Now the roles are swapped: the friends event has no message and the guild event has one. Both
  // windows refresh, so the refresh does not depend on the message.
  event("friend_update", Json::object());
  event("guild_update", {{"msg", "The guild grew."}});
  // One refresh and not two: the events from before the windows opened are not saved up for them.
  EXPECT_EQ(window("friends")->calls, (std::vector<std::string>{"setup", "refresh"}));
  EXPECT_EQ(window("guild")->calls, (std::vector<std::string>{"setup", "refresh"}));
  // One notice comes from the event sent while its window was closed, the other from the event
  // sent while it was open.
  const auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "Mira is online."), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "The guild grew."), t.end());
}

// The server waits for exactly one answer per gate. None would leave it waiting, and a second
// could be taken for the answer to a later prompt.
TEST_F(WindowsHostTest, TheHomesteadGateAnswersOnceHoweverItCloses) {
  const Json pick = {{"own", false},
                     {"min_level", 15},
                     {"friends",
                      {{{"pid", "p7"}, {"name", "Mira"}, {"perm", "helper"}},
                       {{"pid", "p8"}, {"name", "Oren"}, {"perm", "builder"}}}}};
  // Cancel, the close button, Escape, and another window under the key each answer "" once.
  const std::vector<std::function<void()>> ways{
      [&] { press(ui->get_window_by_key("homestead_pick"), "Cancel"); },
      [&] { press(ui->get_window_by_key("homestead_pick"), "\u2715"); },
      [&] { escape(); },
      [&] { event("homestead_pick", pick); },
  };
  // The number of answers before each way. The four ways bring it to 4, and the friend and
  // own-land choices below make it 5 and 6.
  std::size_t before = 0;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    event("homestead_pick", pick);
    ASSERT_TRUE(ui->get_window_by_key("homestead_pick"));
    // In the last way the new event replaces the open gate. The old gate answers with an empty
    // choice, and the new one stays open for the checks after the loop.
    ways[i]();
    frames(4);
    // Comparing the count catches a window that answers once for its button and once more for
    // closing.
    EXPECT_EQ(choices().size(), before + 1) << "way " << i;
    EXPECT_EQ(choices().back(), "") << "way " << i;
    before = choices().size();
  }
  // The last way left a gate open: choosing a friend sends that friend's pid alone.
  GameWindow* gate = ui->get_window_by_key("homestead_pick");
  ASSERT_TRUE(gate);
  const auto texts = texts_of(gate);
  EXPECT_EQ(texts[0], "THE HOMESTEAD GATE");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Your own land opens at level 15."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Visit a friend"), texts.end());
  // The label is the friend's name and the permission with a capital letter; the tooltip spells
  // out what that permission allows.
  engine::Button* mira = find_button(gate, "Mira's homestead  ·  Helper");
  ASSERT_TRUE(mira);
  EXPECT_EQ(mira->tooltip_text(), "You may water, weed, plant and harvest for them");
  EXPECT_EQ(find_button(gate, "Oren's homestead  ·  Builder")->tooltip_text(),
            "You may farm, place furniture and build");
  press(gate, "Mira's homestead  ·  Helper");
  frames(4);
  EXPECT_FALSE(ui->get_window_by_key("homestead_pick"));
  // Choosing also closes the gate, so this shows that the closing adds no empty choice after "p7".
  EXPECT_EQ(choices().size(), before + 1);
  EXPECT_EQ(choices().back(), "p7");

  event("homestead_pick", {{"own", true}});
  // With own set, the gate offers the player's own land as a button, and the answer is the word
  // "own" in place of a pid.
  press(ui->get_window_by_key("homestead_pick"), "🏡  Your homestead");
  frames(4);
  EXPECT_EQ(choices().back(), "own");
  EXPECT_EQ(choices().size(), before + 2);
}

TEST_F(WindowsHostTest, SocialPromptsAnswerOverHttpAndTheSocket) {
  replies["/api/friends/respond"] = {{"msg", "You and Mira are friends now."}};
  event("friend_request", {{"name", "Mira"}, {"pid", "p7"}});
  ASSERT_TRUE(dialog());
  auto texts = texts_of(dialog());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FRIEND REQUEST"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Mira wants to be your friend."), texts.end());
  press(dialog(), "Accept");
  frames(4);
  // Comparing the whole list shows that accepting posts once and that closing the dialog does not
  // post a refusal after it.
  EXPECT_EQ(bodies("/api/friends/respond"), (std::vector<Json>{{{"pid", "p7"}, {"accept", true}}}));
  auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "You and Mira are friends now."), t.end());
  // With neither name nor pid the dialog still opens, and the answer carries an empty pid.
  event("friend_request", Json::object());
  EXPECT_NE(
      std::find(texts_of(dialog()).begin(), texts_of(dialog()).end(), "Someone wants to be your friend."),
      texts_of(dialog()).end());
  press(dialog(), "Cancel");
  frames(4);
  // Cancel is an answer too: the server gets accept false and is not left without a reply.
  EXPECT_EQ(bodies("/api/friends/respond").back(), (Json{{"pid", ""}, {"accept", false}}));

  // Guild invitations: the answer becomes the guild state.
  replies["/api/guild/invite/respond"] = {
      {"guild", {{"name", "Wardens"}}}, {"me", {{"perms", {"invite"}}}}, {"msg", "Welcome to the Wardens."}};
  // No guild state has arrived yet, so the right is refused until the invitation's reply brings
  // one.
  EXPECT_FALSE(host->guild_can_invite());
  event("guild_invite", {{"from_name", "Oren"}, {"guild", "Wardens"}});
  texts = texts_of(dialog());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Oren invites you to join «Wardens»."), texts.end());
  press(dialog(), "Join");
  frames(4);
  EXPECT_EQ(bodies("/api/guild/invite/respond"), (std::vector<Json>{{{"accept", true}}}));
  // The reply is kept as the guild state. It has both a guild and the "invite" permission, which
  // are the two things this check asks for.
  EXPECT_TRUE(host->guild_can_invite());
  t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "Welcome to the Wardens."), t.end());

  // Duels: a challenge asks, a blocked one is refused at once without a dialog.
  event("duel_request", {{"from", "p9"}, {"from_name", "Kael"}});
  texts = texts_of(dialog());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Kael challenges you to a duel! One round, no rewards, no penalty."),
            texts.end());
  press(dialog(), "Fight!");
  EXPECT_EQ(sent("duel_answer"), (std::vector<Json>{{{"from", "p9"}, {"accept", true}}}));
  // From here on challenges are refused for the player. The refusal still has to be sent, or the
  // challenger would wait for an answer.
  Settings::inst()->set_value("block_duel", true);
  event("duel_request", {{"from", "p10"}, {"name", "Ysolde"}});
  EXPECT_FALSE(dialog());
  // The acceptance of p9 from above and the refusal of p10.
  ASSERT_EQ(sent("duel_answer").size(), 2u);
  EXPECT_EQ(sent("duel_answer")[1], (Json{{"from", "p10"}, {"accept", false}}));
}

TEST_F(WindowsHostTest, GuildRightsAndInvitations) {
  struct Case {
    Json state;
    bool can;
  };
  // The right needs a guild and a permission list that contains "invite". The second row has the
  // permission without a guild, the third a guild with another permission, and the fourth the bare
  // string "invite", which does not count as a list.
  for (const Case& c : std::vector<Case>{
           {Json::object(), false},
           {{{"me", {{"perms", {"invite"}}}}}, false},
           {{{"guild", {{"name", "W"}}}, {"me", {{"perms", {"kick"}}}}}, false},
           {{{"guild", {{"name", "W"}}}, {"me", {{"perms", "invite"}}}}, false},
           {{{"guild", {{"name", "W"}}}, {"me", {{"perms", {"kick", "invite"}}}}}, true},
       }) {
    host->guild_state = c.state;
    EXPECT_EQ(host->guild_can_invite(), c.can) << c.state.dump();
  }
  // The reply carries a guild and an error together. The state is taken over whole even so, and
  // the error is shown as the notice.
  replies["/api/guild/invite"] = {{"guild", {{"name", "W"}}}, {"error", "Oren is in another guild."}};
  host->guild_invite("p8");
  frames(4);
  EXPECT_EQ(bodies("/api/guild/invite"), (std::vector<Json>{{{"target", "p8"}}}));
  EXPECT_EQ(host->guild_state, replies["/api/guild/invite"]);
  auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "Oren is in another guild."), t.end());
  // With neither an error nor a message in the reply, the host falls back to its own words,
  // "Invite sent."
  replies["/api/guild/invite"] = {{"guild", {{"name", "W"}}}};
  host->guild_invite("p9");
  frames(4);
  t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "Invite sent."), t.end());
}

TEST_F(WindowsHostTest, MailCounts) {
  stand_in("mail");
  // The count is already 2 when the event reports 2, so there is no change to announce.
  game->set_mail_unread(2);
  event("mail_new", {{"unread", 2}});
  EXPECT_TRUE(toasts().empty()) << "the same count is silent";
  host->open("mail");
  frames(2);
  event("mail_new", {{"unread", 3}});
  EXPECT_EQ(game->mail_unread, 3);
  EXPECT_EQ(toasts(), std::vector<std::string>{"✉ You have new mail"});
  // The open mail window is told to load again when the count changes. The silent event came
  // before it was opened and left no trace in its calls.
  EXPECT_EQ(window("mail")->calls, (std::vector<std::string>{"setup", "_load true"}));

  // After a game start: the count of unread letters, once, in words that fit the number.
  for (const auto& [unread, text] : std::vector<std::pair<int, std::string>>{
           {1, "✉ You have 1 unread letter"}, {4, "✉ You have 4 unread letters"}}) {
    // Windows and notices of the round before are cleared, so the text found below can only come
    // from this game start.
    ui->close_all();
    frames(2);
    for (engine::Control* p : ui->toast_panels()) p->queue_free();
    frames(2);
    // At a game start the count is fetched from this path and not taken from an event. The first
    // round goes from 3 down to 1 and is still announced, so a change is enough and a rise is not
    // needed.
    replies["/api/mail"] = {{"unread", unread}};
    event("game_started");
    frames(4);
    EXPECT_EQ(game->mail_unread, unread);
    const auto t = toasts();
    EXPECT_NE(std::find(t.begin(), t.end(), text), t.end()) << unread;
  }
  for (engine::Control* p : ui->toast_panels()) p->queue_free();
  frames(2);
  // The count is 4 on both sides now, as the second round left it.
  event("game_started");  // the same count again: silent
  frames(4);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(WindowsHostTest, GameStartRewardsComeOneAfterTheOther) {
  replies["/api/daily-chest"] = {{"available", true}};
  replies["/api/login-reward"] = {{"available", true}, {"next_day", 3}};
  auto shown = [this](const char* key) {
    GameWindow* w = ui->get_window_by_key(key);
    return w && !w->is_closing() ? w : nullptr;
  };
  event("game_started");
  // Time is stepped by hand: 1100 ms is still short of the 1.2 s wait, and the next 100 ms reach
  // it exactly.
  clock.advance_ms(1100);
  frames(2);
  EXPECT_EQ(calls("/api/daily-chest"), 0u) << "the rewards wait 1.2 s";
  clock.advance_ms(100);
  frames(4);
  EXPECT_EQ(calls("/api/daily-chest"), 1u);
  ASSERT_TRUE(shown("daily-chest"));
  // A chest kept open for a minute holds the login reward back.
  for (int i = 0; i < 60; ++i) {
    // Moves on in steps of one second with a frame each, so the host gets sixty chances to look at
    // the chest. One jump of a minute would give it a single chance.
    clock.advance_ms(1000);
    frames(1);
  }
  EXPECT_EQ(calls("/api/login-reward"), 0u);
  EXPECT_FALSE(shown("login-reward"));
  shown("daily-chest")->close();
  frames(2);
  EXPECT_EQ(calls("/api/login-reward"), 0u) << "noticed at the next 0.3 s test";
  clock.advance_ms(300);
  frames(4);
  EXPECT_EQ(calls("/api/login-reward"), 1u);
  ASSERT_TRUE(shown("login-reward"));
  auto* reward = dynamic_cast<LoginRewardWindow*>(shown("login-reward"));
  ASSERT_TRUE(reward);
  // Day 3 comes from next_day in the scripted status.
  EXPECT_EQ(reward->day_line->text(), "Day 3 Reward") << "the window shows the status it was given";

  // Nothing available, or a failed request: no window, and the sequence goes on.
  ui->close_all();
  frames(2);
  // Without a scripted reply the chest request gets a 404. The login reward must still be asked
  // for, since no chest window is there to wait for.
  replies.erase("/api/daily-chest");
  replies["/api/login-reward"] = {{"available", false}};
  event("game_started");
  clock.advance_ms(1300);
  frames(6);
  // One call from the first game start and one from this one.
  EXPECT_EQ(calls("/api/login-reward"), 2u);
  EXPECT_TRUE(ui->open_windows().empty());
}

TEST_F(WindowsHostTest, NoticesEscapeServerTextAndBannersStackAndFade) {
  // The tags are part of the names the server sent. They must appear as plain characters and must
  // not style the notice.
  event("achievement_unlock", {{"name", "[b]Bold[/b] Slayer"}, {"title", "the [i]Brave"}});
  const auto panels = ui->toast_panels();
  ASSERT_EQ(panels.size(), 1u);
  auto texts = texts_of(panels[0]);
  // The text is read after parsing, so brackets that had been taken as markup would be missing
  // here. That they are still there shows they were escaped.
  EXPECT_EQ(texts[0], "🏆 Achievement unlocked: [b]Bold[/b] Slayer  — title \"the [i]Brave\"");
  event("achievement_unlock", {{"name", "Gatherer"}});
  // Without a title the part after the name is left out entirely.
  EXPECT_EQ(texts_of(ui->toast_panels().back())[0], "🏆 Achievement unlocked: Gatherer");

  // The terminal colour codes around "Restart" have to be removed, while the words stay. The
  // second broadcast has its text under "msg", and either key is accepted.
  event("server_broadcast", {{"message", "\x1b[31mRestart\x1b[0m in 5 minutes"}});
  event("server_broadcast", {{"msg", "Second notice"}});
  auto b = host->banners();
  ASSERT_EQ(b.size(), 2u);
  texts = texts_of(b[0]);
  EXPECT_EQ(texts[0], "📢  SERVER ANNOUNCEMENT");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Restart in 5 minutes"), texts.end());
  // Closes the second banner by hand and leaves the first to run out on its own.
  press(b[1], "\u2715");
  EXPECT_EQ(host->banners().size(), 1u);
  clock.advance_ms(20000);
  frames(1);
  // After 20 s the banner is still in the list, and 700 ms later it is gone, so a banner counts
  // until its fade has ended.
  EXPECT_EQ(host->banners().size(), 1u) << "fading";
  clock.advance_ms(700);
  frames(2);
  EXPECT_TRUE(host->banners().empty());
}

TEST_F(WindowsHostTest, WhisperBlocksFollowTheServer) {
  replies["/api/whisper/block"] = {{"success", true}};
  host->toggle_whisper_block("p7", "Mira");
  frames(4);
  // The host and the whisper hub share one block list: the toggle goes through the host and takes
  // effect once the server reports success.
  EXPECT_TRUE(host->whisper_blocked("p7"));
  auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "You blocked Mira."), t.end());
  replies["/api/whisper/unblock"] = {{"error", "Try again."}};
  // The same call now goes to the unblock path because p7 is blocked. The reply is an error, so
  // the block has to stay.
  host->toggle_whisper_block("p7", "Mira");
  frames(4);
  EXPECT_TRUE(host->whisper_blocked("p7")) << "no success: nothing changes";
  replies["/api/whisper/unblock"] = {{"success", true}};
  host->toggle_whisper_block("p7", "Mira");
  frames(4);
  EXPECT_FALSE(host->whisper_blocked("p7"));
  EXPECT_EQ(bodies("/api/whisper/unblock").back(), (Json{{"pid", "p7"}}));
  EXPECT_EQ(host->whispers->name(), "whispers");
}

}  // namespace
}  // namespace nadrel::testing_login
