// The administrators' panel: the Changes tab (patch notes) and the Items tab with its three views
// (the catalogue, town shops, drop pools).
#include "client/ui/windows/admin_window.h"

#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_item_editor.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_markup.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Json;

namespace {

constexpr float ITEM_CHOICE_PX = 300.0f;

// An empty control that takes up the free width of its row and so pushes whatever is added after
// it to the far end.
std::unique_ptr<engine::Control> spacer() {
  auto s = std::make_unique<engine::Control>("space");
  s->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return s;
}

// The number of an item as the table shows it: as stored, 0 when missing.
std::string number_text(const Json& v) { return v.is_number() ? v.dump() : std::string("0"); }

// A table cell that sits in the middle of its row's height (rows with buttons are taller).
template <class T>
std::unique_ptr<T> mid(std::unique_ptr<T> w) {
  w->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return w;
}

engine::Color name_color(const std::string& tier) {
  // A tier that is not in Style::TIER, an empty one included, falls through to the ordinary text
  // colour.
  for (const auto& [key, colour] : Style::TIER)
    if (key == tier) return colour;
  return Style::TEXT;
}

}  // namespace

// ---- Changes ----

bool AdminWindow::_post_refusal(const std::string& title, const std::string& notes, std::string* why) {
  // Both texts are trimmed before the test, so a title of only spaces counts as empty. Returns
  // true when the post must be refused; why may be null if the caller wants only the verdict.
  if (parts::trimmed(title).empty() || parts::trimmed(notes).empty()) {
    if (why) *why = "Enter a title and the notes.";
    return true;
  }
  return false;
}

engine::Task<void> AdminWindow::_tab_changes() {
  _loading();
  // The handlers below keep this value and do nothing once it is no longer live, as they outlast
  // this function and may fire after the tab has been drawn anew.
  const std::uint64_t gen = _gen;
  std::optional<Json> got = co_await _fetch("/api/changelog");
  if (!got) co_return;
  clear_body();
  engine::BoxContainer* form = _card("Post patch notes");
  auto* title = put(form, _edit("Title / version tag"));
  title->set_name("changelog_title");
  auto* notes = form->make_child<engine::TextBox>("changelog_notes");
  notes->set_placeholder("Describe the changes…");
  notes->set_wrap(engine::TextWrap::word);
  notes->set_custom_minimum_size({0, 120});
  notes->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  engine::BoxContainer* row = _row(form);
  // The button is made without a handler because its handler needs the button itself and the
  // feedback line, which is created after it. It is connected once both exist.
  auto* post = put(row, Style::button("Post", {}, ButtonLook::primary));
  post->set_name("post");
  engine::Label* line = _feedback(form);
  post->pressed.connect(this, [this, gen, title, notes, post, line] {
    // The live check comes first because the captured controls may be gone after a redraw. The
    // disabled state doubles as the busy flag: it is set before the task starts and cleared in
    // _post_changelog.
    if (!_live(gen) || post->is_disabled()) return;
    std::string why;
    if (_post_refusal(title->text(), notes->text(), &why)) {
      _tell(line, why);
      return;
    }
    post->set_disabled(true);
    // The trimmed texts are sent, the same form that _post_refusal tested, so spaces around the
    // title or notes never reach the server.
    engine::spawn(this, _post_changelog(gen, Json{{"title", parts::trimmed(title->text())}, {"body", parts::trimmed(notes->text())}},
                                        post, line));
  });
  for (const admin::ChangelogEntry& e : admin::ChangelogEntry::list(engine::jfind(*got, "entries"))) {
    engine::BoxContainer* card = _card();
    card->set_name("entry");
    engine::BoxContainer* head_row = _row(card);
    auto* t = put(head_row, _txt(e.title, Style::ACCENT_LIGHT, 15));
    t->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    t->set_name("entry_title");
    put(head_row, _txt(e.byline(), Style::MUTED, 12))->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    // The id is copied because e ends with this pass of the loop, while the handler runs much
    // later.
    const std::int64_t id = e.id;
    put(head_row, _small("✕", [this, gen, id] {
      if (!_live(gen)) return;
      // The drawing is checked again after the confirmation, since the tab may have changed while
      // the question was open.
      _confirm("Delete this changelog entry?", [this, gen, id] {
        if (_live(gen)) engine::spawn(this, _delete_changelog(gen, id));
      }, "Delete");
    }, Style::DANGER))->set_name("delete");
    put(card, _txt(e.body, Style::TEXT, 13, 880))->set_name("entry_body");
  }
}

