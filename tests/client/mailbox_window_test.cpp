// The mailbox: its rules (selection after a load, gold amounts, row lines, the claim line, what a
// take says), and the window headless against a scripted server: opening selects and marks the
// first letter, the reader's buttons per letter state, a take whose message stays through the
// reload, deleting, a failed load, and the latest load winning over a slower earlier one.
#include "client/game.h"
#include "client/ui/windows/mailbox_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// Builds one letter as the server sends it. The keys of extra are written last, so one that
// repeats a base key replaces it. Sender and time are fixed because the row texts expected below
// spell them out.
Json letter(int id, const std::string& subject, bool read, Json extra = Json::object()) {
  Json l{{"id", id}, {"subject", subject}, {"sender", "Nadrel Shop"}, {"created_at", "2026-12-30 18:42"}, {"read", read}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

const Json kGold = Json::array({Json{{"kind", "gold"}, {"qty", 25000}}});
const Json kItems = Json::array({Json{{"kind", "item"}, {"name", "Hunting Bow"}, {"tier", "legendary"}, {"item_type", "weapon"},
                                      {"qty", 1}, {"max_roll", true}}});

// Four letters, one for each state the reader tells apart: items waiting, gold waiting, refunded,
// and plain text. The tests rely on this order, so rows()[1] and mail[1] are both letter 4, and on
// the count of 2, which matches the two letters with read false.
Json box() {
  return Json{{"unread", 2},
              {"mail", Json::array({letter(5, "Your purchase", false, {{"can_take", true}, {"attachments", kItems}}),
                                    letter(4, "A gift", false, {{"can_take", true}, {"attachments", kGold}}),
                                    letter(3, "Refunded wings", true, {{"revoked", true}, {"attachments", kItems}}),
                                    letter(1, "Welcome", true, {{"body", "Hello there."}})})}};
}

RequestResult reply(bool ok, Json body) {
  RequestResult r;
  r.ok = ok;
  r.code = ok ? 200 : 500;
  r.json = std::move(body);
  return r;
}

TEST(MailboxRules, SelectionGoldRowsClaimsAndTakes) {
  // With letters 7 and 9 loaded, 9 is still there and stays selected; 3 and -1 match no letter and
  // fall back to 7, the first. An empty list has no first letter and gives -1.
  const std::vector<MailLetter> mail{MailLetter::from(letter(7, "a", true)), MailLetter::from(letter(9, "b", true))};
  EXPECT_EQ(MailboxWindow::selection_after(mail, 9), 9);
  EXPECT_EQ(MailboxWindow::selection_after(mail, 3), 7) << "a letter gone: the first";
  EXPECT_EQ(MailboxWindow::selection_after(mail, -1), 7);
  EXPECT_EQ(MailboxWindow::selection_after({}, 9), -1);

  for (auto [amount, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {999, "◉ 999 gold"}, {1000, "◉ 1,000 gold"}, {1234567, "◉ 1,234,567 gold"}})
    EXPECT_EQ(MailboxWindow::gold_text(amount), text);

  // One letter is changed step by step here. Its read flag stays false throughout, so the envelope
  // leaving the row once can_take is false shows that the mark means something to take, not
  // something unread.
  MailLetter l = MailLetter::from(letter(1, "Gift", false, {{"can_take", true}}));
  EXPECT_EQ(MailboxWindow::row_text(l), "Gift  ✉\nNadrel Shop · 2026-12-30 18:42");
  EXPECT_EQ(MailboxWindow::claim_line(l), "") << "waiting: the Take button instead";
  l.can_take = false;
  EXPECT_EQ(MailboxWindow::row_text(l), "Gift\nNadrel Shop · 2026-12-30 18:42");
  l.claimed = true;
  l.claimed_by = "Aria";
  EXPECT_EQ(MailboxWindow::claim_line(l), "Taken by Aria.");
  // claimed and claimed_by are still set at this point, so the refund text has to be chosen ahead
  // of the taker's name.
  l.revoked = true;
  EXPECT_EQ(MailboxWindow::claim_line(l), MailboxWindow::REFUNDED_TEXT) << "refunded wins";
  EXPECT_FALSE(MailLetter::from(Json{{"id", 2}}).read) << "no key: unread";

  // A take's reply and what the window makes of it. An error text in the body decides before the
  // HTTP result: with ok true the take still fails, and with ok false it replaces the general
  // failure text. An empty got list counts as success with its own text.
  struct Case {
    RequestResult r;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {reply(false, Json()), MailboxWindow::TAKE_FAILED_TEXT, false},
      {reply(true, Json{{"error", "Your bag is full."}}), "Your bag is full.", false},
      {reply(false, Json{{"error", "That game session has ended."}}), "That game session has ended.", false},
      {reply(true, Json{{"got", Json::array()}}), MailboxWindow::NOTHING_LEFT_TEXT, true},
      {reply(true, Json{{"got", Json::array({"25,000 gold", "Hunting Bow"})}}), "✦ Into your bag: 25,000 gold, Hunting Bow", true},
  };
  for (const Case& c : cases) {
    const auto out = MailboxWindow::take_outcome(c.r);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.ok, c.ok) << c.text;
  }
}

// Puts a Game under the tree's root before any window opens, since the window writes its unread
// count there and a take sends the session id held there.
class MailboxWindowTest : public test::HttpWindowFixture {
 protected:
  MailboxWindowTest() { game = tree->root()->make_child<Game>(); }

  // The window belongs to ui once opened; win only borrows it. After setup() the settle() lets the
  // first load go out, so a test has to answer /api/mail before it looks at rows.
  MailboxWindow* open() {
    win = ui->open(std::make_unique<MailboxWindow>(), "mail");
    win->setup();
    settle();
    return win;
  }
  std::vector<std::string> reader_texts() { return texts(win->reader()); }
  bool reader_shows(const std::string& t) {
    auto all = reader_texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  engine::Button* reader_button(const std::string& text) { return button_named(win->reader(), text); }

  Game* game = nullptr;
  MailboxWindow* win = nullptr;
};

TEST_F(MailboxWindowTest, OpeningSelectsTheFirstLetterAndTheReaderFollowsItsState) {
  open();
  EXPECT_EQ(win->status_text, MailboxWindow::LOADING_TEXT);
  answer("/api/mail", box());
  EXPECT_EQ(win->status_text, "");
  EXPECT_EQ(win->_sel, 5);
  // The letter turns read in the window before the server has answered the mark, while the unread
  // count waits: it stays at 2 until the reply brings 1.
  EXPECT_TRUE(win->selected()->read) << "shown read at once";
  EXPECT_EQ(game->mail_unread, 2) << "the load's count";
  answer("/api/mail/5/read", Json{{"unread", 1}});
  EXPECT_EQ(game->mail_unread, 1);
  ASSERT_EQ(win->rows().size(), 4u);
  EXPECT_EQ(win->rows()[0]->text(), "Your purchase  ✉\nNadrel Shop · 2026-12-30 18:42");

  // A letter whose items wait: "Take", no delete; the item cell's tip tells the max roll.
  EXPECT_TRUE(reader_button("Take"));
  EXPECT_FALSE(reader_button("Delete letter"));
  auto* cell = static_cast<engine::Control*>(win->reader()->find_child("attachments")->children().front().get());
  EXPECT_NE(cell->tooltip_text().find("\n★ Max roll"), std::string::npos);

  // The gift: its gold line; the refunded purchase: its note and a delete; the plain letter: body.
  click(mid(win->rows()[1]));
  settle();
  EXPECT_TRUE(reader_shows("◉ 25,000 gold"));
  EXPECT_EQ(bodies("/api/mail/4/read").size(), 1u);
  click(mid(win->rows()[2]));
  settle();
  EXPECT_TRUE(reader_shows(MailboxWindow::REFUNDED_TEXT));
  EXPECT_TRUE(reader_button("Delete letter"));
  EXPECT_TRUE(bodies("/api/mail/3/read").empty()) << "a read letter is not marked again";
  click(mid(win->rows()[3]));
  settle();
  EXPECT_TRUE(reader_shows("Hello there."));
  EXPECT_FALSE(reader_shows("Attached"));
  EXPECT_TRUE(reader_button("Delete letter")) << "a letter without attachments can be deleted";
}

TEST_F(MailboxWindowTest, ATakeKeepsItsMessageThroughTheReloadAndDeletingMovesTheSelection) {
  open();
  answer("/api/mail", box());
  click(mid(win->rows()[1]));
  settle();
  // Set before the click, because the take's request body has to carry this session id.
  game->session_id = "s1";
  click(mid(reader_button("Take")));
  settle();
  EXPECT_EQ(win->status_text, MailboxWindow::TAKING_TEXT);
  EXPECT_EQ(bodies("/api/mail/4/take"), (std::vector<Json>{{{"session_id", "s1"}}}));
  answer("/api/mail/4/take", Json{{"ok", true}, {"got", Json::array({"25,000 gold"})}});
  EXPECT_EQ(win->status_text, "✦ Into your bag: 25,000 gold");
  // The reload that follows the take gets the same box with letter 4 marked as taken, so what
  // changes in the reader comes from the claim.
  Json after = box();
  after["mail"][1]["can_take"] = false;
  after["mail"][1]["claimed"] = true;
  after["mail"][1]["claimed_by"] = "Aria";
  answer("/api/mail", after);
  EXPECT_EQ(win->_sel, 4) << "the selection stays on the letter";
  EXPECT_EQ(win->status_text, "✦ Into your bag: 25,000 gold") << "kept through the reload";
  EXPECT_TRUE(reader_shows("Taken by Aria."));
  ASSERT_TRUE(reader_button("Delete letter"));

  // A refused take does not reload; a refused delete keeps the selection.
  click(mid(button_named(win, "Take all")));
  settle();
  EXPECT_EQ(win->status_text, MailboxWindow::TAKING_ALL_TEXT);
  answer("/api/mail/take-all", Json{{"error", "Your bag is full."}});
  EXPECT_EQ(win->status_color, Style::DANGER);
  EXPECT_FALSE(waiting("/api/mail")) << "no reload after a refusal";
  click(mid(reader_button("Delete letter")));
  settle();
  answer("/api/mail/4/delete", Json{{"error", "Not yet."}}, 409);
  EXPECT_EQ(win->status_text, "Not yet.");
  EXPECT_EQ(win->_sel, 4);
  click(mid(reader_button("Delete letter")));
  settle();
  answer("/api/mail/4/delete", Json{{"ok", true}});
  // Index 1 is letter 4, the one just deleted. Its id is no longer in the list, so the selection
  // falls to the first letter, 5, and not to the neighbour 3.
  Json gone = after;
  gone["mail"].erase(1);
  answer("/api/mail", gone);
  EXPECT_EQ(win->_sel, 5) << "the first letter of the new list";
  EXPECT_EQ(win->status_text, "") << "a plain reload clears the status";
}

TEST_F(MailboxWindowTest, FailedAndOverlappingLoads) {
  open();
  answer("/api/mail", box());
  win->_load(true);
  win->_load(true);
  settle();
  // The earlier of the two answers last with an empty box: it was overtaken and is dropped.
  auto first = waiting("/api/mail");
  ASSERT_TRUE(first);
  // This empty box must not reach the list even though the newer request is still open: the rows
  // stay at four, not zero.
  first->answer(testing_support::http_reply(200, {"Content-Type: application/json"}, R"({"mail": [], "unread": 0})"));
  settle();
  EXPECT_EQ(win->rows().size(), 4u);
  // The body is not JSON and holds no error to quote, so the status shows the HTTP code instead.
  answer_text("/api/mail", 502, "<html>");
  EXPECT_EQ(win->status_text, "Couldn't load your mail (502).");
  EXPECT_EQ(win->rows().size(), 4u) << "the list stays as it was";

  // A load that succeeds with no letters does clear the rows, unlike the failed one, and leaves
  // one placeholder text in the list and one in the reader.
  win->_load();
  settle();
  answer("/api/mail", Json{{"mail", Json::array()}, {"unread", 0}});
  EXPECT_TRUE(button_named(win, "Take all")) << "still offered";
  auto t = texts(win->list());
  EXPECT_EQ(t, std::vector<std::string>{MailboxWindow::EMPTY_LIST_TEXT});
  EXPECT_EQ(texts(win->reader()), std::vector<std::string>{MailboxWindow::EMPTY_READER_TEXT});
  click(mid(button_named(win, "Take all")));
  settle();
  answer("/api/mail/take-all", Json{{"ok", true}, {"got", Json::array()}});
  EXPECT_EQ(win->status_text, MailboxWindow::NOTHING_LEFT_TEXT);
}

}  // namespace
}  // namespace nadrel
