// The one-line prompt, pop-ups, the pop-up menu and the context menu for another player.
#include "tests/client/ui_fixture.h"

#include "client/game.h"
#include "client/net/api.h"
#include "tests/client/api_fake_http.h"

#include "engine/core/main_queue.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <SDL_keycode.h>

#include <optional>
#include <string>
#include <vector>

namespace nadrel::test {
namespace {

using engine::Json;
using engine::Vec2;

using Prompt = UiFixture;

// Both prompts append to the same `got`, so the sizes checked below count answers over the whole
// test.
TEST_F(Prompt, TypedTextIsTrimmedAndGivenAfterTheWindowClosed) {
  std::vector<std::string> got;
  bool closed_first = false;
  // The open state is sampled inside the callback. Read after the key press it would be false
  // whether the window closed before or after answering, so only this place can prove the order.
  GameWindow* w = ui->prompt("RENAME", "A new name:", [&](const std::string& t) {
    got.push_back(t);
    closed_first = !ui->any_open();
  });
  // The field gets the keyboard only once a frame has ended; without this step the text event
  // pushed below would have no focused field to land in.
  step();
  auto* field = w->find_child_of_type<engine::TextField>();
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->has_focus()) << "the field takes the keyboard at the end of the frame";
  EXPECT_EQ(field->max_length(), 40);
  EXPECT_TRUE(ui->any_open());
  EXPECT_EQ(w->title_label->shown_text(), "RENAME");
  push(engine::InputEvent::text_input("  Sir Ann  "));
  key(SDLK_RETURN);
  // Two spaces go from each end and the one inside stays. Comparing the whole vector also proves
  // that Enter answered exactly once.
  EXPECT_EQ(got, std::vector<std::string>{"Sir Ann"});
  EXPECT_TRUE(closed_first);

  // "OK" with nothing typed still answers, with an empty text.
  w = ui->prompt("NOTE", "Anything?", [&](const std::string& t) { got.push_back(t); });
  step();
  click(mid(button_named(w, "OK")));
  // One answer from each prompt: had Enter answered twice, or "OK" not at all, the count would
  // differ from 2.
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got.back(), "");
}

// Three ways of ending a prompt share one counter, read once at the end, so an answer from any of
// them fails the test.
TEST_F(Prompt, CancelEscapeAndAClosingOwnerNeverAnswer) {
  int answers = 0;
  auto count = [&](const std::string&) { ++answers; };
  // After the callback come the placeholder, the secret flag, the maximum length and the starting
  // text. An owner window may follow, as in the last prompt below.
  GameWindow* w = ui->prompt("PIN", "Your PIN:", count, "1234", engine::Secret::yes, 4, "12");
  step();
  auto* field = w->find_child_of_type<engine::TextField>();
  EXPECT_TRUE(field->is_secret());
  EXPECT_EQ(field->placeholder(), "1234");
  EXPECT_EQ(field->text(), "12");
  // The field already holds "12" and has room for 4, so of "3456" only "34" fits. The result
  // equals the placeholder, but text() was "12" just before, so the match comes from typing.
  push(engine::InputEvent::text_input("3456"));
  EXPECT_EQ(field->text(), "1234") << "held to its maximum length";
  click(mid(button_named(w, "Cancel")));
  EXPECT_TRUE(w->is_closing());
  step();

  w = ui->prompt("NAME", "?", count);
  step();
  key(SDLK_ESCAPE);
  EXPECT_TRUE(w->is_closing());
  step();

  // Asked for by a window that then closes: the prompt closes with it and never answers.
  GameWindow* guild = ui->open(window("Guild"), "guild");
  w = ui->prompt("MOTTO", "New motto:", count, "", engine::Secret::no, 40, "", guild);
  step();
  guild->close();
  // No frame runs between the two calls: the prompt has to be closing by the time its owner's
  // close() returns.
  EXPECT_TRUE(w->is_closing());
  EXPECT_EQ(answers, 0);
}

using Popups = UiFixture;