engine::Task<void> AdminWindow::_post_changelog(std::uint64_t gen, Json body_json, engine::Button* post,
                                                engine::Label* line) {
  Json reply = co_await _post("/api/admin/changelog", std::move(body_json));
  // post and line are bare pointers to controls of the drawing the request came from, so they may
  // be used only while gen is still live.
  if (!_live(gen)) co_return;
  post->set_disabled(false);
  // Only a successful post refreshes the tab. After a refusal the typed title and notes remain in
  // the form, with the button enabled for another try.
  if (_say(line, reply, "✓ Posted.")) _refresh();
}

engine::Task<void> AdminWindow::_delete_changelog(std::uint64_t gen, std::int64_t id) {
  std::string path = "/api/admin/changelog/" + _seg(std::to_string(id));
  Json reply = co_await _send("DELETE", std::move(path));
  (void)reply;
  // The tab is refreshed whatever the reply says; the list drawn next shows whether the entry is
  // gone.
  if (_live(gen)) _refresh();
}

// ---- Items ----

engine::Task<void> AdminWindow::_tab_items() {
  _loading();
  std::optional<Json> got = co_await _fetch("/api/admin/items");
  if (!got) co_return;
  // Filled before any view is drawn: the catalogue lists these items, and the shop and pool views
  // take the names for their drop-downs from them.
  _all_items = admin::CatalogueItem::list(engine::jfind(*got, "items"));
  clear_body();
  const std::uint64_t gen = _gen;
  engine::BoxContainer* bar = _row(body);
  bar->set_name("items_bar");
  const char* views[] = {"Items", "Shops", "Drop pools"};
  for (int i = 0; i < 3; ++i) {
    // A view button only stores its index and refreshes; the redrawn tab then picks the view from
    // _items_sub and highlights that button. i must be captured by value, as it changes with each
    // pass.
    auto* b = put(bar, Style::button(views[i], [this, gen, i] {
      if (!_live(gen)) return;
      _items_sub = i;
      _refresh();
    }, i == _items_sub ? ButtonLook::primary : ButtonLook::plain));
    b->set_name(fmt::format("view_{}", i));
  }
  bar->add_child(spacer());
  put(bar, Style::button("Reload item cache", [this, gen] {
    if (_live(gen)) engine::spawn(this, _reload_item_cache());
  }))->set_name("reload_cache");
  // Shops and pools need a request of their own, so they run as separate tasks and are told which
  // drawing they belong to. The catalogue already has its data and is drawn directly.
  if (_items_sub == 1) {
    engine::spawn(this, _shops_view(gen));
  } else if (_items_sub == 2) {
    engine::spawn(this, _pools_view(gen));
  } else {
    _catalogue_view();
  }
}

engine::Task<void> AdminWindow::_reload_item_cache() {
  Json reply = co_await _post("/api/admin/items/reload-cache");
  // Looked up after the wait, and without a UI there is nowhere to show the result. The error text
  // comes from the reply, so it is escaped to keep characters in it from being read as markup.
  UI* ui = UI::inst();
  if (!ui) co_return;
  if (engine::jfind(reply, "error"))
    ui->toast(engine::rich_escape(_error_of(reply)), Sticky::no, Style::DANGER, Markup::label);
  else
    ui->toast("Item cache reloaded", Sticky::no, {}, Markup::label);
}

void AdminWindow::_catalogue_view() {
  const std::uint64_t gen = _gen;
  engine::BoxContainer* row = _row(body);
  auto* search = put(row, _edit("Search items…"));
  search->set_name("item_search");
  put(row, Style::button("+ New item", [this, gen] {
    if (_live(gen)) _open_item_editor(nullptr);
  }, ButtonLook::primary))->set_name("new_item");
  // The list has a box of its own below the search field. Typing rebuilds only this box, so the
  // field keeps its text and the cursor. The first drawing uses an empty search.
  _items_list = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "item_list");
  _items_list->set_separation(6);
  _items_list->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  search->text_changed.connect(this, [this, gen](const std::string& text) {
    if (_live(gen)) _draw_catalogue(text);
  });
  _draw_catalogue("");
}

