// The inventory window headless, with real clicks, double-clicks and drags: gear dropped on the
// right and the wrong slot, one request at a time, replies that a later load overtook, inert
// entries, the bag's padding, and a request that never gets an answer.
#include "client/net/api.h"
#include "client/ui/item_cell.h"
#include "client/ui/windows/inventory_window.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/text_field.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_reply;

engine::HttpResponse json_ok(const Json& body) {
  return http_reply(200, {"Content-Type: application/json"}, body.dump());
}

// Party record with a filled weapon slot and no rings. The unequip step of the time-out test
// double-clicks that weapon slot. `alive` false makes a dead member, which still gets a tab.
Json member(const char* name, bool alive = true) {
  return Json{{"name", name}, {"level", 5}, {"class", "Warrior"}, {"is_alive", alive},
              {"weapon_name", "Old Blade"}, {"weapon_bonus", 12}, {"rings", Json::array()}};
}

// All three lists are present, so a test that cares only for gear still answers with a complete
// reply. The items are taken by value and moved in.
Json bag_with(Json items) { return Json{{"items", std::move(items)}, {"other", Json::array()}, {"materials", Json::array()}}; }

// One socket request caught on its way out. The ack is kept rather than called, so a test decides
// when the answer comes, or that it never does.
struct Sent {
  std::string event;
  Json data;
  SocketIO::AckFn ack;
};

class InventoryWindowTest : public test::HttpWindowFixture {
 protected:
  // Returns with the first load still waiting for its party reply; a test goes on with `load` or
  // `answer`. The sender is replaced before the window is opened, so no request can slip past
  // `sent`. The window then belongs to `ui`.
  InventoryWindow* open() {
    auto w = std::make_unique<InventoryWindow>();
    w->requests.sender = [this](const std::string& e, const Json& d, SocketIO::AckFn a) { sent.push_back({e, d, a}); };
    win = ui->open(std::move(w), "party");
    win->setup();
    settle();
    return win;
  }
  // Answers the waiting calls to a path (the oldest first when `which` is 0, the newest when -1).
  void answer(const std::string& path, const Json& body, int which = 0) {
    // Shared pointers are copied out first, so the chosen call stays alive and in place even if
    // its answer makes the window append new calls.
    std::vector<std::shared_ptr<testing_support::FakeHttpCall>> open_calls;
    for (auto& c : http.calls) {
      // The match is on part of the URL, so a query behind the path does not matter. Calls
      // answered earlier are left out, which lets the same path be answered again after each
      // reload.
      if (!c->answered && c->request.url.find(path) != std::string::npos) open_calls.push_back(c);
    }
    // A fatal assertion leaves only this helper: the test is marked failed but carries on after
    // the call.
    ASSERT_FALSE(open_calls.empty()) << path;
    (which < 0 ? open_calls.back() : open_calls.front())->answer(json_ok(body));
    settle();
  }
  // The order matters: the window asks for the equippable list only once the party reply is in.
  // The other way round, `answer` would find no waiting call and fail.
  void load(const Json& party, const Json& bag) {
    answer("/api/session/party", Json{{"party", party}, {"gold", 12500}});
    answer("/api/session/equippable", bag);
  }
  // Press, release, a second press flagged as double, release. A cell that waits for a
  // double-click ignores the first pair and acts on the flagged press.
  void double_click(engine::Control* c) {
    mouse(mid(c), true);
    mouse(mid(c), false);
    mouse(mid(c), true, true);
    mouse(mid(c), false);
  }
  // Gives the first cell with that name, or null when there is none. Every cell's record is
  // dereferenced, padding cells included, so each must hold one even if it is empty.
  ItemCell* bag_cell(std::string_view name) {
    for (ItemCell* c : win->bag_cells())
      if (engine::jstr(*c->item, "name") == name) return c;
    return nullptr;
  }
  // Counts answered and waiting calls alike, by part of the URL. A query such as `char_idx=1` can
  // therefore be counted as well as a path.
  std::size_t calls(const std::string& path) const {
    std::size_t n = 0;
    for (auto& c : http.calls) n += c->request.url.find(path) != std::string::npos;
    return n;
  }