// Placement first, then the press outside, then replacement of one pop-up by another.
TEST_F(Popups, APopupKeepsInsideTheScreenAndAPressOutsideClosesItButStillLandsUnder) {
  auto p = std::make_unique<engine::Control>("card");
  p->set_custom_minimum_size({200, 100});
  engine::Control* shown = ui->popup(std::move(p), {1250, 700});
  ASSERT_NE(shown, nullptr);
  // At x 1250 a 200 px card would end at 1450, past the 1280 px screen, so it is moved back to
  // 1074, leaving 6 px free. Likewise 700 + 100 passes 720 and y becomes 614.
  EXPECT_EQ(shown->get_position().x, 1280 - 200 - 6);
  EXPECT_EQ(shown->get_position().y, 720 - 100 - 6);
  EXPECT_EQ(ui->current_popup(), shown);

  int under = 0;
  auto* b = ui->root->make_child<engine::Button>("under");
  // The button covers x 10 to 110 and y 10 to 50, so the click at (50, 30) hits it and is far from
  // the card at (1074, 614).
  b->set_rect({10, 10, 100, 40});
  b->pressed.connect([&] { ++under; });
  click({50, 30});
  EXPECT_EQ(ui->current_popup(), nullptr);
  EXPECT_EQ(under, 1);

  // A new pop-up replaces the current one.
  engine::Control* one = ui->popup(std::make_unique<engine::Control>(), {100, 100});
  engine::Control* two = ui->popup(std::make_unique<engine::Control>(), {300, 100});
  // `one` is read after being replaced, with no step in between: the old pop-up is expected to be
  // hidden at once yet still exist.
  EXPECT_FALSE(one->visible());
  EXPECT_EQ(ui->current_popup(), two);
  ui->close_popup();
  EXPECT_EQ(ui->current_popup(), nullptr);
}

// Were the menu closed after its callback instead, that close would hit the pop-up the callback
// had just opened.
TEST_F(Popups, AMenuEntryClosesTheMenuBeforeItsCallbackSoTheCallbackMayOpenAnother) {
  engine::Control* second = nullptr;
  engine::Control* menu = ui->popup_menu({{"Open more",
                                           [&] {
                                             second = ui->popup_menu({{"Inner", [] {}}}, {400, 400});
                                           }},
                                          {"Red", [] {}, rgb(0xff0000)}},
                                         {100, 100}, "Ann");
  // Lays the menu out, so that the sizes below and the point clicked by mid() are real.
  step();
  engine::Button* more = button_named(menu, "Open more");
  ASSERT_NE(more, nullptr);
  EXPECT_GE(more->get_size().x, 190.0f);
  EXPECT_GE(more->get_size().y, 30.0f);
  EXPECT_EQ(more->focus_mode(), engine::FocusMode::none);
  EXPECT_EQ(button_named(menu, "Red")->theme_color("font_color"), rgb(0xff0000));
  EXPECT_EQ(menu->find_child_of_type<engine::Label>()->text(), "Ann");
  click(mid(more));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ui->current_popup(), second);
  EXPECT_FALSE(menu->visible());
  // A further frame shows that nothing left over from closing the first menu takes the second one
  // down.
  step();
  EXPECT_TRUE(second->visible());
}

// The last argument ties the menu to the window. Closing that window must remove the menu at once,
// without running its entry.
TEST_F(Popups, AMenuForAWindowDoesNotCallBackOnceThatWindowIsClosing) {
  GameWindow* w = ui->open(window("Friends"), "friends");
  int calls = 0;
  engine::Control* menu = ui->popup_menu({{"Remove", [&] { ++calls; }}}, {100, 100}, "", w);
  step();
  EXPECT_EQ(ui->current_popup(), menu);
  w->close();
  EXPECT_EQ(ui->current_popup(), nullptr);
  EXPECT_EQ(calls, 0);
}