void AdminWindow::_draw_catalogue(const std::string& search) {
  if (!_items_list) return;
  _items_list->clear_children();
  // The search yields pointers into _all_items, so they may be used only while that vector stays
  // unchanged; here they last just for this drawing.
  const admin::CatalogueMatch m = admin::search_catalogue(_all_items, search, ITEMS_SHOWN_MAX);
  const std::uint64_t gen = _gen;
  Rows rows;
  rows.reserve(m.shown.size());
  for (const admin::CatalogueItem* it : m.shown) {
    std::vector<Cell> r;
    r.emplace_back(mid(_txt(it->name, name_color(it->tier))));
    r.emplace_back(mid(_txt(it->item_type, Style::DIM)));
    r.emplace_back(mid(_txt(it->tier, Style::DIM)));
    for (const char* key : {"effect_value", "value", "buy_price"}) r.emplace_back(mid(_txt(number_text(it->stored(key)))));
    // The handler keeps the name rather than the pointer, because _all_items may be replaced
    // before the click. It then searches for the item anew and opens the first match; if the name
    // is gone, nothing happens.
    const std::string name = it->name;
    r.emplace_back(_small("Edit", [this, gen, name] {
      if (!_live(gen)) return;
      for (const admin::CatalogueItem& c : _all_items)
        if (c.name == name) return _open_item_editor(&c);
    }));
    rows.push_back(std::move(r));
  }
  _table(_items_list, {"Name", "Type", "Tier", "Effect", "Value", "Buy", ""}, std::move(rows))->set_name("items_table");
  // The text spells its number out instead of reading ITEMS_SHOWN_MAX, so the two have to be
  // changed together.
  if (m.more)
    put(_items_list, _txt(std::string("Showing the first 150 — search to narrow it down."), Style::MUTED, 12))
        ->set_name("items_more");
}

void AdminWindow::_open_item_editor(const admin::CatalogueItem* item) {
  UI* ui = UI::inst();
  if (!ui) return;
  // A null item opens the editor for a new one. Otherwise the editor gets its own copy,
  // independent of later changes to _all_items. It holds the window weakly, as either of them may
  // close first.
  auto editor = std::make_unique<AdminItemEditor>(item ? std::optional<admin::CatalogueItem>(*item) : std::nullopt,
                                                  engine::Weak<AdminWindow>(this));
  editor->setup();
  ui->open(std::move(editor));
}

// ---- Shops and Drop pools ----

engine::Task<void> AdminWindow::_shops_view(std::uint64_t gen) {
  put(body, _txt(std::string(LOADING_TEXT), Style::ACCENT))->set_name("loading");
  std::optional<Json> got = co_await _fetch("/api/admin/shops");
  if (!got || !_live(gen)) co_return;
  // The loading label sits below the view buttons, so it is removed by name here; clearing the
  // body would take the buttons with it.
  if (engine::Node* l = body->find_child("loading")) l->queue_free();
  _shops = admin::EntryTable<admin::StockEntry>::from(engine::jobj(*got, "shops"));
  _item_names = admin::sorted_names(_all_items);
  _shop_key = _shops.keys.empty() ? std::string() : _shops.keys.front();
  // _shops keeps the lists as loaded, and _shop_work is the copy being edited. The view starts on
  // the first town, whose name and list stand first in two parallel vectors. With no towns the key
  // stays empty, and saving then does nothing.
  _shop_work = _shops.keys.empty() ? std::vector<admin::StockEntry>{} : _shops.lists.front();
  std::vector<Choice> towns(_shops.keys.begin(), _shops.keys.end());
  auto* town = put(body, _select(towns, _shop_key, 260));
  town->set_name("town");
  town->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  _entries_box = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "stock");
  _entries_box->set_separation(8);
  town->item_selected.connect(this, [this, gen, town](int) {
    if (!_live(gen)) return;
    _shop_key = _val(town);
    const std::vector<admin::StockEntry>* loaded = _shops.find(_shop_key);
    // Choosing a town replaces the working copy with the loaded one, so unsaved edits to the
    // previous town are dropped. A key that is not found gives an empty list.
    _shop_work = loaded ? *loaded : std::vector<admin::StockEntry>{};
    _draw_shop();
  });
  engine::BoxContainer* row = _row(body);
  put(row, Style::button("+ Add row", [this, gen] {
    if (!_live(gen)) return;
    // A new row starts with the first item name, or an empty one if there are no items, and with
    // no override, so its price field shows "default".
    _shop_work.push_back({_item_names.empty() ? std::string() : _item_names.front(), std::nullopt});
    _draw_shop();
  }))->set_name("add_row");
  auto* save = put(row, Style::button("Save shop", {}, ButtonLook::primary));
  save->set_name("save_shop");
  engine::Label* line = _feedback(body);
  save->pressed.connect(this, [this, gen, save, line] {
    if (!_live(gen) || save->is_disabled() || _shop_key.empty()) return;
    save->set_disabled(true);
    // The key is handed over now, so the save still concerns this town if another is chosen before
    // the reply.
    engine::spawn(this, _save_entries(gen, "/api/admin/shops/", _shop_key, save, line));
  });
  _draw_shop();
}

