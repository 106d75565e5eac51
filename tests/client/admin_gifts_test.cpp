// The administrators' Gifts and ✉ Mail tabs: item and player labels, the letter's body and
// success text, and the tabs headless on a scripted transport: refusals before sending, bounds
// held, one request per double click, a letter to everyone only after the confirmation, the form
// emptied after a success and kept after a refusal, the sent list's rows, and a refused load.
#include "client/ui/windows/admin_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace nadrel {
namespace {

using engine::Json;

TEST(AdminGiftRules, ItemAndPlayerLabels) {
  struct Case {
    Json row;
    const char* label;
  };
  // The tier is shown with a capital letter. A row without a tier, or with a number in its place,
  // gets empty brackets and keeps its name.
  const Case items[] = {
      {Json{{"name", "Hunting Bow"}, {"tier", "legendary"}}, "[Legendary] Hunting Bow"},
      {Json{{"name", "Elixir"}, {"tier", "common"}}, "[Common] Elixir"},
      {Json{{"name", "Odd Stone"}}, "[] Odd Stone"},
      {Json{{"name", "Odd Stone"}, {"tier", 3}}, "[] Odd Stone"},
  };
  for (const Case& c : items) EXPECT_EQ(AdminWindow::gift_item_label(c.row), c.label) << c.row.dump();
  // Being in the game outranks the online flag: the second row is in the game with online false
  // and still gets the ◆. A row with neither flag counts as offline.
  const Case players[] = {
      {Json{{"username", "tester"}, {"in_game", true}, {"online", true}}, "◆ tester (in game)"},
      {Json{{"username", "tester"}, {"in_game", true}, {"online", false}}, "◆ tester (in game)"},
      {Json{{"username", "tester2"}, {"in_game", false}, {"online", true}}, "● tester2 (online)"},
      {Json{{"username", "Mira Vale/2"}}, "○ Mira Vale/2"},
  };
  for (const Case& c : players) EXPECT_EQ(AdminWindow::gift_player_label(c.row), c.label) << c.row.dump();

  // The choice of no item comes first, under an empty key. Of the three rows, the string is no
  // object and the last has a tier but no name, so one item remains. Its key is the bare name,
  // which is what a request sends; the tier is only in the label.
  const auto choices = AdminWindow::gift_item_choices(
      Json::array({Json{{"name", "Elixir"}, {"tier", "common"}}, Json("junk"), Json{{"tier", "epic"}}}), "— no item —");
  ASSERT_EQ(choices.size(), 2u) << "rows that are no item with a name are left out";
  EXPECT_EQ(choices[0].key, "");
  EXPECT_EQ(choices[0].label, "— no item —");
  EXPECT_EQ(choices[1].key, "Elixir");
  EXPECT_EQ(choices[1].label, "[Common] Elixir");
}

TEST(AdminGiftRules, LetterBodyAndSentText) {
  AdminWindow::LetterForm f{"tester", "NADREL Online", "Hi", "Text", 0, {}};
  // Slots with an empty key are dropped whatever their quantity, even 7, and the rest keep their
  // order.
  f.items = {{"", 1}, {"Elixir", 3}, {"", 7}, {"Hunting Bow", 1}, {"", 1}};
  const Json two = AdminWindow::letter_body(f);
  EXPECT_EQ(two["items"], Json::array({Json{{"item", "Elixir"}, {"qty", 3}}, Json{{"item", "Hunting Bow"}, {"qty", 1}}}));
  f.items = {};
  EXPECT_EQ(AdminWindow::letter_body(f), (Json{{"to", "tester"}, {"sender", "NADREL Online"}, {"subject", "Hi"}, {"body", "Text"},
                                               {"gold", 0}, {"items", Json::array()}}))
      << "a plain letter: gold 0 and no items";
  // The singular is for exactly 1, and a reply that gives no number is shown as 0 accounts.
  EXPECT_EQ(AdminWindow::letter_sent_text(Json{{"sent", 1}}), "✓ Sent to 1 account.");
  EXPECT_EQ(AdminWindow::letter_sent_text(Json{{"sent", 6}}), "✓ Sent to 6 accounts.");
  EXPECT_EQ(AdminWindow::letter_sent_text(Json{{"success", true}}), "✓ Sent to 0 accounts.");
}

// Opens a tab of the window and plays the server's side. win is null until open() runs, and the
// loads must then be answered in the order the tab makes them before its forms can be used.
class AdminGiftsTest : public test::HttpWindowFixture {
 protected:
  void open(int tab) {
    win = ui->open(std::make_unique<AdminWindow>(), "admin");
    win->setup();
    settle();
    win->show_tab(tab);
    settle();
  }
  // One player is in the game and one is offline. The order matters, because the tests read the
  // drop-down by index.
  static Json players() {
    return Json{{"players", Json::array({Json{{"username", "tester"}, {"in_game", true}, {"online", true}},
                                         Json{{"username", "tester2"}, {"in_game", false}, {"online", false}}})}};
  }
  // The bow comes first, so it stands at index 1, behind the choice of no item.
  static Json items() {
    return Json{{"items", Json::array({Json{{"name", "Hunting Bow"}, {"tier", "legendary"}}, Json{{"name", "Elixir"}, {"tier", "common"}}})}};
  }
  // Presses the button showing `label` last in tree order under the UI's root (confirmations
  // stand over the windows).
  bool press(const std::string& label) {
    engine::Button* found = nullptr;
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
      // A match overwrites the one before, and a parent is visited before its children, which is
      // how the last in tree order wins.
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == label && !n->is_queued_for_deletion()) found = b;
      for (const auto& c : n->children()) walk(c.get());
    };
    walk(ui->root);
    // Returns false instead of failing, so a test may try a button that might not be there.
    if (!found) return false;
    found->pressed.emit();
    settle();
    return true;
  }
  // The bodies POSTed to `path` (its loads left out), oldest first.
  std::vector<Json> posts(const std::string& path) const {
    // A body that can't be parsed is kept as null, so the size still tells how many requests were
    // made.
    std::vector<Json> out;
    for (auto& c : http.calls)
      if (c->request.method == "POST" && path_of(c->request.url) == path)
        out.push_back(engine::json_parse(c->request.body).value_or(Json()));
    return out;
  }
  // Types through input events with the field focused, so the bounds are applied as they are to a
  // person's typing. The default is cleared first, or the digits would be added to it. Characters
  // are sent one byte at a time, so the text must be ASCII.
  void type_into(AdminNumberField* f, const std::string& text) {
    f->grab_focus();
    f->set_text("");
    for (char c : text) push(engine::InputEvent::text_input(std::string(1, c)));
  }
  // Compares whole labels, so a text that is merely part of a longer label isn't found.
  bool shows(const std::string& text) const {
    const auto all = texts(win->body);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  AdminWindow* win = nullptr;
};