// Stand-ins for the main shell, the world screen and the party service.
struct FakeShell : engine::Node, UI::Shell {
  // One log for all four passing-on methods, each entry starting with its kind, so a test can
  // check order and arguments together.
  std::vector<std::string> calls;
  // These two flags are the answers to the menu's questions, whichever player is asked about; set
  // them before opening the menu.
  bool can_guild = false;
  bool blocked = false;
  void do_action(const std::string& id) override { calls.push_back("action " + id); }
  void open_whisper(const std::string& pid, const std::string& name) override {
    calls.push_back("whisper " + pid + " " + name);
  }
  void guild_invite(const std::string& pid) override { calls.push_back("guild " + pid); }
  bool guild_can_invite() const override { return can_guild; }
  bool whisper_blocked(const std::string&) const override { return blocked; }
  void toggle_whisper_block(const std::string& pid, const std::string& name) override {
    calls.push_back("block " + pid + " " + name);
  }
};
// The Node base lets the tree own it and UI hold it weakly; the other base is the interface UI
// calls.
struct FakeWorld : engine::Node, UI::World {
  bool is_active = true;
  std::vector<std::string> bubbles;
  bool active() const override { return is_active; }
  void chat_bubble(const std::string& pid, const std::string& text) override {
    bubbles.push_back(pid + ":" + text);
  }
};
// invite() records the player without looking at `allowed`; only can_invite() answers from it.
struct FakeParty : engine::Node, UI::Party {
  bool allowed = false;
  std::vector<std::string> invited;
  bool can_invite(const std::string&) const override { return allowed; }
  void invite(const std::string& pid) override { invited.push_back(pid); }
};

class PlayerMenu : public UiFixture {
 protected:
  PlayerMenu() {
    api = tree->root()->make_child<Api>();
    api->base = "http://play.test";
    game = tree->root()->make_child<Game>();
    // Makes "me" the player's own id, for which player_menu opens nothing.
    game->pid = "me";
    shell = tree->root()->make_child<FakeShell>();
    world_screen = tree->root()->make_child<FakeWorld>();
    party = tree->root()->make_child<FakeParty>();
    // UI holds these weakly while the tree owns them, so a test can take a service away with
    // reset().
    ui->main = engine::Weak<engine::Node>(shell);
    ui->world = engine::Weak<engine::Node>(world_screen);
    ui->party = engine::Weak<engine::Node>(party);
  }
  // This body runs before the members and the base fixture are destroyed, so callbacks still
  // queued run while `http` and the tree exist.
  ~PlayerMenu() override { engine::drain_main_queue(); }

  // Button texts of the open pop-up, gathered breadth first so that siblings keep their order;
  // empty when no pop-up is open.
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    engine::Control* menu = ui->current_popup();
    if (!menu) return out;
    std::vector<engine::Node*> todo{menu};
    while (!todo.empty()) {
      engine::Node* n = todo.front();
      todo.erase(todo.begin());
      if (auto* b = dynamic_cast<engine::Button*>(n)) out.push_back(b->text());
      for (auto& c : n->children()) todo.push_back(c.get());
    }
    return out;
  }
  // Needs an open pop-up, since button_named goes straight to its children. The ASSERT leaves only
  // this helper, and the calling test carries on.
  void press(const std::string& label) {
    engine::Button* b = button_named(ui->current_popup(), label);
    ASSERT_NE(b, nullptr) << label;
    step();
    click(mid(b));
  }

  testing_support::FakeHttp http;
  Api* api = nullptr;
  Game* game = nullptr;
  FakeShell* shell = nullptr;
  FakeWorld* world_screen = nullptr;
  FakeParty* party = nullptr;
};

TEST_F(PlayerMenu, EntriesDependOnWhereAndWhatIsAllowed) {
  const std::string DUEL = "\u2694  Challenge to a duel", PARTY = "\u2694  Invite to Party",
                    GUILD = "\U0001F6E1  Invite to Guild", FRIEND = "\U0001F91D  Add Friend",
                    WHISPER = "\U0001F4AC  Whisper", BLOCK = "\U0001F6AB  Block Whispers",
                    UNBLOCK = "\U0001F513  Unblock Whispers";
  struct Case {
    InWorld in_world;
    bool world_active, party_ok, guild_ok, blocked;
    std::vector<std::string> want;
  };
  // The duel entry needs both conditions: the first row has an active world but InWorld::no, the
  // third InWorld::yes but an inactive world, and neither offers it.
  const Case cases[] = {
      {InWorld::no, true, false, false, false, {FRIEND, WHISPER, BLOCK}},
      {InWorld::yes, true, false, false, false, {DUEL, FRIEND, WHISPER, BLOCK}},
      {InWorld::yes, false, false, false, false, {FRIEND, WHISPER, BLOCK}},
      {InWorld::no, true, true, true, true, {PARTY, GUILD, FRIEND, WHISPER, UNBLOCK}},
      {InWorld::yes, true, true, true, false, {DUEL, PARTY, GUILD, FRIEND, WHISPER, BLOCK}},
  };
  // No close between rounds: each new menu replaces the one before, so entries() reads the current
  // case.
  for (const Case& c : cases) {
    world_screen->is_active = c.world_active;
    party->allowed = c.party_ok;
    shell->can_guild = c.guild_ok;
    shell->blocked = c.blocked;
    ui->player_menu("p7", "Ann", {200, 200}, c.in_world);
    EXPECT_EQ(entries(), c.want);
    EXPECT_EQ(ui->current_popup()->find_child_of_type<engine::Label>()->text(), "Ann");
  }
  // Nobody, or the player themself: no menu at all.
  ui->close_popup();
  ui->player_menu("", "Nobody", {0, 0});
  EXPECT_EQ(ui->current_popup(), nullptr);
  ui->player_menu("me", "Myself", {0, 0}, InWorld::yes);
  EXPECT_EQ(ui->current_popup(), nullptr);
}

