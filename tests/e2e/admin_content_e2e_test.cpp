// The administrators' content tabs in the whole client, logged in as admin against the
// development server: the patch notes, an item edited through its editor (a PUT to its encoded
// name without `name`), a town's stock saved and shown again after switching towns and back,
// the drop pools, and the 💎 Shop tab with its offer editor; each view photographed.
#include "client/ui/ui.h"
#include "client/ui/windows/admin_item_editor.h"
#include "client/ui/windows/admin_offer_editor.h"
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows_host.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using nadrel::AdminWindow;

// Walks the admin window through its content tabs with a staged callback that is entered again on
// each frame. A stage looks for the widget it needs and breaks if that is not there yet, so slow
// loading merely repeats the stage; otherwise it acts and names the next one. Numbers such as 41
// or 181 are steps between their neighbours. Widgets are found by name or text and driven by
// emitting their signals. When the run is over, the requests and events the server recorded are
// compared with what was entered.
engine::Button* button_in(engine::Node* under, const std::string& text) {
  for (const auto& c : under->children()) {
    // A button is tested before its own subtree, and siblings go in order, so with several matches
    // the first in the tree wins. The stages that press "Edit" count on that.
    if (auto* b = dynamic_cast<engine::Button*>(c.get()); b && b->text() == text) return b;
    if (engine::Button* b = button_in(c.get(), text)) return b;
  }
  return nullptr;
}

// Matches the whole text of a label, not a part of it, and tests the starting node too, which
// button_in() does not.
bool shows_text(const engine::Node* n, const std::string& text) {
  if (auto* l = dynamic_cast<const engine::Label*>(n); l && l->text() == text) return true;
  for (const auto& c : n->children())
    if (shows_text(c.get(), text)) return true;
  return false;
}

// Gives null both for a missing name and for a widget of another type, so one test covers both.
// Stages that only wait for a widget ask for it as a plain Control.
template <class T>
T* child(engine::Node* under, const char* name) {
  return dynamic_cast<T*>(under->find_child(name));
}

// The table has three columns and a heading row: 33 cells are (33 - 3) / 3 = 10 rows. It relies on
// the heading cells being present; a missing table counts as no rows.
std::size_t stock_rows(AdminWindow* w) {
  auto* g = child<engine::GridContainer>(w->body, "stock_table");
  return g ? (g->child_count() - 3) / 3 : 0;
}

