// The friends window: the view drawn from a state (sections, counts, the `max` default, the
// permission labels and tips), and the window headless against a scripted server: adding by name,
// failures of every shape (a 200 reply with `error` among them), a permission change whose reply
// lacks the state, removal after a confirmation, and the latest load winning.
#include "client/ui/windows/friends_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// The state most tests start from. Oren has neither `online` nor `perm` on purpose, so his row
// shows the defaults.
const Json kState{
    {"incoming", Json::array({Json{{"pid", "p_bob"}, {"name", "Bob"}, {"online", true}}})},
    {"friends", Json::array({Json{{"pid", "p2"}, {"name", "Mira"}, {"online", true}, {"perm", "builder"}, {"their_perm", "visitor"}},
                             Json{{"pid", "p3"}, {"name", "Oren"}}})},
    {"outgoing", Json::array({Json{{"pid", "p_eli"}, {"name", "Elira"}}})},
    {"max", 50}};

// Reads states with fields left out and checks what stands in for them, without any window.
TEST(FriendsRules, StateDefaultsAndPermissionTexts) {
  const FriendsState s = FriendsState::from(Json{{"friends", Json::array({Json{{"pid", 7}, {"name", "Oren"}}})}});
  ASSERT_EQ(s.friends.size(), 1u);
  EXPECT_EQ(s.friends[0].pid, "7") << "a numeric pid reads as text";
  EXPECT_FALSE(s.friends[0].online);
  EXPECT_EQ(s.friends[0].perm, "helper");
  // Unlike `perm`, a missing `their_perm` stays empty, and the row then has no "lets you" label.
  EXPECT_EQ(s.friends[0].their_perm, "");
  // Without `max` the limit reads as 100; kState brings its own 50.
  EXPECT_EQ(FriendsWindow::friends_heading(s), "Friends  ·  1 / 100");
  EXPECT_EQ(FriendsWindow::friends_heading(FriendsState::from(kState)), "Friends  ·  2 / 50");
  // A reply that is an array where an object is expected reads as an empty state.
  EXPECT_TRUE(FriendsState::from(Json::array()).friends.empty());

  // The last case is a permission the window does not know: its label is the key itself and both
  // tips are empty.
  struct Case {
    const char* perm;
    const char* label;
    const char* their_tip;
  };
  const Case cases[] = {
      {"visitor", "Visitor", "On their homestead you may look around your homestead."},
      {"helper", "Helper", "On their homestead you may also water, weed, plant and harvest (the harvest is yours)."},
      {"builder", "Builder", "On their homestead you may also place furniture and build your house."},
      {"owner", "owner", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FriendsWindow::perm_label(c.perm), c.label);
    EXPECT_EQ(FriendsWindow::their_tip(c.perm), c.their_tip);
  }
  EXPECT_EQ(FriendsWindow::perm_tip("owner"), "");
}