TEST_F(AdminGiftsTest, GiftsRefuseHoldBoundsAndSendOnePerDoubleClick) {
  open(AdminWindow::GIFTS);
  answer("/api/admin/gift-status", players());
  answer("/api/admin/gift-items", items());
  // The forms stand in a fixed order: an item, gold, a gem. Each has its own status line and its
  // own button.
  auto& item = win->_gift_forms[0];
  auto& gold = win->_gift_forms[1];
  auto& gems = win->_gift_forms[2];
  ASSERT_TRUE(item.player && gold.amount && gems.choice);
  // Index 0 is the prompt, so the first player and the first item are at index 1.
  EXPECT_EQ(item.player->item_text(0), "— select player —");
  EXPECT_EQ(item.player->item_text(1), "◆ tester (in game)");
  EXPECT_EQ(item.choice->item_text(1), "[Legendary] Hunting Bow");
  EXPECT_EQ(AdminWindow::_val(gems.choice), "common");
  EXPECT_EQ(gold.amount->int_value(), 100);

  // Gold already has its default amount, so the player is all it lacks; the item form lacks both
  // of its choices. Each refusal appears on its own form's line and no request is made.
  gold.give->pressed.emit();
  item.give->pressed.emit();
  settle();
  EXPECT_EQ(gold.line->text(), "Select a player.");
  EXPECT_EQ(item.line->text(), "Select a player and an item.");
  EXPECT_TRUE(bodies("/api/admin/give-gold").empty());
  EXPECT_TRUE(bodies("/api/admin/give-item").empty());

  item.player->select_key("tester");
  item.choice->select_key("Elixir");
  type_into(item.amount, "150");
  EXPECT_EQ(item.amount->int_value(), 99) << "a quantity typed as 150 is held at 99";
  // The 1 held here stays in the field and is the amount sent in the gold gift further down.
  type_into(gold.amount, "0");
  EXPECT_EQ(gold.amount->int_value(), 1) << "a gold gift typed as 0 is held at 1";

  // Two signals before settle() stand for a double click: the second comes before a reply could
  // have arrived.
  item.give->pressed.emit();
  item.give->pressed.emit();
  settle();
  ASSERT_EQ(bodies("/api/admin/give-item").size(), 1u) << "a double click gives one gift";
  EXPECT_EQ(bodies("/api/admin/give-item")[0], (Json{{"username", "tester"}, {"item", "Elixir"}, {"qty", 99}}));
  // The button is off while the request waits and comes back with the reply, so the same gift can
  // be given again.
  EXPECT_TRUE(item.give->is_disabled());
  answer("/api/admin/give-item", Json{{"success", true}});
  EXPECT_EQ(item.line->text(), "✓ Sent 99× Elixir to tester.");
  EXPECT_FALSE(item.give->is_disabled());
  EXPECT_EQ(AdminWindow::_val(item.choice), "Elixir") << "the form keeps its choices";
  item.give->pressed.emit();
  settle();
  EXPECT_EQ(bodies("/api/admin/give-item").size(), 2u) << "the same gift again at once";
  // No error status is passed here, so the error text in the body is what must mark the gift as
  // refused.
  answer("/api/admin/give-item", Json{{"error", "Your bag is full."}});
  EXPECT_EQ(item.line->text(), "Your bag is full.");
  EXPECT_EQ(item.line->theme_color("font_color"), Style::DANGER);

  gems.player->select_key("tester2");
  gems.choice->select_key("legendary");
  gems.give->pressed.emit();
  settle();
  // back() reads the newest body. The quantity of 1 is the form's default.
  EXPECT_EQ(bodies("/api/admin/give-gem").back(), (Json{{"username", "tester2"}, {"gem_tier", "legendary"}, {"qty", 1}}));
  // This reply says ok where the others say success, and the gift still counts as sent.
  answer("/api/admin/give-gem", Json{{"ok", true}});
  EXPECT_EQ(gems.line->text(), "✓ Sent 1× legendary gem to tester2.");
  gold.player->select_key("tester2");
  gold.give->pressed.emit();
  settle();
  EXPECT_EQ(bodies("/api/admin/give-gold").back(), (Json{{"username", "tester2"}, {"amount", 1}}));
  // A reply that isn't JSON has no error text to show, so the line falls back to the status number
  // and never shows the page.
  answer_text("/api/admin/give-gold", 500, "<html>oops</html>");
  EXPECT_EQ(gold.line->text(), "Request failed (500).");
  EXPECT_EQ(bodies("/api/admin/gift-status").size(), 1u) << "a gift never reloads the tab";
}