TEST_F(PlayerMenu, EntriesCallThroughToTheirServices) {
  party->allowed = true;
  shell->can_guild = true;
  ui->player_menu("p7", "Ann", {200, 200});
  press("\u2694  Invite to Party");
  EXPECT_EQ(party->invited, std::vector<std::string>{"p7"});
  EXPECT_EQ(ui->current_popup(), nullptr);
  ui->player_menu("p7", "Ann", {200, 200});
  press("\U0001F6E1  Invite to Guild");
  ui->player_menu("p7", "Ann", {200, 200});
  press("\U0001F4AC  Whisper");
  ui->player_menu("p7", "Ann", {200, 200});
  press("\U0001F6AB  Block Whispers");
  // The party invitation went to FakeParty, hence three entries here, not four.
  EXPECT_EQ(shell->calls, (std::vector<std::string>{"guild p7", "whisper p7 Ann", "block p7 Ann"}));
  ui->chat_bubble("p7", "hi");
  ui->feedback();
  EXPECT_EQ(world_screen->bubbles, std::vector<std::string>{"p7:hi"});
  EXPECT_EQ(shell->calls.back(), "action feedback");

  // Without a main shell, passing on does nothing.
  ui->main.reset();
  ui->whisper("p7", "Ann");
  ui->action("map");
  // Guild, whisper, block and feedback make 4; the two calls after the reset added nothing.
  EXPECT_EQ(shell->calls.size(), 4u);
}

TEST_F(PlayerMenu, AddFriendShowsWhatTheServerSaid) {
  struct Case {
    // No value stands for a failed request, answered below with status 502 and an HTML body.
    std::optional<Json> reply;
    std::string toast;
  };
  const Case cases[] = {
      {Json{{"msg", "Request sent to Ann."}}, "Request sent to Ann."},
      {Json{{"error", "Already friends."}}, "Already friends."},
      {Json::object(), ""},
      {std::nullopt, "Couldn't send that."},
  };
  // Gives each case its own player id. The responder reads it by reference, so it may only grow
  // once the round's request has been answered.
  int i = 0;
  for (const Case& c : cases) {
    http.responder = [&](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
      EXPECT_TRUE(req.url.ends_with("/api/friends/request"));
      EXPECT_EQ(engine::json_parse(req.body), (Json{{"pid", "p" + std::to_string(i)}}));
      if (!c.reply) return testing_support::http_reply(502, {"Content-Type: text/html"}, "<html>");
      return testing_support::http_reply(200, {"Content-Type: application/json"},
                                         engine::json_dump(*c.reply));
    };
    ui->player_menu("p" + std::to_string(i), "Ann", {200, 200});
    press("\U0001F91D  Add Friend");
    // The reply comes back through the main queue, so draining and stepping alternate for a few
    // rounds until the toast is up.
    for (int f = 0; f < 5; ++f) {
      engine::drain_main_queue();
      step();
    }
    ASSERT_FALSE(ui->toast_panels().empty()) << i;
    // Toasts of earlier cases may still be showing, so the newest, at the back, is the one
    // compared. For the empty reply that means a toast with empty text.
    auto* label = ui->toast_panels().back()->find_child_of_type<engine::RichTextLabel>();
    EXPECT_EQ(label->get_parsed_text(), c.toast) << i;
    ++i;
  }
}

}  // namespace
}  // namespace nadrel::test