void AdminWindow::_draw_shop() {
  if (!_entries_box) return;
  _entries_box->clear_children();
  const std::uint64_t gen = _gen;
  Rows rows;
  // The handlers of a row hold its index, not a reference, and check it against the current size.
  // Any change in the number of rows must therefore be followed by a redraw: after row 1 of 0, 1,
  // 2 is erased, the old row 2 is row 1 and needs handlers that say so.
  for (std::size_t i = 0; i < _shop_work.size(); ++i) {
    std::vector<Cell> r;
    auto choice = _item_choice(_shop_work[i].item_name);
    // The bare pointer is taken before the owner is moved into the cell. The move hands over
    // ownership and does not relocate the control, so the pointer still leads to it.
    choice->item_selected.connect(this, [this, gen, i, c = choice.get()](int) {
      if (_live(gen) && i < _shop_work.size()) _shop_work[i].item_name = _val(c);
    });
    r.emplace_back(std::move(choice));
    const std::optional<std::int64_t>& p = _shop_work[i].price_override;
    auto price = _edit("default", p ? std::to_string(*p) : std::string(), 100);
    price->set_name("price");
    price->text_changed.connect(this, [this, gen, i](const std::string& text) {
      // Each keystroke goes straight into the working copy without a redraw, which would replace
      // the field being typed in.
      if (_live(gen) && i < _shop_work.size()) _shop_work[i].price_override = admin::StockEntry::parse_override(text);
    });
    r.emplace_back(std::move(price));
    r.emplace_back(_small("✕", [this, gen, i] {
      if (!_live(gen) || i >= _shop_work.size()) return;
      _shop_work.erase(_shop_work.begin() + std::ptrdiff_t(i));
      _draw_shop();
    }, Style::DANGER));
    rows.push_back(std::move(r));
  }
  _table(_entries_box, {"Item", "Price override", ""}, std::move(rows))->set_name("stock_table");
}

engine::Task<void> AdminWindow::_pools_view(std::uint64_t gen) {
  put(body, _txt(std::string(LOADING_TEXT), Style::ACCENT))->set_name("loading");
  std::optional<Json> got = co_await _fetch("/api/admin/drop-pools");
  if (!got || !_live(gen)) co_return;
  if (engine::Node* l = body->find_child("loading")) l->queue_free();
  _pools = admin::EntryTable<admin::PoolEntry>::from(engine::jobj(*got, "pools"));
  _item_names = admin::sorted_names(_all_items);
  // Works like the shop view: _pools is what was loaded, _pool_work what is edited, and an empty
  // key blocks saving. _item_names and _entries_box are shared with the shop view, so each view
  // sets them before its first drawing.
  _pool_key = _pools.keys.empty() ? std::string() : _pools.keys.front();
  _pool_work = _pools.keys.empty() ? std::vector<admin::PoolEntry>{} : _pools.lists.front();
  std::vector<Choice> keys(_pools.keys.begin(), _pools.keys.end());
  auto* pool = put(body, _select(keys, _pool_key, 220));
  pool->set_name("pool");
  pool->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  _entries_box = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "pool_entries");
  _entries_box->set_separation(8);
  pool->item_selected.connect(this, [this, gen, pool](int) {
    if (!_live(gen)) return;
    _pool_key = _val(pool);
    const std::vector<admin::PoolEntry>* loaded = _pools.find(_pool_key);
    // Switching pools starts again from the loaded list, without the unsaved edits of the previous
    // one.
    _pool_work = loaded ? *loaded : std::vector<admin::PoolEntry>{};
    _draw_pool();
  });
  engine::BoxContainer* row = _row(body);
  put(row, Style::button("+ Add row", [this, gen] {
    if (!_live(gen)) return;
    _pool_work.push_back({_item_names.empty() ? std::string() : _item_names.front(), admin::PoolEntry::NEW_WEIGHT});
    _draw_pool();
  }))->set_name("add_row");
  auto* save = put(row, Style::button("Save pool", {}, ButtonLook::primary));
  save->set_name("save_pool");
  engine::Label* line = _feedback(body);
  save->pressed.connect(this, [this, gen, save, line] {
    if (!_live(gen) || save->is_disabled() || _pool_key.empty()) return;
    save->set_disabled(true);
    engine::spawn(this, _save_entries(gen, "/api/admin/drop-pools/", _pool_key, save, line));
  });
  _draw_pool();
}