TEST(AdminContentE2E, EditAnItemSaveAShopSwitchTownsAndBack) {
  testing_support::WindowRun r("admin_content_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // The stage and the town outlive the single frame, so they are kept outside the callback.
  int stage = 0;
  std::string town_saved;
  const auto run = r.run(
      [&](testing_support::WindowRun::Frame& f) {
        nadrel::UI* ui = &f.ui;
        auto* win = testing_support::shown_window<AdminWindow>(ui, "admin");
        nadrel::GameWindow* top = testing_support::top_window(ui);
        switch (stage) {
          case 0:
            if (f.shell.windows) f.shell.windows->open("admin");
            stage = 1;
            break;
          case 1:
            // Later stages use win without a test of their own: none is reached before the window
            // has been seen here.
            if (!win) break;
            win->show_tab(AdminWindow::CHANGES);
            stage = 2;
            break;
          case 2:
            if (!child<engine::Control>(win->body, "entry_title")) break;
            f.driver._save_shot("admin_changes");
            // The picture is not finished when the call returns, so the view must stay unchanged
            // for some frames. That is why each photograph and the next change of view are
            // separate stages.
            r.wait(15);
            stage = 3;
            break;
          case 3:
            win->show_tab(AdminWindow::ITEMS);
            stage = 4;
            break;
          case 4: {
            if (!child<engine::Control>(win->body, "items_table")) break;
            EXPECT_TRUE(shows_text(win->body, "Showing the first 150 — search to narrow it down."));
            f.driver._save_shot("admin_items");
            r.wait(15);
            stage = 41;
            break;
          }
          case 41:
            // The list shows just its first 150 items, so the search brings the wanted one within
            // reach.
            child<engine::TextField>(win->body, "item_search")->set_text("compass");
            stage = 5;
            break;
          case 5: {
            engine::Button* edit = button_in(win->body, "Edit");
            if (!edit) break;
            edit->pressed.emit();
            stage = 6;
            break;
          }
          case 6: {
            auto* editor = dynamic_cast<nadrel::AdminItemEditor*>(top);
            if (!editor) break;
            // An item with a slash and a space in its name is edited on purpose: both must be
            // encoded in the request's path, which is checked at the end.
            EXPECT_EQ(editor->title_label->text(), "Edit — Map/Compass Kit");
            editor->description_field()->set_text("A map and a compass, kept dry.");
            r.wait(10);
            stage = 7;
            break;
          }
          case 7:
            f.driver._save_shot("admin_item_editor");
            r.wait(15);
            stage = 71;
            break;
          case 71:
            // Only the description was changed. The request's body is examined after the run for
            // the fields that went with it.
            dynamic_cast<nadrel::AdminItemEditor*>(top)->save();
            stage = 8;
            break;
          case 8:
            // The editor closed and the Items tab came back afresh.
            if (dynamic_cast<nadrel::AdminItemEditor*>(top) || !child<engine::Control>(win->body, "items_table")) break;
            child<engine::TextField>(win->body, "item_search")->set_text("ancient relic");
            stage = 81;
            break;
          case 81: {
            // An item holding a value outside the editor's bounds says so and keeps it.
            engine::Button* edit = button_in(win->body, "Edit");
            if (!edit) break;
            edit->pressed.emit();
            stage = 82;
            break;
          }
          case 82: {
            auto* editor = dynamic_cast<nadrel::AdminItemEditor*>(top);
            if (!editor) break;
            EXPECT_EQ(editor->feedback()->text(), "Stored outside the fields: Effect value 150000. Kept unless edited.");
            r.wait(10);
            stage = 83;
            break;
          }
          case 83:
            f.driver._save_shot("admin_item_kept");
            r.wait(15);
            stage = 84;
            break;
          case 84:
            // Closed without saving, so this item is only looked at.
            top->close();
            // The sub-view is chosen before show_tab(), which then builds it: 1 brings the stock
            // table and 2, further down, the drop pools.
            win->_items_sub = 1;
            win->show_tab(AdminWindow::ITEMS);
            stage = 9;
            break;
          case 9: {
            auto* town = child<engine::DropDown>(win->body, "town");
            if (!town || !child<engine::Control>(win->body, "stock_table")) break;
            // Remembers the town selected at first, to return to it after the switch.
            town_saved = AdminWindow::_val(town);
            EXPECT_EQ(town_saved, "Ashkar Market") << "towns in character-code order";
            button_in(win->body, "+ Add row")->pressed.emit();
            stage = 10;
            break;
          }
          case 10: {
            auto* g = child<engine::GridContainer>(win->body, "stock_table");
            // Skips the three heading cells and takes the second column of the first row, the
            // price. The same index reads it back after the switch, and the saved list must carry
            // it in its first item.
            auto* price = dynamic_cast<engine::TextField*>(g->child_at(3 + 1));
            price->set_text("120");
            r.wait(5);
            stage = 11;
            break;
          }
          case 11:
            f.driver._save_shot("admin_shops");
            r.wait(15);
            stage = 111;
            break;
          case 111:
            button_in(win->body, "Save shop")->pressed.emit();
            stage = 12;
            break;
          case 12: {
            // Towns are switched only once the save is confirmed.
            if (!shows_text(win->body, "✓ Shop saved.")) break;
            auto* town = child<engine::DropDown>(win->body, "town");
            town->select_key("Frostmere");
            // The selection is set in code, so the signal is emitted by hand to make the window
            // show the other town.
            town->item_selected.emit(town->selected());
            // A different row count proves that the table really changed, so the ten rows and the
            // 120 found after switching back were filled in anew.
            EXPECT_NE(stock_rows(win), 10u);
            town->select_key(town_saved);
            town->item_selected.emit(town->selected());
            EXPECT_EQ(stock_rows(win), 10u) << "the saved list, with the row added";
            auto* g = child<engine::GridContainer>(win->body, "stock_table");
            EXPECT_EQ(dynamic_cast<engine::TextField*>(g->child_at(3 + 1))->text(), "120");
            win->_items_sub = 2;
            win->show_tab(AdminWindow::ITEMS);
            stage = 13;
            break;
          }
          case 13:
            if (!child<engine::Control>(win->body, "pool_table")) break;
            r.wait(5);
            stage = 131;
            break;
          case 131:
            f.driver._save_shot("admin_pools");
            r.wait(15);
            stage = 14;
            break;
          case 14:
            win->show_tab(AdminWindow::SHOP);
            stage = 15;
            break;
          case 15:
            if (!child<engine::Control>(win->body, "orders_table")) break;
            r.wait(5);
            stage = 151;
            break;
          case 151:
            f.driver._save_shot("admin_shop");
            r.wait(15);
            stage = 16;
            break;
          case 16:
            button_in(win->body, "Edit")->pressed.emit();
            stage = 17;
            break;
          case 17:
            if (!dynamic_cast<nadrel::AdminOfferEditor*>(top)) break;
            r.wait(5);
            stage = 18;
            break;
          case 18:
            f.driver._save_shot("admin_offer_editor");
            r.wait(15);
            stage = 181;
            break;
          case 181:
            // The editor lies on top and is closed first, then the window under it.
            top->close();
            win->close();
            stage = 19;
            r.finish();
            break;
          default:
            break;
        }
      },
      {{"NADREL_USER", "admin"}, {"NADREL_PASS", "admin-pass"}});
  // If the run is cut short, the stage printed here tells which step it was waiting in.
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 19) << run.out;

  // The name is encoded twice here. In the request's path the slash is %2F and the space %20;
  // inside this query each % has to be written %25 again, giving %252F and %2520.
  const auto puts = server.wait_received("kind=http&method=PUT&path=/api/admin/items/Map%252FCompass%2520Kit", 2000ms);
  ASSERT_FALSE(puts.empty()) << server.output();
  const auto& body = puts.back()["body"];
  EXPECT_FALSE(body.contains("name")) << body.dump();
  EXPECT_EQ(body.value("description", ""), "A map and a compass, kept dry.");
  // The tier was never touched in the editor, yet it has to be in the body along with the edited
  // field.
  EXPECT_EQ(body.value("tier", ""), "common");
  const auto saves = server.wait_received("kind=admin_catalogue&event=shop_save", 2000ms);
  // Exactly one save is expected, and the assertion also guards the indexing below.
  ASSERT_EQ(saves.size(), 1u) << server.output();
  EXPECT_EQ(saves[0].value("town", ""), "Ashkar Market");
  ASSERT_EQ(saves[0]["items"].size(), 10u);
  EXPECT_EQ(saves[0]["items"][0].value("price_override", 0), 120);
  for (const char* shot : {"admin_changes", "admin_items", "admin_item_editor", "admin_item_kept", "admin_shops", "admin_pools", "admin_shop",
                           "admin_offer_editor"})
    EXPECT_TRUE(std::filesystem::exists(r.shots / (std::string("ui_") + shot + ".png"))) << shot;
}

}  // namespace