// The fixture opens the window against the scripted server and finds its rows by the texts they
// show, so the tests do not depend on how a row is laid out.
class FriendsWindowTest : public test::HttpWindowFixture {
 protected:
  // The setup asks for the list, and settle() lets that request go out before it is answered; with
  // the order changed there would be no request waiting for the answer.
  FriendsWindow* open(const Json& state) {
    win = ui->open(std::make_unique<FriendsWindow>(), "friends");
    win->setup();
    settle();
    answer("/api/friends", state);
    return win;
  }
  std::vector<std::string> list_texts() { return texts(win->list()); }
  // Compares whole texts, so a heading with another count does not match.
  bool shows(const std::string& text) {
    auto t = list_texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // The row whose name is `name`.
  engine::Control* row(const std::string& name) {
    // Looks at the list's direct children and takes the first with a text equal to the name. The
    // result is null when there is none, which tests use to show that a row is gone.
    for (auto& c : win->list()->children()) {
      auto t = texts(c.get());
      if (std::find(t.begin(), t.end(), name) != t.end()) return static_cast<engine::Control*>(c.get());
    }
    return nullptr;
  }
  engine::Label* named_label(engine::Node* under, const std::string& node_name) {
    // Null when there is no such child or it is not a label; the tests for a missing dot or "lets
    // you" text rely on it.
    return dynamic_cast<engine::Label*>(under->find_child(node_name));
  }

  // Set by open(). The UI was handed the window itself, so this must not be used once the window
  // is closed.
  FriendsWindow* win = nullptr;
};

TEST_F(FriendsWindowTest, TheListShowsEverySectionInOrder) {
  open(kState);
  const auto t = list_texts();
  const std::vector<std::string> headings{"Friend requests", "Friends  ·  2 / 50", "Sent requests"};
  // Gives a text's place in the list. A text that is not found gets the place after the last one,
  // so it fails when it is expected before another.
  auto at = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
  EXPECT_LT(at(headings[0]), at("Bob"));
  EXPECT_LT(at("Bob"), at(headings[1]));
  EXPECT_LT(at("Oren"), at(headings[2]));
  EXPECT_LT(at("Elira"), at(FriendsWindow::CLOSING_NOTE_TEXT));
  EXPECT_FALSE(shows(FriendsWindow::NO_FRIENDS_TEXT));

  // Mira: online, lets the player visit, may build; Oren: offline, nothing set.
  engine::Control* mira = row("Mira");
  EXPECT_EQ(named_label(mira, "dot")->tooltip_text(), "In the game");
  EXPECT_EQ(named_label(mira, "name")->theme_color("font_color"), Style::TEXT_BRIGHT);
  // The two directions must not be mixed up: this label comes from `their_perm`, what Mira allows
  // the player, while the drop-down below shows `perm`, what the player allows Mira.
  EXPECT_EQ(named_label(mira, "lets_you")->text(), "lets you: Visitor");
  auto* perm = dynamic_cast<engine::DropDown*>(mira->find_child("perm"));
  ASSERT_TRUE(perm);
  EXPECT_EQ(perm->selected_key(), "builder");
  EXPECT_EQ(perm->tooltip_text(), "What Mira may do on your homestead");
  EXPECT_EQ(perm->item_count(), 3);
  engine::Control* oren = row("Oren");
  EXPECT_EQ(named_label(oren, "dot")->tooltip_text(), "Offline");
  EXPECT_EQ(named_label(oren, "name")->theme_color("font_color"), Style::DIM);
  EXPECT_FALSE(named_label(oren, "lets_you"));
  // Oren's state names no permission, so the drop-down shows the default.
  EXPECT_EQ(dynamic_cast<engine::DropDown*>(oren->find_child("perm"))->selected_key(), "helper");
  engine::Control* elira = row("Elira");
  EXPECT_FALSE(named_label(elira, "dot")) << "a sent request has no dot";
  EXPECT_EQ(named_label(elira, "name")->theme_color("font_color"), Style::TEXT_BRIGHT);
  EXPECT_TRUE(button_named(elira, "Cancel"));
  EXPECT_TRUE(button_named(row("Bob"), "Accept"));

  // With no requests either way: only the friends heading, its note and the closing note.
  win->refresh();
  settle();
  answer("/api/friends", Json::object());
  EXPECT_EQ(list_texts(), (std::vector<std::string>{"Friends  ·  0 / 100", FriendsWindow::NO_FRIENDS_TEXT,
                                                    FriendsWindow::CLOSING_NOTE_TEXT}));
}

TEST_F(FriendsWindowTest, ChangesShowTheServersAnswerAndFailuresOfEveryShape) {
  open(kState);
  // An empty name sends nothing; a name is trimmed, sent, and the field emptied.
  win->name_field()->set_text("   ");
  // The name is submitted both ways, here with the button and further down with the field's own
  // signal.
  click(mid(button_named(win, "Add friend")));
  settle();
  EXPECT_TRUE(bodies("/api/friends/request").empty());
  win->name_field()->set_text("  Wren ");
  // The signal carries the text with its spaces, so the trimming has to happen in the window.
  win->name_field()->text_submitted.emit(win->name_field()->text());
  settle();
  // The list holds every body sent to this path, so a single entry also shows that the blank name
  // sent nothing.
  EXPECT_EQ(bodies("/api/friends/request"), (std::vector<Json>{{{"name", "Wren"}}}));
  EXPECT_EQ(win->name_field()->text(), "");
  // The state after the request, without `incoming` in the reply below. Bob's row must therefore
  // disappear and not be kept from the old state.
  Json grown = kState;
  grown["outgoing"].push_back(Json{{"pid", "p_wren"}, {"name", "Wren"}});
  answer("/api/friends/request", Json{{"ok", true}, {"msg", "Friend request sent to Wren."}, {"outgoing", grown["outgoing"]},
                                      {"friends", grown["friends"]}});
  EXPECT_EQ(win->status_text, "Friend request sent to Wren.");
  EXPECT_TRUE(win->status_success);
  EXPECT_TRUE(row("Wren"));
  EXPECT_FALSE(row("Bob")) << "the reply's state replaced the old one whole";

  struct Failure {
    int code;
    bool json;
    Json body;
    const char* shown;
  };
  // The status code alone does not decide the text: an `error` is shown as it is even with a 200,
  // a JSON reply without one gives the general failure text, and a reply that is not JSON counts
  // as a connection problem.
  const Failure failures[] = {
      {200, true, Json{{"error", "You already asked Elira."}}, "You already asked Elira."},
      {404, true, Json{{"error", "Nobody called Zed is in the game."}}, "Nobody called Zed is in the game."},
      {500, true, Json::object(), FriendsWindow::FAILED_TEXT},
      {502, false, Json(), FriendsWindow::CONNECTION_TEXT},
  };
  for (const Failure& f : failures) {
    win->add("Zed");
    settle();
    if (f.json) {
      answer("/api/friends/request", f.body, f.code);
    } else {
      // A gateway's error page takes the place of the JSON reply.
      answer_text("/api/friends/request", f.code, "<html>bad gateway</html>");
    }
    EXPECT_EQ(win->status_text, f.shown) << f.code;
    EXPECT_FALSE(win->status_success) << f.code;
    // Wren came with the successful reply before the loop, so her row shows that a failure leaves
    // the last good state alone.
    EXPECT_TRUE(row("Wren")) << "the list stays as it was";
  }
}

TEST_F(FriendsWindowTest, APermissionChangeWithoutTheStateReloadsAndRemovalAsksFirst) {
  open(kState);
  auto* perm = dynamic_cast<engine::DropDown*>(row("Mira")->find_child("perm"));
  // Entry 0 is the visitor permission, and the window has to send its key, not its number.
  perm->item_selected.emit(0);
  settle();
  EXPECT_EQ(bodies("/api/friends/perm"), (std::vector<Json>{{{"pid", "p2"}, {"perm", "visitor"}}}));
  // This reply has a message but no lists, so the window must ask for the state by itself; the
  // answer to "/api/friends" below meets that request.
  answer("/api/friends/perm", Json{{"ok", true}, {"msg", "Mira is now a Visitor on your homestead."}});
  EXPECT_EQ(win->status_text, "Mira is now a Visitor on your homestead.");
  // A changed copy for the reload. With kState itself the drop-down would go back to "builder".
  Json after = kState;
  after["friends"][0]["perm"] = "visitor";
  answer("/api/friends", after);
  EXPECT_EQ(dynamic_cast<engine::DropDown*>(row("Mira")->find_child("perm"))->selected_key(), "visitor")
      << "the reload shows the value just chosen";

  // Remove asks first; Cancel sends nothing, the danger button posts.
  click(mid(button_named(row("Oren"), "Remove")));
  settle();
  engine::Button* cancel = button_named(ui->root, "Cancel");
  ASSERT_TRUE(cancel);
  click(mid(cancel));
  settle();
  EXPECT_TRUE(bodies("/api/friends/remove").empty());
  click(mid(button_named(row("Oren"), "Remove")));
  settle();
  // The question names the friend, so a wrong row would show here before anything is sent.
  std::vector<std::string> shown = texts(ui->root);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Remove Oren from your friends?"), shown.end());
  // The confirmation's own button is the last "Remove" in the tree (the overlay sits on top).
  engine::Button* yes = nullptr;
  // A std::function, since the lambda has to call itself. Each match overwrites the one before, so
  // after the buttons of the friends' rows the confirmation's is the one that remains.
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == "Remove") yes = b;
    for (auto& c : n->children()) walk(c.get());
  };
  walk(ui->root);
  click(mid(yes));
  settle();
  // One body with Oren's pid: the cancelled attempt before it has sent nothing.
  EXPECT_EQ(bodies("/api/friends/remove"), (std::vector<Json>{{{"pid", "p3"}}}));
}

