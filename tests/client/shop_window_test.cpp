// The town shop: its rules (the buy maximum, selection sums, the valuable list and the texts), and
// the window headless with real clicks: buying, selling one stack, the selection mode and its
// selling, acknowledgements that refuse or carry only the gold, inert entries, and closing.
#include "client/ui/item_cell.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/ui/windows/shop_window.h"
#include "tests/client/ui_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

// A quantity above 1 makes the entry a potion, otherwise it is a weapon. index is the bag index,
// which need not be the entry's place in the list.
Json sellable(const char* name, int index, int qty, int value, const char* tier = "common", int enh = 0) {
  return Json{{"name", name},   {"index", index}, {"quantity", qty},       {"value", value},
              {"tier", tier},   {"item_type", qty > 1 ? "potion" : "weapon"}, {"enhancement_level", enh}};
}

TEST(ShopRules, BuyMaximumSelectionAndTexts) {
  // Price comes first, then gold: 80 / 25 rounds down to 3, while 2000 / 25 = 80 is held at 50.
  EXPECT_EQ(ShopWindow::buy_most(25, 80), 3);
  EXPECT_EQ(ShopWindow::buy_most(25, 2000), 50);
  EXPECT_EQ(ShopWindow::buy_most(25, 10), 0);
  EXPECT_EQ(ShopWindow::buy_most(0, 7), 7) << "a missing price counts as 1";
  EXPECT_TRUE(ShopWindow::stackable("elixir"));
  EXPECT_FALSE(ShopWindow::stackable("material"));

  // A legendary item, an item at +3, a mythic one and two potion stacks of 5.
  const Json mine = Json::array({sellable("Bow", 0, 1, 150, "legendary"), sellable("Axe", 1, 1, 20, "common", 3),
                                 sellable("Potion", 2, 5, 8), sellable("Tonic", 3, 5, 10),
                                 sellable("Ashen Crown", 4, 1, 600, "mythic")});
  // The set holds places in the list, not bag indexes. The count adds quantities, 1 + 1 + 5 + 5 =
  // 12, and the sum adds value times quantity. Bow is valuable by its tier, Axe by its +3.
  ShopWindow::Selection s = ShopWindow::selection(mine, {0, 1, 2, 3, 9});
  EXPECT_EQ(s.places, (std::vector<int>{0, 1, 2, 3})) << "an index past the end is left out";
  EXPECT_EQ(s.count, 12);
  EXPECT_EQ(s.sum, 150 + 20 + 40 + 50);
  EXPECT_EQ(s.valuable, (std::vector<std::string>{"Bow", "Axe"}));
  EXPECT_EQ(ShopWindow::info_text(true, s), "12 items \u00b7 +260 g");
  EXPECT_EQ(ShopWindow::info_text(false, s), "");
  EXPECT_EQ(ShopWindow::info_text(true, ShopWindow::selection(mine, {})), "Tap items to select");
  EXPECT_EQ(ShopWindow::sell_selected_text(s),
            "Sell 12 items for 260 g?\nThis action is permanent.\n\nIncludes 2 valuable items:\n\u2022 Bow\n\u2022 Axe");

  s = ShopWindow::selection(mine, {4});
  EXPECT_EQ(ShopWindow::sell_selected_text(s),
            "Sell 1 item for 600 g?\nThis action is permanent.\n\nIncludes 1 valuable item:\n\u2022 Ashen Crown")
      << "a mythic item is warned of too";

  Json seven = Json::array();
  for (int i = 0; i < 7; ++i) seven.push_back(sellable(("Relic " + std::to_string(i)).c_str(), i, 1, 100, "epic"));
  s = ShopWindow::selection(seven, {0, 1, 2, 3, 4, 5, 6});
  const std::string text = ShopWindow::sell_selected_text(s);
  EXPECT_NE(text.find("Includes 7 valuable items:"), std::string::npos);
  EXPECT_NE(text.find("Relic 5"), std::string::npos);
  EXPECT_EQ(text.find("Relic 6"), std::string::npos) << "only the first six are listed";

  // The server's numbers win when present; without them the text falls back to the selection, 7
  // items at 100 each.
  EXPECT_EQ(ShopWindow::sold_text(Json{{"sold", 3}, {"sold_gold", 70}}, s), "\u2713 Sold 3 items for 70 g!");
  EXPECT_EQ(ShopWindow::sold_text(Json::object(), s), "\u2713 Sold 7 items for 700 g!");
}

// One request the window sent. The test plays the server by calling ack, more than once where it
// tries several answers on one request.
struct Sent {
  std::string event;
  Json data;
  SocketIO::AckFn ack;
};

