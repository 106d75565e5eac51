// The administrators' content tabs headless on a scripted transport: the item editor's payload
// (stored numbers kept unless edited, no name on an edit, the type list keeping an odd type), the
// offer editor's payload (only the chosen delivery, prices in cents), the Items view's cap and
// search, editing an item and the panel shown afresh only while its tab shows, town stock edited,
// saved and shown again after switching towns, pool chances, patch notes, and the 💎 Shop tab with
// its orders, details and test delivery.
#include "client/ui/windows/admin_item_editor.h"
#include "client/ui/windows/admin_offer_editor.h"
#include "client/ui/windows/admin_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using admin::CatalogueItem;
using admin::PremiumItem;
using engine::Json;

TEST(AdminItemEditorRules, PayloadKeepsStoredNumbersAndTheName) {
  struct Case {
    Json stored;
    bool touched;
    std::int64_t field;
    Json sent;
  };
  // The stored number goes out unless the field was touched, because the field may be unable to
  // show it: 150000 appears as 99999 and 2.5 as 2. Sending the field's value without an edit would
  // change an item nobody meant to change.
  const Case cases[] = {
      {Json(150000), false, 99999, Json(150000)},  // outside the bounds, never edited
      {Json(2.5), false, 2, Json(2.5)},            // a fraction, never edited
      {Json(2.5), true, 3, Json(3)},
      {Json(), false, 0, Json(0)},  // missing: the field's 0
      {Json(40), true, 40, Json(40)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdminItemEditor::number_to_send(c.stored, c.touched, c.field), c.sent) << c.stored.dump();

  const CatalogueItem coin = CatalogueItem::from(Json{{"name", "Map/Compass Kit"}, {"tier", "epic"}});
  // The order is fixed by position: effect value, value, buy price, lowest roll, highest roll.
  // Swapping two entries still compiles and would send numbers under the wrong keys.
  const std::array<Json, 5> n{Json(1), Json(2.5), Json(3), Json(0), Json(4)};
  const Json edit = AdminItemEditor::payload(&coin, "ignored", "epic", "mp_potion", n, " as typed ");
  EXPECT_FALSE(edit.contains("name")) << "an edit never sends the name";
  EXPECT_EQ(edit, (Json{{"tier", "epic"}, {"item_type", "mp_potion"}, {"effect_value", 1}, {"value", 2.5}, {"buy_price", 3},
                        {"variance_min", 0}, {"variance_max", 4}, {"description", " as typed "}}));
  // A null item means a new one: the name is sent, trimmed, and stands first although "buy_price"
  // sorts before it, so the body keeps the order in which its keys were added. The description in
  // the edit above keeps its outer blanks.
  const Json fresh = AdminItemEditor::payload(nullptr, "  Moon Dagger ", "common", "weapon", n, "");
  EXPECT_EQ(fresh.begin().key(), "name");
  EXPECT_EQ(fresh["name"], "Moon Dagger");
  // The slash becomes %2F and the space %20, which keeps the name a single path segment. A bare
  // slash would split it in two.
  EXPECT_EQ(AdminItemEditor::path_for(&coin), "/api/admin/items/Map%2FCompass%20Kit");
  EXPECT_EQ(AdminItemEditor::path_for(nullptr), "/api/admin/items");
  EXPECT_EQ(AdminItemEditor::method_for(&coin), "PUT");
  EXPECT_EQ(AdminItemEditor::title_for(&coin), "Edit — Map/Compass Kit");
  EXPECT_EQ(AdminItemEditor::title_for(nullptr), "New item");

  // "ring" is among the 11 known types, so nothing is added. An unknown type is appended as a
  // twelfth choice.
  EXPECT_EQ(AdminItemEditor::type_choices("ring").size(), 11u);
  const auto odd = AdminItemEditor::type_choices("mp_potion");
  ASSERT_EQ(odd.size(), 12u);
  EXPECT_EQ(odd.back().key, "mp_potion") << "an odd type stays choosable, so a save keeps it";
}

TEST(AdminOfferEditorRules, PayloadSendsTheChosenDeliveryInCents) {
  PremiumItem broken;
  broken.id = 9;
  broken.name = "Broken Offer";
  broken.delivery_type = "game_item";
  // This text is not valid JSON. The form then falls back to its defaults, a quantity of 1, 1000
  // gold and empty names, and the offer can still be opened and edited.
  broken.delivery_data = "{item_name: Epic";
  const AdminOfferEditor::Form d = AdminOfferEditor::form_for(&broken);
  EXPECT_EQ(d.quantity, 1);
  EXPECT_EQ(d.gold, 1000);
  EXPECT_EQ(d.item_name, "");
  EXPECT_EQ(d.title_id, "");

  // The delivery data arrives as a string that itself holds JSON, so it is parsed separately from
  // the offer. In the payloads below it goes out as a plain object.
  PremiumItem pouch = PremiumItem::from(Json{{"id", 1}, {"name", "Epic Gem Pouch"}, {"price_usd", 4.99}, {"delivery_type", "game_item"},
                                             {"delivery_data", R"({"item_name":"Epic Gem","quantity":3})"},
                                             {"image_data", "data:image/png;base64,AA"}, {"is_active", false}, {"sort_order", 10}});
  AdminOfferEditor::Form f = AdminOfferEditor::form_for(&pouch);
  EXPECT_EQ(f.item_name, "Epic Gem");
  EXPECT_EQ(f.quantity, 3);
  EXPECT_FALSE(f.is_active);
  // Only the delivery type changes here; the form still holds "Epic Gem" and 3. The payload must
  // leave those out and send just the amount, which is the default 1000 because the stored data
  // named none.
  f.delivery_type = "gold";
  f.is_active = true;
  // The price is rounded to whole cents: 2.499999 is 249.9999 cents, which becomes 250 and is sent
  // as 2.5.
  f.price_usd = 2.499999;
  f.name = "  Gold Pack ";
  const std::optional<Json> gold = AdminOfferEditor::payload(f, pouch.image_data);
  ASSERT_TRUE(gold);
  EXPECT_EQ(*gold, (Json{{"name", "Gold Pack"}, {"description", ""}, {"price_usd", 2.5}, {"delivery_type", "gold"},
                         {"delivery_data", Json{{"amount", 1000}}}, {"image_data", "data:image/png;base64,AA"},
                         {"is_active", true}, {"sort_order", 10}}));
  f.delivery_type = "title";
  f.title_id = " the Generous ";
  EXPECT_EQ((*AdminOfferEditor::payload(f, Json()))["delivery_data"], (Json{{"title_id", "the Generous"}}));
  EXPECT_TRUE((*AdminOfferEditor::payload(f, Json()))["image_data"].is_null()) << "a new offer has no picture";
  // The quantity of 3 read at the start has outlived the switches to gold and title, so changing
  // the type back and forth loses nothing already entered.
  f.delivery_type = "game_item";
  f.item_name = " Elixir ";
  EXPECT_EQ((*AdminOfferEditor::payload(f, Json()))["delivery_data"], (Json{{"item_name", "Elixir"}, {"quantity", 3}}));
  // The name is trimmed before it is tested, so blanks alone count as no name and the result is an
  // empty optional, not a body to send.
  f.name = "   ";
  EXPECT_FALSE(AdminOfferEditor::payload(f, Json())) << "Name required.";
  EXPECT_EQ(AdminOfferEditor::path_for(&pouch), "/api/admin/premium-shop/1");
  EXPECT_EQ(AdminWindow::_delete_offer_text("Epic Gem Pouch"), "Delete \"Epic Gem Pouch\" from the premium shop?");
}

// Three special items and 397 plain ones make 400, well past the 150 rows shown. "Map/Compass Kit"
// must stay first, as the stock rows fall back to the first name, and "Worn Coin" carries the
// numbers and the type that the editor cannot show as they are.
Json catalogue_json() {
  Json items = Json::array();
  items.push_back(Json{{"name", "Map/Compass Kit"}, {"item_type", "misc"}, {"tier", "common"}, {"value", 3}});
  items.push_back(Json{{"name", "Worn Coin"}, {"item_type", "mp_potion"}, {"tier", "uncommon"}, {"effect_value", 150000},
                       {"value", 2.5}, {"buy_price", 10}, {"variance_min", 0}, {"variance_max", 0}, {"description", "old"}});
  items.push_back(Json{{"name", "Odd Relic"}, {"tier", "rare"}});  // a tier the client does not know, no numbers
  for (int i = 0; i < 397; ++i)
    items.push_back(Json{{"name", fmt::format("iron piece {}", i)}, {"item_type", "weapon"}, {"tier", "epic"}, {"value", i}});
  return Json{{"items", items}};
}

class AdminContentTest : public test::HttpWindowFixture {
 protected:
  // Stops with the tab's own request still unanswered, so that each test supplies the reply it
  // needs. The window belongs to the ui, and the member only points at it.
  AdminWindow* open(int tab) {
    win = ui->open(std::make_unique<AdminWindow>(), "admin");
    win->setup();
    settle();
    win->show_tab(tab);
    settle();
    return win;
  }
  // Gives null both when no child has the name and when the child is of another type.
  template <class T = engine::Control>
  T* named(engine::Node* under, const std::string& name) {
    return dynamic_cast<T*>(under->find_child(name));
  }
  // The rows of a table built by _table: its cells past the headings, by columns.
  static std::size_t rows_of(const engine::GridContainer* g, std::size_t columns) {
    // The heading row must be present, since it is taken off before dividing. With 7 columns, 150
    // rows are 1057 children: (1057 - 7) / 7 = 150. A missing table counts as 0 rows.
    return g ? (g->child_count() - columns) / columns : 0;
  }
  static bool has_text(const engine::Node* n, const std::string& t) {
    const auto all = texts(n);
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  // The signal is emitted by hand so that the window reacts as it would to a user's choice.
  // ASSERT_TRUE leaves only this helper, so a test goes on after an unknown key, though it is
  // marked as failed.
  void pick(engine::DropDown* d, const std::string& key) {
    ASSERT_TRUE(d->select_key(key)) << key;
    d->item_selected.emit(d->selected());
    settle(1);
  }
  AdminWindow* win = nullptr;
};

TEST_F(AdminContentTest, ItemsViewCapsSearchesAndEditsAnItem) {
  open(AdminWindow::ITEMS);
  answer("/api/admin/items", catalogue_json());
  auto* table = named<engine::GridContainer>(win->body, "items_table");
  EXPECT_EQ(rows_of(table, 7), 150u);
  EXPECT_TRUE(has_text(win->body, "Showing the first 150 — search to narrow it down."));
  auto* search = named<engine::TextField>(win->body, "item_search");
  // The search ignores case: "MAP" finds "Map/Compass Kit" alone. From here on the table is looked
  // up by name after a search instead of through the earlier pointer.
  search->set_text("MAP");
  settle(1);
  EXPECT_EQ(rows_of(named<engine::GridContainer>(win->body, "items_table"), 7), 1u);
  EXPECT_FALSE(has_text(win->body, "Showing the first 150 — search to narrow it down."));
  // The name in its tier's colour (the text colour for another tier), numbers 0 when missing.
  auto name_cell = [&] {
    auto* g = named<engine::GridContainer>(win->body, "items_table");
    // Children 0 to 6 are the headings, so child 7 is the name in the first row.
    return dynamic_cast<engine::Label*>(g->child_at(7));
  };
  // Matches 12 and 120 to 129, which are 11 items, all epic, so the first row has a known colour
  // whichever of them leads.
  search->set_text("iron piece 12");
  settle(1);
  EXPECT_EQ(name_cell()->theme_color("font_color"), Style::tier_color("epic"));
  search->set_text("odd");
  settle(1);
  EXPECT_EQ(name_cell()->theme_color("font_color"), Style::TEXT);
  auto* odd = named<engine::GridContainer>(win->body, "items_table");
  EXPECT_EQ(dynamic_cast<engine::Label*>(odd->child_at(7 + 3))->text(), "0");
  // Leaves "Worn Coin" as the only row, so the first "Edit" button found below is the one that
  // belongs to it.
  search->set_text("coin");
  settle(1);

  button_named(win->body, "Edit")->pressed.emit();
  settle(1);
  auto* editor = dynamic_cast<AdminItemEditor*>(top());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->title_label->text(), "Edit — Worn Coin");
  EXPECT_EQ(AdminWindow::_val(editor->type_choice()), "mp_potion");
  EXPECT_EQ(editor->number_field(0)->value(), 99999) << "the field shows what it can";
  EXPECT_FALSE(editor->name_field()) << "an existing item's name cannot change";
  // Characters go to whichever control has the focus, so the field must hold it before the typing.
  // The digits come as input events, the way a user edits, and this is the one number field
  // changed: 125 replaces the stored 10 while the others keep their stored values.
  editor->number_field(2)->grab_focus();
  settle(1);
  editor->number_field(2)->set_text("");
  for (const char* c : {"1", "2", "5"}) push(engine::InputEvent::text_input(c));
  editor->save();
  editor->save();
  settle(1);
  const auto sent = bodies("/api/admin/items/Worn%20Coin");
  ASSERT_EQ(sent.size(), 1u) << "busy from send to reply";
  EXPECT_EQ(waiting("/api/admin/items/Worn%20Coin")->request.method, "PUT");
  EXPECT_FALSE(sent[0].contains("name"));
  // The field shows 99999, yet the stored 150000 is sent because that field was never touched.
  EXPECT_EQ(sent[0]["effect_value"], 150000);
  EXPECT_EQ(sent[0]["value"], 2.5);
  EXPECT_EQ(sent[0]["buy_price"], 125) << "an edited field sends what it shows";
  EXPECT_EQ(sent[0]["item_type"], "mp_potion");
  answer("/api/admin/items/Worn%20Coin", Json{{"error", "Roll min is above roll max."}}, 400);
  EXPECT_EQ(editor->feedback()->text(), "Roll min is above roll max.");
  EXPECT_EQ(top(), editor) << "a refused item keeps the editor open";
  // The refusal must also end the busy state. If it did not, this save would send nothing and the
  // next reply would have no request to answer.
  editor->save();
  settle(1);
  answer("/api/admin/items/Worn%20Coin", Json{{"success", true}});
  EXPECT_NE(top(), editor);
  EXPECT_TRUE(waiting("/api/admin/items")) << "the Items tab shows afresh";
}

// At 1280 x 720 every number of the Items table stands whole on one line inside the panel: the
// widest the catalogue holds, and the three-digit prices once seen broken as "24" over "0".
TEST_F(AdminContentTest, ItemsTableNumbersStayWholeOnOneLine) {
  open(AdminWindow::ITEMS);
  Json items = Json::array();
  items.push_back(Json{{"name", "Silver Ring"}, {"item_type", "ring"}, {"tier", "uncommon"}, {"effect_value", 4},
                       {"value", 20}, {"buy_price", 240}});
  items.push_back(Json{{"name", "Ancient Relic of the Long Forgotten Kings"}, {"item_type", "misc"}, {"tier", "mythic"},
                       {"effect_value", 150000}, {"value", 2.5}, {"buy_price", 25000}});
  // Twenty long rows join the two above, 22 in all and under the cap, so the count below holds
  // without a search.
  for (int i = 0; i < 20; ++i)
    items.push_back(Json{{"name", fmt::format("Steel Longsword {}", i)}, {"item_type", "weapon"}, {"tier", "epic"},
                         {"effect_value", 12}, {"value", 260}, {"buy_price", 1500 + i}});
  answer("/api/admin/items", Json{{"items", items}});
  settle(2);
  auto* table = named<engine::GridContainer>(win->body, "items_table");
  ASSERT_TRUE(table);
  const std::size_t rows = rows_of(table, 7);
  ASSERT_EQ(rows, 22u);
  // Both rectangles are in root coordinates and can be compared directly. The half pixel allowed
  // here and below absorbs rounding in the layout.
  const engine::Rect2 t = table->get_root_rect(), panel = win->body->get_root_rect();
  EXPECT_LE(t.position.x + t.size.x, panel.position.x + panel.size.x + 0.5f) << "the table fits the panel";
  // Row 0 is the headings, so the count starts at 1 and a cell is child r * 7 + c. Row 1, column 5
  // is child 12, the price 240 checked again at the end.
  for (std::size_t r = 1; r <= rows; ++r) {
    for (std::size_t c : {3u, 4u, 5u}) {
      auto* cell = dynamic_cast<engine::Label*>(table->child_at(int(r * 7 + c)));
      ASSERT_TRUE(cell) << r << ":" << c;
      EXPECT_EQ(cell->line_count(), 1) << cell->text();
      // One line alone would not prove the number is whole, since a cell that is too narrow can
      // cut its text without wrapping it. The width is therefore compared with what the text asks
      // for.
      EXPECT_GE(cell->get_size().x + 0.5f, cell->get_preferred_width()) << cell->text();
    }
  }
  EXPECT_EQ(dynamic_cast<engine::Label*>(table->child_at(7 + 5))->text(), "240");
}

TEST_F(AdminContentTest, AnEditorSavedAfterTheTabChangedLeavesThePanelAlone) {
  open(AdminWindow::ITEMS);
  answer("/api/admin/items", catalogue_json());
  button_named(win->body, "+ New item")->pressed.emit();
  settle(1);
  auto* editor = dynamic_cast<AdminItemEditor*>(top());
  ASSERT_TRUE(editor);
  editor->name_field()->set_text(" Moon Dagger ");
  editor->save();
  settle(1);
  // The catalogue and a new item share this path, so the last body is the one just saved.
  EXPECT_EQ(bodies("/api/admin/items").back()["name"], "Moon Dagger");
  // The tab changes while the save still waits for its reply. When that reply comes, the editor
  // must ask which tab shows before it reloads the panel; otherwise the item list would be
  // requested under the Changes tab.
  win->show_tab(AdminWindow::CHANGES);
  settle(1);
  answer("/api/changelog", Json{{"entries", Json::array()}});
  answer("/api/admin/items", Json{{"success", true}});
  EXPECT_FALSE(waiting("/api/admin/items")) << "the Changes tab stays as it is";
  EXPECT_EQ(win->current_tab(), AdminWindow::CHANGES);
}

TEST_F(AdminContentTest, ShopsViewEditsSavesAndKeepsTheSavedList) {
  win = ui->open(std::make_unique<AdminWindow>(), "admin");
  win->setup();
  settle();
  // Set before the tab is shown, so the tab opens straight on the shops. That view needs two
  // replies, the catalogue for the name choices and then the shops themselves.
  win->_items_sub = 1;
  win->show_tab(AdminWindow::ITEMS);
  settle();
  answer("/api/admin/items", catalogue_json());
  ASSERT_TRUE(button_named(win->body, "Shops"));
  // The second row names an item the catalogue lacks. The three rows together cover a price, a
  // null price and an unknown name.
  const Json stock = Json::array({Json{{"item_name", "Worn Coin"}, {"price_override", 5}},
                                  Json{{"item_name", "Gone Item"}, {"price_override", nullptr}},
                                  Json{{"item_name", "iron piece 3"}, {"price_override", nullptr}}});
  answer("/api/admin/shops", Json{{"shops", Json{{"saltmoor", Json::array()}, {"Frostmere", Json::array()}, {"Ashkar Market", stock}}}});
  auto* town = named<engine::DropDown>(win->body, "town");
  ASSERT_TRUE(town);
  EXPECT_EQ(town->item_text(0), "Ashkar Market");
  EXPECT_EQ(town->item_text(2), "saltmoor") << "capitals before small letters";
  auto* table = named<engine::GridContainer>(win->body, "stock_table");
  EXPECT_EQ(rows_of(table, 3), 3u);
  // Past 3 headings and the 3 cells of the first row, child 6 is the name choice of the second
  // row.
  auto* missing = dynamic_cast<engine::DropDown*>(table->child_at(3 + 3));
  ASSERT_TRUE(missing);
  EXPECT_EQ(AdminWindow::_val(missing), "Map/Compass Kit") << "an unknown item shows the first name";

  // Rows count from 0 here. The table is captured by reference, so a call made after the pointer
  // is renewed reads the new table.
  auto price = [&](std::size_t row) { return dynamic_cast<engine::TextField*>(table->child_at(3 + row * 3 + 1)); };
  // Text that is not a number is sent as null, so the old price of 5 does not come back. " 120 "
  // is trimmed and sent as 120.
  price(0)->set_text("12a");
  price(2)->set_text(" 120 ");
  // Child 3 + 3 + 2 = 8 is the remove button of the second row. Removing a row and adding one both
  // replace the table, so it is fetched again each time, and the prices typed before must survive
  // into the body sent below.
  dynamic_cast<engine::Button*>(table->child_at(3 + 1 * 3 + 2))->pressed.emit();  // removes the second
  settle(1);
  table = named<engine::GridContainer>(win->body, "stock_table");
  EXPECT_EQ(rows_of(table, 3), 2u);
  button_named(win->body, "+ Add row")->pressed.emit();
  settle(1);
  table = named<engine::GridContainer>(win->body, "stock_table");
  ASSERT_EQ(rows_of(table, 3), 3u);
  // A new row starts on the first catalogue name with an empty price, which is sent as null.
  EXPECT_EQ(AdminWindow::_val(dynamic_cast<engine::DropDown*>(table->child_at(3 + 2 * 3))), "Map/Compass Kit");
  EXPECT_EQ(dynamic_cast<engine::TextField*>(table->child_at(3 + 2 * 3 + 1))->text(), "");

  auto* save = button_named(win->body, "Save shop");
  save->pressed.emit();
  save->pressed.emit();
  settle(1);
  const auto sent = bodies("/api/admin/shops/Ashkar%20Market");
  ASSERT_EQ(sent.size(), 1u) << "busy from send to reply";
  // The rows go out in the order shown: the removed one is gone, the third has moved up and the
  // added one is last.
  const Json want{{"items", Json::array({Json{{"item_name", "Worn Coin"}, {"price_override", nullptr}},
                                        Json{{"item_name", "iron piece 3"}, {"price_override", 120}},
                                        Json{{"item_name", "Map/Compass Kit"}, {"price_override", nullptr}}})}};
  EXPECT_EQ(sent[0], want);
  // The reply carries no list, so the window has to keep what it sent as the town's stock. Going
  // to Frostmere and back below shows whether it did.
  answer("/api/admin/shops/Ashkar%20Market", Json{{"success", true}});
  EXPECT_TRUE(has_text(win->body, "✓ Shop saved."));

  pick(town, "Frostmere");
  EXPECT_EQ(rows_of(named<engine::GridContainer>(win->body, "stock_table"), 3), 0u);
  pick(town, "Ashkar Market");
  EXPECT_EQ(rows_of(named<engine::GridContainer>(win->body, "stock_table"), 3), 3u) << "the saved list, not the loaded one";
  button_named(win->body, "Save shop")->pressed.emit();
  settle(1);
  EXPECT_EQ(bodies("/api/admin/shops/Ashkar%20Market").back(), want) << "saving again sends the saved list";
}

TEST_F(AdminContentTest, PoolChancesAndAFailedLoad) {
  win = ui->open(std::make_unique<AdminWindow>(), "admin");
  win->setup();
  settle();
  win->_items_sub = 2;
  win->show_tab(AdminWindow::ITEMS);
  settle();
  answer("/api/admin/items", catalogue_json());
  // Weights are relative to their own pool: 1 and 2 add up to 3, giving 33.3% and 66.7%, while a
  // lone weight of 7 is 100.0%.
  answer("/api/admin/drop-pools",
         Json{{"pools", Json{{"dungeon/Ice Crypt", Json::array({Json{{"item_name", "Worn Coin"}, {"weight", 1}},
                                                               Json{{"item_name", "iron piece 1"}, {"weight", 2}}})},
                             {"fishing", Json::array({Json{{"item_name", "Worn Coin"}, {"weight", 7}}})}}}});
  EXPECT_TRUE(has_text(win->body, "33.3%"));
  EXPECT_TRUE(has_text(win->body, "66.7%"));
  pick(named<engine::DropDown>(win->body, "pool"), "fishing");
  EXPECT_TRUE(has_text(win->body, "100.0%"));
  button_named(win->body, "Save pool")->pressed.emit();
  settle(1);
  EXPECT_TRUE(waiting("/api/admin/drop-pools/fishing"));
  answer("/api/admin/drop-pools/fishing", Json{{"success", true}});
  pick(named<engine::DropDown>(win->body, "pool"), "dungeon/Ice Crypt");
  button_named(win->body, "Save pool")->pressed.emit();
  settle(1);
  EXPECT_TRUE(waiting("/api/admin/drop-pools/dungeon%2FIce%20Crypt")) << "a key is one encoded segment";

  // Showing the tab that is already open loads it again, which lets the same window meet a
  // refusal.
  win->show_tab(AdminWindow::ITEMS);
  settle(1);
  answer("/api/admin/items", Json{{"error", "Admin mode is off."}}, 403);
  // The whole list of texts is compared: after a failed load the reason stands alone and nothing
  // of the earlier view is left.
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Admin mode is off.)."});
  EXPECT_EQ(win->_items_sub, 2) << "the view lasts as long as the window";
}

