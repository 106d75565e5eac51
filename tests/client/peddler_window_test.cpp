// The homestead peddler: its sections and stack maxima, and the window headless with real clicks:
// a stack bought through the quantity dialog, land behind a confirmation and other goods at once,
// owned and locked wares, sales, one request at a time, refusals, acknowledgements that are no
// record or never come, and the title kept across a new payload.
#include "client/ui/windows/peddler_window.h"
#include "client/ui/windows/quantity_dialog.h"
#include "tests/client/ui_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

TEST(PeddlerRules, SectionsAndStackMaxima) {
  // Sections hold positions in this array, and skipped entries still count: the two Seeds wares
  // sit at 1 and 3 although Curios lies between them. The sections come in a fixed order, Seeds
  // before Tools before Land, even though Land is first in the input.
  const Json items = Json::array({Json{{"cat", "Land"}}, Json{{"cat", "Seeds"}}, Json{{"cat", "Curios"}},
                                  Json{{"cat", "Seeds"}}, Json("junk"), Json{{"cat", "Tools"}}, Json::object()});
  const auto s = PeddlerWindow::sections(items);
  ASSERT_EQ(s.size(), 3u) << "an unknown category, a ware without one and a non-record are not listed";
  EXPECT_EQ(s[0].first, "Seeds");
  EXPECT_EQ(s[0].second, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(s[1].first, "Tools");
  EXPECT_EQ(s[2].first, "Land");
  EXPECT_TRUE(PeddlerWindow::sections(Json("nope")).empty());

  struct Case {
    std::int64_t price, gold, most;
  };
  // The most is gold divided by price, rounded down and held between 1 and 99: 30 / 12 gives 2, 5
  // / 12 gives 0 and is raised to 1, 10000 / 1 is cut to 99. A price of 0 counts as 1, so 40 gold
  // gives 40 without a division by zero, and negative gold still ends at 1.
  for (const Case& c : {Case{12, 30, 2}, Case{12, 5, 1}, Case{1, 10000, 99}, Case{0, 40, 40}, Case{50, -3, 1}})
    EXPECT_EQ(PeddlerWindow::stack_most(c.price, c.gold), c.most) << c.price << " " << c.gold;

  EXPECT_EQ(AckedRequest::id_text(Json{{"id", 7}}), "7");
  EXPECT_EQ(AckedRequest::id_text(Json{{"id", "chair"}}), "chair");
}

// One request as the window handed it over. Keeping the acknowledgement lets a test answer when it
// likes: at once, after the time-out, or after the window has closed.
struct Sent {
  std::string event;
  Json data;
  SocketIO::AckFn ack;
};

// The tests address these wares by position, so their order matters: seed is 0, land 1, chair 2,
// sapling 6. With 30 gold the seeds, the land and the chair are affordable, the sapling at 45 and
// the bed at 350 are not. The sapling has a log in place of a herb, and the candle has no count.
const Json kWares{
    {"name", "Rur the Peddler"},
    {"gold", 30},
    {"items", Json::array({Json{{"id", "seed"}, {"name", "Healroot Seeds"}, {"price", 12}, {"cat", "Seeds"},
                                {"herb", "Healroot"}, {"stack", true}, {"have", 3}},
                           Json{{"id", "land"}, {"name", "East Field"}, {"price", 20}, {"cat", "Land"}},
                           Json{{"id", 7}, {"name", "Chair"}, {"price", 10}, {"cat", "Furniture"}},
                           Json{{"id", "can"}, {"name", "Can"}, {"price", 5}, {"cat", "Tools"}, {"owned", true}},
                           Json{{"id", "sickle"}, {"name", "Sickle"}, {"price", 5}, {"cat", "Tools"},
                                {"locked", "Reach level 20"}},
                           Json{{"id", "bed"}, {"name", "Bed"}, {"price", 350}, {"cat", "Furniture"}},
                           Json{{"id", "sap"}, {"name", "Pine Sapling"}, {"price", 45}, {"cat", "Saplings"},
                                {"log", "Pine Log"}, {"stack", true}},
                           Json{{"id", "x"}, {"name", "Crate"}, {"price", 1}, {"cat", "Curios"}}})},
    {"sell", Json::array({Json{{"id", "chair"}, {"name", "Chair"}, {"have", 2}, {"value", 40}},
                          Json{{"id", "candle"}, {"name", "Candle"}, {"value", 15}}})}};

class PeddlerWindowTest : public test::UiFixture {
 protected:
  // The sender is replaced before the window is opened and filled, so its requests land in the
  // sent list. The ui takes ownership; win is a plain pointer and must not be used once the window
  // has been closed.
  PeddlerWindow* open(const Json& payload) {
    auto w = std::make_unique<PeddlerWindow>();
    w->requests.sender = [this](const std::string& e, const Json& d, SocketIO::AckFn a) { sent.push_back({e, d, a}); };
    win = ui->open(std::move(w), "peddler");
    win->setup(payload);
    step();
    step();
    return win;
  }
  // The last of the open windows counts as the topmost, which is how a test finds a dialog it has
  // just caused.
  GameWindow* top() {
    auto all = ui->open_windows();
    return all.empty() ? nullptr : all.back();
  }
  // Walks parents before children and skips labels that are hidden anywhere up the tree, so a
  // position in the result stands for the order in which the list shows its texts.
  static void labels(engine::Node* n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<engine::Label*>(n); l && l->is_visible_in_tree()) out.push_back(l->text());
    for (const auto& c : n->children()) labels(c.get(), out);
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    labels(win->list(), out);
    return out;
  }
  // Matches the whole button text and appends in tree order; a button in a window added later
  // therefore comes after those of the window beneath it.
  static void shown_buttons(engine::Node* n, const std::string& label, std::vector<engine::Button*>& out) {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == label && b->is_visible_in_tree()) out.push_back(b);
    for (const auto& c : n->children()) shown_buttons(c.get(), label, out);
  }
  engine::Button* buy_of(std::size_t nth) { return win->buy_buttons().at(nth); }
  // Clicks at the middle of the button through the input path, so the button has to be within the
  // visible area. A row that needs scrolling is asked for through _buy instead.
  void press(engine::Button* b) {
    click(mid(b));
    step();
    step();
  }

  PeddlerWindow* win = nullptr;
  std::vector<Sent> sent;
};