// Opens a ShopWindow whose callbacks write to sent and answers, then drives it by clicks. A
// request stays unanswered until the test calls its ack, so the window can be checked before and
// after an answer.
class ShopWindowTest : public test::UiFixture {
 protected:
  ShopWindow* open(const Json& payload) {
    auto w = std::make_unique<ShopWindow>();
    // The callbacks are set before the window goes to ui, because std::move empties w; afterwards
    // it is reached through the plain pointer win.
    w->sender = [this](const std::string& e, const Json& d, SocketIO::AckFn a) { sent.push_back({e, d, a}); };
    w->answer = [this](const std::string& c) { answers.push_back(c); };
    win = ui->open(std::move(w), "shop");
    win->setup(payload);
    step();
    step();
    return win;
  }
  // Searches the tree under n for a Label with exactly this text. A hidden label counts too,
  // unlike in shown_buttons.
  static bool shows(engine::Node* n, const std::string& text) {
    if (auto* l = dynamic_cast<engine::Label*>(n); l && l->text() == text) return true;
    for (const auto& c : n->children())
      if (shows(c.get(), text)) return true;
    return false;
  }
  // Tests compare this with win to show that no dialog has opened over the shop.
  GameWindow* top() {
    auto all = ui->open_windows();
    return all.empty() ? nullptr : all.back();
  }
  ItemCell* sell_cell(std::string_view name) {
    for (ItemCell* c : win->sell_cells())
      if (engine::jstr(*c->item, "name") == name) return c;
    return nullptr;
  }
  // The last shown button with that label (a dialog's, over the window's own).
  static void shown_buttons(engine::Node* n, const std::string& label, std::vector<engine::Button*>& out) {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == label && b->is_visible_in_tree()) out.push_back(b);
    for (const auto& c : n->children()) shown_buttons(c.get(), label, out);
  }
  void press(const std::string& label) {
    std::vector<engine::Button*> found;
    shown_buttons(ui->root, label, found);
    // found is in tree order. With "Sell 4" on both the shop's button and the dialog's, taking the
    // first would press the shop's again.
    engine::Button* b = found.empty() ? nullptr : found.back();
    // A failed ASSERT returns from press alone; the calling test carries on.
    ASSERT_TRUE(b) << label;
    click(mid(b));
    step();
    step();
  }

  ShopWindow* win = nullptr;
  std::vector<Sent> sent;
  std::vector<std::string> answers;
};

// The bag entries stand at places 0, 1 and 2 but have bag indexes 4, 1 and none, so a request that
// mixed up the two would show.
const Json kShop{
    {"town_name", "Ashkar Market"},
    {"gold", 80},
    {"shop_items", Json::array({Json{{"name", "Health Potion"}, {"item_type", "potion"}, {"buy_price", 25}},
                                Json{{"name", "Iron Sword"}, {"item_type", "weapon"}, {"buy_price", 60}},
                                Json{{"name", "Ashen Blade"}, {"item_type", "weapon"}, {"tier", "mythic"},
                                     {"buy_price", 25000}, {"affordable", false}}})},
    {"my_items", Json::array({sellable("Tonic", 4, 3, 8), sellable("Bow", 1, 1, 150, "legendary"),
                              Json{{"name", "Lost Ring"}, {"value", 5}}})}};

TEST_F(ShopWindowTest, BuyingAskingTheServersPriceAndApplyingTheAnswer) {
  open(kShop);
  EXPECT_EQ(win->title_label->text(), "Ashkar Market");
  ASSERT_EQ(win->price_buttons().size(), 3u);
  EXPECT_EQ(win->price_buttons()[2]->text(), "25,000 g");
  EXPECT_TRUE(win->price_buttons()[2]->is_disabled());
  EXPECT_EQ(win->gold_label()->text(), "80 gold");

  click(mid(win->price_buttons()[0]));
  step();
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "BUY HOW MANY?");
  EXPECT_EQ(q->number->max_value(), 3) << "80 gold at 25 a piece";
  EXPECT_EQ(q->value(), 1);
  click(mid(q->max_button));
  step();
  EXPECT_EQ(q->total_line->text(), "75 gold");
  click(mid(q->ok_button));
  step();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "shop_buy");
  EXPECT_EQ(sent[0].data, (Json{{"item_index", 0}, {"item_name", "Health Potion"}, {"price", 25}, {"qty", 3}}));

  // A refusal: red, nothing changes.
  sent[0].ack(Json{{"error", "Not enough gold."}});
  EXPECT_EQ(win->status_text, "Not enough gold.");
  EXPECT_FALSE(win->status_success);
  // Sending the request takes nothing off the gold; it changes when an answer brings a new number.
  EXPECT_EQ(win->d["gold"], 80);
  // Not a record: nothing at all.
  sent[0].ack(Json("done"));
  EXPECT_EQ(win->status_text, "Not enough gold.");
  sent[0].ack(Json{{"gold", 5}, {"bought_label", "3\u00d7 Health Potion"}});
  EXPECT_EQ(win->status_text, "\u2713 Bought 3\u00d7 Health Potion!");
  EXPECT_EQ(win->gold_label()->text(), "5 gold");
  EXPECT_EQ(win->sell_cells().size(), 3u) << "only the gold came: the lists stay";

  // Gear asks to confirm; with too little gold for a potion, the status says so.
  click(mid(win->price_buttons()[1]));
  step();
  press("Buy");
  // Gold stands at 5 by now, and the request for the 60 g sword still goes out.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].data["qty"], 1);
  EXPECT_EQ(sent[1].data["price"], 60);
  click(mid(win->price_buttons()[0]));
  step();
  // buy_most(25, 5) is 0, so no quantity dialog opens and win stays on top.
  EXPECT_EQ(win->status_text, ShopWindow::NO_GOLD_TEXT);
  EXPECT_EQ(top(), win);
}