TEST_F(AdminContentTest, PatchNotesPostTrimmedOnceAndRefuseEmptyTexts) {
  open(AdminWindow::CHANGES);
  answer("/api/changelog", Json{{"entries", Json::array({Json{{"id", 6}, {"title", "v0.9.4"}, {"body", "Snow."},
                                                             {"posted_by", "admin"}, {"posted_at", "2026-12-28 18:02"}}})}});
  EXPECT_TRUE(has_text(win->body, "admin · 2026-12-28 18:02"));
  auto* title = named<engine::TextField>(win->body, "changelog_title");
  auto* notes = named<engine::TextBox>(win->body, "changelog_notes");
  auto* post = button_named(win->body, "Post");
  title->set_text("v1.0");
  // Blank notes count as empty once trimmed, so the post is refused on the client and no request
  // goes out, even with a title present.
  notes->set_text("   ");
  post->pressed.emit();
  settle(1);
  EXPECT_TRUE(has_text(win->body, "Enter a title and the notes."));
  EXPECT_TRUE(bodies("/api/admin/changelog").empty());
  notes->set_text(" Launch day. ");
  // The second press comes before the reply and must not post again, or the same notes would be
  // listed twice.
  post->pressed.emit();
  post->pressed.emit();
  settle(1);
  ASSERT_EQ(bodies("/api/admin/changelog").size(), 1u);
  EXPECT_EQ(bodies("/api/admin/changelog")[0], (Json{{"title", "v1.0"}, {"body", "Launch day."}}));
  answer("/api/admin/changelog", Json{{"success", true}, {"id", 7}});
  EXPECT_TRUE(waiting("/api/changelog")) << "the tab shows afresh";
}