void AdminWindow::_draw_pool() {
  if (!_entries_box) return;
  _entries_box->clear_children();
  const std::uint64_t gen = _gen;
  // The total covers the whole list, so it has to be known before the first row is built. Adding
  // or removing a row leads back here and so gives every row a new chance.
  const std::int64_t total = admin::PoolEntry::total(_pool_work);
  Rows rows;
  for (std::size_t i = 0; i < _pool_work.size(); ++i) {
    std::vector<Cell> r;
    auto choice = _item_choice(_pool_work[i].item_name);
    choice->item_selected.connect(this, [this, gen, i, c = choice.get()](int) {
      if (_live(gen) && i < _pool_work.size()) _pool_work[i].item_name = _val(c);
    });
    r.emplace_back(std::move(choice));
    auto weight = _num(double(_pool_work[i].weight), double(admin::PoolEntry::WEIGHT_MIN), double(admin::PoolEntry::WEIGHT_MAX), 1, 100);
    weight->set_name("weight");
    weight->value_changed.connect(this, [this, gen, i](double v) {
      // The number box reports a double, while weights are whole numbers. Its step is 1, and the
      // cast would cut off any fraction.
      if (_live(gen) && i < _pool_work.size()) _pool_work[i].weight = std::int64_t(v);
    });
    r.emplace_back(std::move(weight));
    r.emplace_back(mid(_txt(admin::PoolEntry::chance(_pool_work[i].weight, total), Style::DIM)));
    r.emplace_back(_small("✕", [this, gen, i] {
      if (!_live(gen) || i >= _pool_work.size()) return;
      _pool_work.erase(_pool_work.begin() + std::ptrdiff_t(i));
      _draw_pool();
    }, Style::DANGER));
    rows.push_back(std::move(r));
  }
  _table(_entries_box, {"Item", "Weight", "Chance", ""}, std::move(rows))->set_name("pool_table");
}

std::unique_ptr<engine::DropDown> AdminWindow::_item_choice(const std::string& current) const {
  std::vector<Choice> names(_item_names.begin(), _item_names.end());
  // The current name is selected before the caller connects its handler, so building a row cannot
  // write back into the list being drawn.
  auto choice = _select(names, current, ITEM_CHOICE_PX);
  choice->set_name("item");
  return choice;
}

// Saves the working list of either view. The texts are taken by value because the task goes on
// after its caller has returned, and key must still name the saved list when the reply arrives.
engine::Task<void> AdminWindow::_save_entries(std::uint64_t gen, std::string prefix, std::string key, engine::Button* save,
                                              engine::Label* line) {
  // The prefix alone tells the two kinds apart, and anything but this exact string is treated as a
  // pool. It must match the one passed in _shops_view.
  const bool shop = prefix == "/api/admin/shops/";
  Json items = Json::array();
  if (shop)
    for (const admin::StockEntry& e : _shop_work) items.push_back(e.to_json());
  else
    for (const admin::PoolEntry& e : _pool_work) items.push_back(e.to_json());
  // What was sent becomes the loaded copy once the server took it: choosing this town or pool
  // again shows, and saves, the new list.
  std::vector<admin::StockEntry> sent_stock = _shop_work;
  std::vector<admin::PoolEntry> sent_pool = _pool_work;
  Json body_json = Json::object();
  body_json["items"] = std::move(items);
  // The key becomes one segment of the path, so it passes through _seg first.
  std::string path = prefix + _seg(key);
  Json reply = co_await _send("PUT", std::move(path), std::move(body_json));
  if (!_live(gen)) co_return;
  save->set_disabled(false);
  // After a refusal the loaded copy stays as it was, and the edits remain in the working list for
  // another try.
  if (!_say(line, reply, shop ? "✓ Shop saved." : "✓ Pool saved.")) co_return;
  if (shop) {
    // The copy is filed under the key that was sent, not the one now selected: if town A is saved
    // and B chosen meanwhile, A's list is updated. If the key is not found, nothing is stored.
    if (std::vector<admin::StockEntry>* loaded = _shops.find(key)) *loaded = std::move(sent_stock);
  } else if (std::vector<admin::PoolEntry>* loaded = _pools.find(key)) {
    *loaded = std::move(sent_pool);
  }
}

}  // namespace nadrel