  // Panels without a rich text label are skipped. The tests read `back()` as the latest message.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* t : ui->toast_panels())
      if (auto* l = t->find_child_of_type<engine::RichTextLabel>()) out.push_back(l->get_parsed_text());
    return out;
  }
  // Walks depth first and takes a parent before its children. Visibility is not checked, so the
  // text of a hidden label is collected too.
  static void texts(engine::Node* n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<engine::Label*>(n)) out.push_back(l->text());
    for (const auto& c : n->children()) texts(c.get(), out);
  }
  std::vector<std::string> texts_in(engine::Node* n) {
    std::vector<std::string> out;
    texts(n, out);
    return out;
  }
  // The start node itself can match; otherwise the first hit in depth-first order wins, and null
  // means no such name.
  static engine::Node* named(engine::Node* n, std::string_view name) {
    if (n->name() == name) return n;
    for (const auto& c : n->children())
      if (engine::Node* f = named(c.get(), name)) return f;
    return nullptr;
  }
  // Compares whole label texts: a label reading "+30" would not satisfy "+3".
  bool shows(const std::string& text) {
    const auto all = texts_in(win);
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  InventoryWindow* win = nullptr;
  std::vector<Sent> sent;
};

TEST_F(InventoryWindowTest, AHelmGoesOnTheHelmSlotOnly) {
  open();
  load(Json::array({member("Aria")}),
       bag_with(Json::array({{{"name", "Iron Helm"}, {"item_type", "helm"}, {"inv_idx", 3}}})));
  ASSERT_TRUE(win->slot_cell("helm") && win->slot_cell("weapon"));
  ItemCell* helm = bag_cell("Iron Helm");
  ASSERT_TRUE(helm);
  // The wrong slot comes first, so that the single request counted later can only stem from the
  // second drop.
  drag(helm, win->slot_cell("weapon"));
  EXPECT_TRUE(sent.empty()) << "a helm does not go on the weapon slot";
  drag(helm, win->slot_cell("helm"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "party_swap_gear");
  EXPECT_EQ(sent[0].data["slot"], "helm");
  EXPECT_EQ(sent[0].data["inv_idx"], 3);
  EXPECT_EQ(sent[0].data["char_idx"], 0);
  EXPECT_TRUE(win->busy());

  // The answer frees the window and reloads; a refusal shows as a toast.
  const std::size_t before = calls("/api/session/party");
  // Even a refusal triggers a reload, so exactly one more party request goes out. The equippable
  // request would follow only after that is answered.
  sent[0].ack(Json{{"error", "Nope."}});
  settle();
  EXPECT_FALSE(win->busy());
  EXPECT_EQ(calls("/api/session/party"), before + 1);
}

TEST_F(InventoryWindowTest, OneRequestAtATimeAndInertEntries) {
  open();
  load(Json::array({member("Aria")}),
       bag_with(Json::array({{{"name", "Iron Sword"}, {"item_type", "weapon"}, {"inv_idx", 0}},
                             {{"name", "Lost Sword"}, {"item_type", "weapon"}}})));
  double_click(bag_cell("Lost Sword"));
  EXPECT_TRUE(sent.empty()) << "no inv_idx: the entry sends nothing";
  double_click(bag_cell("Iron Sword"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data["slot"], "weapon");
  // Both ways of sending are tried while the first request waits: equipping again from the bag and
  // taking off from the slot. Neither may reach `sent`.
  double_click(bag_cell("Iron Sword"));
  double_click(win->slot_cell("weapon"));
  EXPECT_EQ(sent.size(), 1u) << "nothing more while the first waits";

  // Never answered: the time-out frees the window and says so.
  run(AckedRequest::TIMEOUT_S + 0.5);
  EXPECT_FALSE(win->busy());
  bool told = false;
  for (engine::Control* t : ui->toast_panels()) {
    if (auto* l = t->find_child_of_type<engine::RichTextLabel>()) told |= l->get_parsed_text() == AckedRequest::NO_ANSWER_TEXT;
  }
  EXPECT_TRUE(told);
  sent[0].ack(Json{{"ok", true}});  // late: dropped
  EXPECT_FALSE(win->busy());
  // A new request goes through after the time-out and the late ack, so neither left the window
  // blocked.
  double_click(win->slot_cell("weapon"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].event, "party_unequip_gear");
  EXPECT_EQ(sent[1].data["slot"], "weapon");
}

TEST_F(InventoryWindowTest, AnOvertakenReplyIsDropped) {
  open();
  load(Json::array({member("Aria"), member("Brannoc", false)}), bag_with(Json::array()));
  ASSERT_EQ(win->party_tabs().size(), 2u);
  // Starts a load for member 1 whose party request is left waiting. Setting `idx` back to 0 and
  // refreshing starts a second load beside it.
  click(mid(win->party_tabs()[1]));
  settle();
  win->idx = 0;
  win->refresh();
  settle();
  // Both loads wait on the party; the later one (member 0) finishes first, then the older one.
  answer("/api/session/party", Json{{"party", Json::array({member("Aria"), member("Brannoc", false)})}}, -1);
  // The newest call is now the equippable request of the later load, and it must ask for member 0.
  ASSERT_NE(http.last()->request.url.find("char_idx=0"), std::string::npos);
  answer("/api/session/equippable", bag_with(Json::array({{{"name", "Hero Sword"}, {"item_type", "weapon"}, {"inv_idx", 0}}})));
  // The older load gets its party reply last. Were it accepted, it would go on to ask for member
  // 1's gear and could replace the bag already shown.
  answer("/api/session/party", Json{{"party", Json::array({member("Aria"), member("Brannoc", false)})}});
  EXPECT_TRUE(bag_cell("Hero Sword"));
  EXPECT_EQ(win->idx, 0);
  EXPECT_EQ(calls("char_idx=1"), 0u) << "the overtaken load asked for nothing more";
}

TEST_F(InventoryWindowTest, TheBagPadsToThirtyCells) {
  open();
  load(Json::array({member("Aria")}), bag_with(Json::array()));
  EXPECT_EQ(win->bag_cells().size(), std::size_t(InventoryWindow::MIN_CELLS));
  Json many = Json::array();
  // 31 entries are one more than the minimum, so no padding is due: 31 cells, all filled.
  for (int i = 0; i < 31; ++i) many.push_back({{"name", "S" + std::to_string(i)}, {"item_type", "ring"}, {"inv_idx", i}});
  win->refresh();
  // Lets the reload send its party request before `load` looks for it.
  settle();
  load(Json::array({member("Aria")}), bag_with(many));
  ASSERT_EQ(win->bag_cells().size(), 31u);
  for (ItemCell* c : win->bag_cells()) EXPECT_FALSE(c->is_empty());
  // A filter redraws without reloading.
  const std::size_t before = http.calls.size();
  // The materials list is empty, so this view is padding alone and falls back to the minimum
  // count.
  win->filter = "mats";
  win->_render();
  EXPECT_EQ(win->bag_cells().size(), std::size_t(InventoryWindow::MIN_CELLS));
  EXPECT_EQ(http.calls.size(), before);
}


TEST_F(InventoryWindowTest, StatTilesPotionPickerAndCosmetics) {
  open();
  Json hero = member("Aria");
  hero["atk"] = 15;
  hero["defense"] = 10;
  hero["spd"] = 7;
  // No `spd` here on purpose: a stat without a base must not get a difference line.
  hero["base"] = {{"atk", 12}, {"defense", 12}};
  hero["cosmetic_wings"] = "Ember Wings";
  hero["statuses"] = Json::array({"poisoned"});
  const Json party = Json::array({hero, member("Brannoc")});
  const Json pots = {{"options", {{"hp", Json::array({{{"name", "Health Potion"}, {"count", 5}}})}, {"mp", Json::array()}}},
                     {"pick", {{"hp", "Old Tonic"}, {"mp", nullptr}}}};
  answer("/api/session/party", Json{{"party", party}, {"gold", 5}, {"potions", pots}});
  answer("/api/session/equippable",
         Json{{"items", Json::array()}, {"other", Json::array({{{"name", "Frost Aura"}, {"item_type", "cosmetic"}}})},
              {"materials", Json::array()}});
  // 15 over a base of 12: +3; 10 over 12: the minus sign and 2; no base for SPD: no second line.
  EXPECT_TRUE(shows("+3"));
  EXPECT_TRUE(shows("\u22122"));
  EXPECT_TRUE(shows("POISONED"));
  auto* hp = dynamic_cast<engine::DropDown*>(named(win, "pick_hp"));
  ASSERT_TRUE(hp);
  // The stored pick is not among the options, which hold only Health Potion. It is still listed
  // and selected, marked as used up, instead of silently turning into another choice.
  EXPECT_EQ(hp->item_text(hp->selected()), "Old Tonic (none left)");
  EXPECT_EQ(hp->item_text(1), "Health Potion \u00d75");

  // A refused choice: the server's text, and the list back on the stored pick.
  hp->item_selected.emit(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "set_quick_potion");
  EXPECT_EQ(sent[0].data, (Json{{"slot", "hp"}, {"name", "Health Potion"}}));
  sent[0].ack(Json{{"error", "No."}});
  settle();
  // Looked up again, because the window may have rebuilt the picker after the refusal and the old
  // pointer could dangle.
  hp = dynamic_cast<engine::DropDown*>(named(win, "pick_hp"));
  EXPECT_EQ(hp->item_text(hp->selected()), "Old Tonic (none left)");
  EXPECT_EQ(toasts().back(), "No.");
  hp->item_selected.emit(0);
  ASSERT_EQ(sent.size(), 2u);
  // Entry 0 is the automatic choice and travels as a null name, not as the label's text.
  EXPECT_TRUE(sent[1].data["name"].is_null());
  sent[1].ack(Json{{"ok", true}, {"pick", {{"hp", nullptr}, {"mp", nullptr}}}});
  EXPECT_EQ(toasts().back(), "HP potion key: auto");

  // Taking the wings off posts the slot; the bag's cosmetic is worn only by the hero.
  auto* off = dynamic_cast<engine::Button*>(named(win, "take_off_wings"));
  ASSERT_TRUE(off);
  click(mid(off));
  settle();
  ASSERT_EQ(http.calls_to("/api/session/cosmetic").size(), 1u);
  EXPECT_EQ(engine::json_parse(http.calls_to("/api/session/cosmetic")[0]->request.body).value()["slot"], "wings");
  // An HTTP request holds the window busy just as a socket request does.
  EXPECT_TRUE(win->busy());
  http.calls_to("/api/session/cosmetic")[0]->answer(json_ok(Json{{"ok", true}}));
  settle();
  EXPECT_FALSE(win->busy());
  // Member 1 is not the hero, so `_wear` stops with a toast; the call count stays at the one from
  // the wings.
  win->idx = 1;
  win->_wear("Frost Aura");
  EXPECT_EQ(toasts().back(), InventoryWindow::HERO_ONLY_TEXT);
  EXPECT_EQ(http.calls_to("/api/session/cosmetic").size(), 1u);
}

TEST_F(InventoryWindowTest, NoPotionsNoPickerAndABlankRenameSendsNothing) {
  open();
  load(Json::array({member("Aria")}), bag_with(Json::array()));
  // `load` sends no `potions` entry, and without it no picker is built.
  EXPECT_FALSE(named(win, "pick_hp"));
  auto* pen = dynamic_cast<engine::Button*>(named(win, "rename"));
  ASSERT_TRUE(pen);
  click(mid(pen));
  settle();
  // Searched from the root because the rename field need not sit inside the window's own tree.
  auto* field = ui->root->find_child_of_type<engine::TextField>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "Aria");
  // The field opens with the current name, so it has to be overwritten to get a blank one. Spaces
  // alone count as blank.
  field->set_text("   ");
  key(SDLK_RETURN);
  // Gives a request time to appear before its absence is checked.
  settle();
  EXPECT_TRUE(http.calls_to("/api/session/rename-char").empty());
}

}  // namespace
}  // namespace nadrel