TEST_F(AdminGiftsTest, ARefusedOrFailedLoadSaysSoAndStops) {
  open(AdminWindow::GIFTS);
  // The loads run one after another, and the second waits for the first to succeed. One text in
  // the body means that no half-filled form is left beside the error.
  answer("/api/admin/gift-status", Json{{"error", "Admin mode is off for this account."}}, 403);
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Admin mode is off for this account.)."});
  EXPECT_FALSE(waiting("/api/admin/gift-items")) << "the second load is never made";

  // The Mail tab makes the same two loads before asking for the letters, so a failure in the
  // second must stop the third. The status number stands in the brackets because the reply has no
  // error text.
  win->show_tab(AdminWindow::MAIL);
  settle();
  answer("/api/admin/gift-status", players());
  answer_text("/api/admin/gift-items", 502, "<html>bad gateway</html>");
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (502)."});
  EXPECT_FALSE(waiting("/api/admin/mail"));
}

TEST_F(AdminGiftsTest, ALetterToEveryoneWaitsForTheConfirmationAndEmptiesTheForm) {
  open(AdminWindow::MAIL);
  answer("/api/admin/gift-status", players());
  answer("/api/admin/gift-items", items());
  const Json bow = {{"kind", "item"}, {"name", "Hunting Bow"}, {"qty", 1}};
  // The two rows cover different states. The first letter was claimed and names who took it; the
  // second is both revoked and read, and must still show as refunded.
  answer("/api/admin/mail",
         Json{{"mail", Json::array({Json{{"created_at", "2026-12-30 10:00"}, {"to", "tester"}, {"sender", "NADREL Online"},
                                         {"subject", "[b]Hi[/b]"}, {"attachments", Json::array({bow})}, {"claimed", true},
                                         {"claimed_by", "Aria"}},
                                    Json{{"created_at", "2026-12-29 10:00"}, {"to", "*"}, {"sender", "Shop"}, {"subject", "Sorry"},
                                         {"attachments", Json::array({Json{{"kind", "gold"}, {"qty", 50}}})}, {"revoked", true},
                                         {"read", true}}})}});
  auto& f = win->_letter;
  ASSERT_TRUE(f.to && f.send);
  EXPECT_TRUE(shows("taken by Aria"));
  EXPECT_TRUE(shows("refunded"));
  EXPECT_TRUE(shows("[b]Hi[/b]")) << "player text in a plain label, as typed";
  EXPECT_TRUE(shows("50 gold"));
  // Everyone stands before the players, whose names are bare here, without the ◆ or ○ marks of the
  // Gifts tab.
  EXPECT_EQ(f.to->item_text(1), "✦ Everyone (every account)");
  EXPECT_EQ(f.to->item_text(2), "tester");
  EXPECT_EQ(f.sender->text(), "NADREL Online");
  EXPECT_EQ(f.items[0]->item_text(0), "— no item —");

  // Without a recipient the form refuses on its own line, before there is a confirmation to show.
  f.send->pressed.emit();
  settle();
  EXPECT_EQ(f.line->text(), "Pick who it's for.");

  // The star is the key that stands for all accounts, and it goes into the request unchanged.
  f.to->select_key("*");
  f.subject->set_text("Maintenance");
  f.body->set_text("Tonight.");
  f.gold->set_value(250);
  // Slots 1 and 3 are filled and 0 and 2 left empty, so the body must close the gaps. Slot 3 keeps
  // its default quantity and goes out as 1.
  f.items[1]->select_key("Elixir");
  f.qtys[1]->set_value(4);
  f.items[3]->select_key("Hunting Bow");
  f.send->pressed.emit();
  settle();
  EXPECT_TRUE(posts("/api/admin/mail").empty()) << "nothing before the confirmation";
  ASSERT_TRUE(press("Send to everyone"));
  // Presses send again after the confirmed letter is on its way. The result of the press that
  // follows is ignored, because a second confirmation may or may not open; the number of requests
  // decides.
  f.send->pressed.emit();
  settle();
  press("Send to everyone");
  ASSERT_EQ(posts("/api/admin/mail").size(), 1u) << "a double send gives one letter";
  EXPECT_EQ(posts("/api/admin/mail")[0],
            (Json{{"to", "*"}, {"sender", "NADREL Online"}, {"subject", "Maintenance"}, {"body", "Tonight."}, {"gold", 250},
                  {"items", Json::array({Json{{"item", "Elixir"}, {"qty", 4}}, Json{{"item", "Hunting Bow"}, {"qty", 1}}})}}));
  answer("/api/admin/mail", Json{{"success", true}, {"sent", 6}});
  EXPECT_EQ(f.line->text(), "✓ Sent to 6 accounts.");
  EXPECT_EQ(f.subject->text(), "");
  EXPECT_EQ(f.body->text(), "");
  EXPECT_EQ(f.gold->int_value(), 0);
  // Slot 1 had held 4 Elixirs, so an empty key and a quantity of 1 prove that the slots go back to
  // their defaults as well as the texts.
  EXPECT_EQ(AdminWindow::_key_or_none(f.items[1]), "");
  EXPECT_EQ(f.qtys[1]->int_value(), 1);
  EXPECT_EQ(AdminWindow::_val(f.to), "*") << "the recipient stays";

  // The form was just emptied, so this letter has a subject but no text, gold or items, and the
  // form still lets it go.
  f.to->select_key("tester");
  f.subject->set_text("Kept");
  f.send->pressed.emit();
  settle();
  EXPECT_EQ(posts("/api/admin/mail").size(), 2u) << "one player: sent at once";
  answer("/api/admin/mail", Json{{"error", "No such player."}}, 404);
  EXPECT_EQ(f.line->text(), "No such player.");
  EXPECT_EQ(f.subject->text(), "Kept") << "a refused letter keeps the whole form";
  EXPECT_EQ(posts("/api/admin/mail").size(), 2u) << "the list of letters is not reloaded";
}

// The three loads have to be answered in this order, since the tab asks for the letters last. An
// empty list gives a line of text instead of a blank space.
TEST_F(AdminGiftsTest, NoLettersYet) {
  open(AdminWindow::MAIL);
  answer("/api/admin/gift-status", players());
  answer("/api/admin/gift-items", items());
  answer("/api/admin/mail", Json{{"mail", Json::array()}});
  EXPECT_TRUE(shows("No letters yet."));
}

}  // namespace
}  // namespace nadrel