TEST_F(ShopWindowTest, SellingOneStackTheSelectionAndClosing) {
  open(kShop);
  // A stack of 3 at 8 each, all three chosen.
  click(mid(sell_cell("Tonic")));
  step();
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "SELL HOW MANY?");
  q->set_value(3);
  EXPECT_EQ(q->total_line->text(), "+24 gold");
  click(mid(q->ok_button));
  step();
  step();
  EXPECT_TRUE(button_named(ui->root, "Sell")) << "the confirmation";
  EXPECT_TRUE(shows(ui->root, "Sell 3\u00d7 Tonic for 24 g?\nThis action is permanent."));
  press("Sell");
  ASSERT_EQ(sent.size(), 1u);
  // 4 is Tonic's bag index, not its place 0, and no price is sent, unlike when buying. This
  // request is never answered, so the stack of 3 is still listed for the steps below.
  EXPECT_EQ(sent[0].data, (Json{{"item_index", 4}, {"item_name", "Tonic"}, {"qty", 3}}));

  // An entry without a bag index sells nothing.
  click(mid(sell_cell("Lost Ring")));
  step();
  EXPECT_EQ(top(), win);

  // The toggle pressed twice leaves nothing selected.
  click(mid(win->select_button()));
  step();
  EXPECT_EQ(win->select_button()->text(), "\u2715 Done");
  EXPECT_TRUE(win->sell_button()->is_disabled());
  EXPECT_EQ(win->info_label()->text(), "Tap items to select");
  click(mid(sell_cell("Tonic")));
  step();
  // picked holds places: Tonic is 0 here although its bag index is 4.
  EXPECT_EQ(win->picked, (std::set<int>{0}));
  click(mid(win->select_button()));
  step();
  click(mid(win->select_button()));
  step();
  EXPECT_TRUE(win->picked.empty());

  click(mid(win->all_button()));
  step();
  // All three places are picked, but Lost Ring has no bag index and stays out of the totals: 3 + 1
  // = 4 items and 3 * 8 + 150 = 174 g. With the ring it would be 5 and 179.
  EXPECT_EQ(win->sell_button()->text(), "Sell 4");
  EXPECT_EQ(win->info_label()->text(), "4 items \u00b7 +174 g");
  EXPECT_TRUE(sell_cell("Bow")->selected());
  click(mid(win->sell_button()));
  step();
  step();
  press("Sell 4");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].event, "shop_sell_many");
  // The order follows the places, Tonic before Bow, not the bag indexes.
  EXPECT_EQ(sent[1].data["items"],
            Json::array({Json{{"item_index", 4}, {"item_name", "Tonic"}, {"qty", 3}},
                         Json{{"item_index", 1}, {"item_name", "Bow"}, {"qty", 1}}}));
  sent[1].ack(Json{{"error", "No."}});
  EXPECT_EQ(win->picked.size(), 3u) << "a refusal keeps the selection";
  // 254 is 80 + 174. The answer also replaces the list, and places picked in the old one would
  // mean nothing in the new, so the selection has to be emptied.
  sent[1].ack(Json{{"gold", 254}, {"my_items", Json::array()}, {"sold", 4}, {"sold_gold", 174}});
  EXPECT_EQ(win->status_text, "\u2713 Sold 4 items for 174 g!");
  EXPECT_TRUE(win->picked.empty());
  EXPECT_TRUE(win->select_mode) << "selection mode stays";
  EXPECT_TRUE(shows(win, ShopWindow::NOTHING_TEXT));

  // Selling never calls answer; only closing does, with an empty string.
  EXPECT_TRUE(answers.empty());
  win->close();
  step();
  EXPECT_EQ(answers, std::vector<std::string>{""}) << "leaving the merchant, once";
}

}  // namespace
}  // namespace nadrel