TEST_F(FriendsWindowTest, TheLatestLoadWinsAndLateRepliesAreDropped) {
  open(kState);
  // Both loads are out before either is answered. The older one then gets an empty state, which
  // would remove Mira's row if it were applied.
  win->refresh();
  win->refresh();
  settle();
  auto first = waiting("/api/friends");
  ASSERT_TRUE(first);
  first->answer(testing_support::http_reply(200, {"Content-Type: application/json"}, Json::object().dump()));
  settle();
  EXPECT_TRUE(row("Mira")) << "an overtaken load is dropped";
  answer("/api/friends", Json{{"friends", Json::array({Json{{"pid", "p9"}, {"name", "Tamsin"}}})}});
  EXPECT_TRUE(row("Tamsin"));

  // The request is still waiting for its reply when the window closes.
  win->add("Zed");
  settle();
  win->close();
  settle();
  // Closing may have withdrawn the request, so there is a late reply to give only if a call is
  // still waiting.
  if (auto c = waiting("/api/friends/request"))
    c->answer(testing_support::http_reply(200, {"Content-Type: application/json"}, R"({"msg":"late"})"));
  settle();
  EXPECT_FALSE(ui->is_open("friends")) << "a reply after closing touches nothing";
}

}  // namespace
}  // namespace nadrel