TEST_F(PeddlerWindowTest, SectionsRowsAndTheStackDialog) {
  open(kWares);
  EXPECT_EQ(win->title_label->text(), "Rur the Peddler \u00b7 Wares");
  EXPECT_EQ(win->gold_label()->text(), "30 g");
  const auto t = texts();
  // A text that is not found gives the size of the list: less than the size means present, equal
  // to it means absent.
  const auto at = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
  ASSERT_LT(at("Sell to Rur (from your store)"), std::ptrdiff_t(t.size()));
  EXPECT_LT(at("Sell to Rur (from your store)"), at("Seeds"));
  EXPECT_LT(at("Seeds"), at("Saplings"));
  EXPECT_LT(at("Tools"), at("Furniture"));
  EXPECT_LT(at("Furniture"), at("Land"));
  EXPECT_EQ(at("Crate"), std::ptrdiff_t(t.size())) << "an unknown category is not listed";
  EXPECT_LT(at("Healroot Seeds   (you have 3)"), std::ptrdiff_t(t.size()));
  EXPECT_LT(at("Owned"), std::ptrdiff_t(t.size()));
  EXPECT_LT(at("Reach level 20"), std::ptrdiff_t(t.size()));
  EXPECT_LT(at("Chair   \u00d72"), std::ptrdiff_t(t.size()));
  EXPECT_LT(at("Candle   \u00d71"), std::ptrdiff_t(t.size())) << "have defaults to 1";
  EXPECT_EQ(win->d["items"][6]["herb"], "Pine Log") << "a log stands for the missing herb";

  // Seeds, Saplings, Furniture (Chair, Bed), Land: Owned and locked have no button.
  ASSERT_EQ(win->buy_buttons().size(), 5u);
  EXPECT_FALSE(buy_of(0)->is_disabled());
  EXPECT_TRUE(buy_of(1)->is_disabled()) << "45 g with 30 gold";
  EXPECT_TRUE(buy_of(3)->is_disabled()) << "the bed at 350 g";

  press(buy_of(0));
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "BUY \u00b7 HOW MANY?");
  EXPECT_EQ(q->number->max_value(), 2) << "30 gold at 12";
  EXPECT_EQ(q->value(), 2) << "the smaller of 5 and the most";
  EXPECT_EQ(q->total_line->text(), "24 gold");
  click(mid(q->ok_button));
  step();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "plot_buy");
  EXPECT_EQ(sent[0].data, (Json{{"id", "seed"}, {"qty", 2}}));
  EXPECT_TRUE(win->busy());
  for (auto* b : win->buy_buttons()) EXPECT_TRUE(b->is_disabled());
  for (auto* b : win->sell_buttons()) EXPECT_TRUE(b->is_disabled());
  // _buy counts wares, while buy_of counts buttons. Ware 2 is the chair at 10 gold, which is
  // affordable and needs no dialog, so the request still waiting is what holds it back.
  win->_buy(2);
  EXPECT_EQ(sent.size(), 1u) << "one request at a time";

  // The answer carries a new payload: it replaces lists and gold, not the title.
  Json next = kWares;
  next["name"] = "Someone Else";
  next["gold"] = 6;
  next["ok"] = true;
  next["msg"] = "Bought 2\u00d7 Healroot Seeds.";
  sent[0].ack(next);
  step();
  EXPECT_FALSE(win->busy());
  EXPECT_EQ(win->status_text, "Bought 2\u00d7 Healroot Seeds.");
  EXPECT_TRUE(win->status_success);
  EXPECT_EQ(win->gold_label()->text(), "6 g");
  EXPECT_EQ(win->title_label->text(), "Rur the Peddler \u00b7 Wares");
  EXPECT_TRUE(buy_of(0)->is_disabled()) << "6 gold is below 12";
}