TEST_F(AdminContentTest, ShopTabListsOffersAndTheFirstFiftyOrders) {
  open(AdminWindow::SHOP);
  answer("/api/admin/premium-shop",
         Json{{"items", Json::array({Json{{"id", 1}, {"name", "Epic Gem Pouch"}, {"price_usd", 4.5}, {"delivery_type", "game_item"},
                                          {"delivery_data", R"({"item_name":"Epic Gem","quantity":3})"}, {"is_active", true}},
                                     Json{{"id", 9}, {"name", "Broken Offer"}, {"price_usd", 0.5}, {"delivery_type", "game_item"},
                                          {"delivery_data", "{item_name"}, {"is_active", false}}})}});
  Json orders = Json::array();
  // Sixty orders, newest first: the minutes run down from 18:59, and the fiftieth is 18:10. The
  // list shows the time without its seconds.
  for (int i = 0; i < 60; ++i)
    orders.push_back(Json{{"created_at", fmt::format("2025-06-01 18:{:02}:12", 59 - i)}, {"username", "tester"},
                          {"item_name", "Epic Gem Pouch"}, {"amount_usd", 4.99}, {"status", i % 2 ? "refunded" : "completed"},
                          {"delivery_note", ""}});
  answer("/api/admin/premium-orders", Json{{"orders", orders}});
  // The search covers the whole panel, offers and orders alike, so a match proves that a text is
  // shown but not in which table.
  for (const char* t : {"$4.50", "item_name: Epic Gem, quantity: 3", "—", "✔ Active", "✖ Hidden", "2025-06-01 18:59"})
    EXPECT_TRUE(has_text(win->body, t)) << t;
  EXPECT_EQ(rows_of(named<engine::GridContainer>(win->body, "orders_table"), 6), 50u);

  // The first "Test" button belongs to the first offer, hence the id 1 in the path. A second press
  // before the reply must not deliver twice.
  button_named(win->body, "Test")->pressed.emit();
  button_named(win->body, "Test")->pressed.emit();
  settle(1);
  EXPECT_EQ(bodies("/api/admin/premium-shop/1/test-deliver").size(), 1u) << "one delivery until the reply";
  answer("/api/admin/premium-shop/1/test-deliver", Json{{"ok", true}, {"delivery_note", "[b]Epic Gem Pouch[/b] ×3 delivered."}});
  ASSERT_FALSE(ui->toast_panels().empty());
  auto* toast = ui->toast_panels().back()->find_child_of_type<engine::RichTextLabel>();
  ASSERT_TRUE(toast);
  // The note's square brackets look like the label's own markup. Had they been read as such, the
  // parsed text would have lost them.
  EXPECT_EQ(toast->get_parsed_text(), "[b]Epic Gem Pouch[/b] ×3 delivered.") << "server text is no markup";

  // Editing the hidden offer: its defaults, and "Shown in shop" ticked sends is_active true.
  auto* table = named<engine::GridContainer>(win->body, "offers_table");
  // Six headings, the six cells of the first offer and five more lead to child 17, the cell with
  // the second offer's buttons. Searching only under it keeps "Edit" from finding the first
  // offer's button.
  auto* second_buttons = table->child_at(6 + 6 + 5);
  button_named(second_buttons, "Edit")->pressed.emit();
  settle(1);
  auto* editor = dynamic_cast<AdminOfferEditor*>(top());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->quantity_field()->value(), 1);
  EXPECT_EQ(editor->gold_field()->value(), 1000);
  EXPECT_FALSE(editor->shown_box()->is_checked());
  editor->shown_box()->set_checked(true);
  // The stored delivery data could not be read, which left the item name blank, so one is entered
  // before saving.
  editor->item_field()->set_text("Epic Gem");
  editor->save();
  editor->save();
  settle(1);
  ASSERT_EQ(bodies("/api/admin/premium-shop/9").size(), 1u);
  EXPECT_EQ(bodies("/api/admin/premium-shop/9")[0]["is_active"], true);
  answer("/api/admin/premium-shop/9", Json{{"success", true}});
  EXPECT_NE(top(), editor);
  EXPECT_TRUE(waiting("/api/admin/premium-shop")) << "the 💎 Shop tab shows afresh";
}

}  // namespace
}  // namespace nadrel