TEST_F(PeddlerWindowTest, LandConfirmsOtherGoodsBuyAtOnceAndAnswersThatFail) {
  // With this much gold no price disables a button, which leaves the path of each purchase as the
  // thing under test.
  Json rich = kWares;
  rich["gold"] = 10000;
  open(rich);
  // The chair (id 7) at once, its id as text.
  press(buy_of(2));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (Json{{"id", "7"}, {"qty", 1}}));
  EXPECT_EQ(top(), win);
  // A refusal without text, without a payload.
  sent[0].ack(Json{{"ok", false}});
  EXPECT_EQ(win->status_text, PeddlerWindow::BUY_FAILED_TEXT);
  EXPECT_FALSE(win->status_success);

  // Land asks first (its row lies below the fold: asked for directly).
  win->_buy(1);
  step();
  step();
  EXPECT_EQ(sent.size(), 1u);
  std::vector<engine::Button*> buys;
  // The search starts at the root because the confirmation is not part of the peddler window. More
  // hits than the window has buy buttons proves that it is open, and the last hit is its button.
  shown_buttons(ui->root, "Buy", buys);
  ASSERT_GT(buys.size(), win->buy_buttons().size()) << "the confirmation's button";
  press(buys.back());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data, (Json{{"id", "land"}, {"qty", 1}}));
  // Not a record: the window is free again and redrawn.
  sent[1].ack(Json("done"));
  EXPECT_FALSE(win->busy());
  EXPECT_FALSE(buy_of(0)->is_disabled());

  // A stack at 1 g with ten thousand gold: up to 99, starting at 5.
  Json cheap = rich;
  cheap["items"][0]["price"] = 1;
  // Puts the payload in place and redraws without going through setup or a request. The dialog
  // then offers min(10000 / 1, 99) = 99 and starts at min(5, 99) = 5.
  win->d = cheap;
  win->_render();
  press(buy_of(0));
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->number->max_value(), 99);
  EXPECT_EQ(q->value(), 5);
  // Closing without OK buys nothing: the next purchase is the third request, not the fourth.
  q->close();
  step();

  // An acknowledgement that never comes frees the window after the time-out.
  press(buy_of(2));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(win->busy());
  run(AckedRequest::TIMEOUT_S + 0.5, 0.25);
  EXPECT_FALSE(win->busy());
  EXPECT_EQ(win->status_text, AckedRequest::NO_ANSWER_TEXT);
  EXPECT_FALSE(buy_of(2)->is_disabled());
  sent[2].ack(Json{{"ok", true}, {"msg", "late"}});
  EXPECT_EQ(win->status_text, AckedRequest::NO_ANSWER_TEXT) << "a late answer is dropped";
}

TEST_F(PeddlerWindowTest, SellingOneAtOnceOrHowMany) {
  open(kWares);
  ASSERT_EQ(win->sell_buttons().size(), 2u);
  press(win->sell_buttons()[1]);
  ASSERT_EQ(sent.size(), 1u) << "a single candle sells at once";
  EXPECT_EQ(sent[0].event, "plot_sell");
  // A sale names its ware under "k", a purchase under "id".
  EXPECT_EQ(sent[0].data, (Json{{"k", "candle"}, {"qty", 1}}));
  sent[0].ack(Json{{"error", "Not today."}});
  EXPECT_EQ(win->status_text, "Not today.");

  press(win->sell_buttons()[0]);
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "SELL \u00b7 HOW MANY?");
  EXPECT_EQ(q->value(), 1);
  // A sale starts at 1, unlike a purchase, which starts at up to 5. The button raises it to the 2
  // chairs in store, worth 2 × 40 = 80.
  press(q->max_button);
  EXPECT_EQ(q->max_button->text(), "All");
  EXPECT_EQ(q->total_line->text(), "+80 gold");
  click(mid(q->ok_button));
  step();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data, (Json{{"k", "chair"}, {"qty", 2}}));
  // Closing mid-wait: the late answer finds no window.
  win->close();
  step();
  step();
  sent[1].ack(Json{{"ok", true}, {"items", Json::array()}});
  EXPECT_EQ(ui->get_window_by_key("peddler"), nullptr);
}

}  // namespace
}  // namespace nadrel
