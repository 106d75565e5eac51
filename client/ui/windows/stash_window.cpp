/*
 * Shows the player's bag and materials beside one stash tab and turns clicks, drops, menus and
 * keys into server requests. `_load` fetches both sides into `inv` and `stash`, and `_render`
 * rebuilds every cell from them. Item actions go through `_act`, `_split`, `_merge` or `_delete`,
 * often by way of a quantity dialog, and end in `_post`, which reloads on success, so the window
 * does not change its own item counts. The PIN state lives in `pin_set` and `unlocked`: a gated
 * action either asks for the PIN and then runs again, or is refused with a status line.
 */
#include "client/ui/windows/stash_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/item_cell.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

engine::Label* add_label(Control* parent, std::string text, float size, Color col) {
  return static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
}

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

engine::Button* add_button(Control* parent, std::string text, std::function<void()> cb) {
  return static_cast<engine::Button*>(parent->add_child(Style::button(std::move(text), std::move(cb))));
}

// A record without a quantity counts as one piece.
std::int64_t quantity_of(const ItemRecord& it) { return engine::jint(it, "quantity", 1); }

bool consumable(const ItemRecord& it) { return Items::is_consumable(engine::jstr(it, "item_type")); }

// The pointer form of any_cast gives null for a drag that carries another type, where the
// reference form would throw; callers test for null.
const DragPayload* payload_of(const engine::DragData& d) { return std::any_cast<DragPayload>(&d.payload); }

// "Deposit" for "DEPOSIT".
std::string capitalised(const std::string& action) {
  std::string out = action;
  // Starts at 1 to keep the first letter as it is. The cast to unsigned char is required because
  // tolower is undefined for negative char values.
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = char(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

// A whole number of at most 18 digits; anything else reads as 0.
std::int64_t whole_number(const std::string& text) {
  // Eighteen digits fit in 64 bits, whose largest signed value has nineteen, so stoll below can't
  // overflow. An empty text, "-5", "1.5" and " 7" all give 0, which `_gold` reports as a bad
  // amount.
  if (text.empty() || text.size() > 18) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoll(text);
}

// Counts the bytes that do not continue a UTF-8 sequence, so the PIN's minimum length is in
// characters and not bytes: "é" takes two bytes and counts as one.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

engine::Vec2 mid_of(const Control* c) {
  const engine::Rect2 r = c->get_root_rect();
  return r.position + r.size * 0.5f;
}

// Lets `valid` arrive as a flag, a number or a text: null, false, 0 and "" are false. Arrays and
// objects are true even when empty.
bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}

// The failure text of a reply: its `error` when that is a text, else the fallback.
std::string error_text(const RequestResult& r, const char* fallback) {
  const std::string e = engine::jstr(r.json, "error");
  return e.empty() ? std::string(fallback) : e;
}

}  // namespace

// ---- StashReply ----

StashReply StashReply::from(const Json& reply) {
  // Reads leniently: a reply that is not an object gives the defaults, and absent numbers fall
  // back to the values given here. A tab that is not an array stays empty but keeps its place, so
  // later tabs do not shift. Tabs beyond the fixed array are dropped, as are entries that are not
  // objects.
  StashReply out;
  if (!reply.is_object()) return out;
  out.pin_set = engine::jbool(reply, "pin_set");
  out.gold = engine::jint(reply, "gold");
  out.unlocked_tabs = engine::jint(reply, "unlocked_tabs", 1);
  out.tab_cap = engine::jint(reply, "tab_cap", 50);
  out.stack_cap = engine::jint(reply, "stack_cap", 10);
  out.mat_stack_cap = engine::jint(reply, "mat_stack_cap", 999);
  const Json& tabs = engine::jarr(reply, "tabs");
  for (std::size_t t = 0; t < out.tabs.size() && t < tabs.size(); ++t) {
    if (!tabs[t].is_array()) continue;
    for (const Json& e : tabs[t]) {
      if (e.is_object()) out.tabs[t].push_back(e);
    }
  }
  return out;
}

// Returns a reference in every case, so an index outside the tabs gets a shared empty list that
// lives as long as the program. A reference to a real tab lasts only until the reply is replaced.
const std::vector<ItemRecord>& StashReply::tab(int i) const {
  static const std::vector<ItemRecord> none;
  return i >= 0 && i < TAB_COUNT ? tabs[std::size_t(i)] : none;
}

// ---- rules ----

int StashWindow::bag_cell_count(std::size_t shown) {
  // Rounds up to whole rows, so the grid has no ragged last row. If GRID_COLUMNS were 6, 13 items
  // would give (13 + 5) / 6 = 3 rows and 18 cells, unless BAG_MIN_CELLS is larger.
  const int rows = int((shown + GRID_COLUMNS - 1) / GRID_COLUMNS);
  return std::max(BAG_MIN_CELLS, rows * GRID_COLUMNS);
}

// Gives goods that don't stack one cell per piece: a sword entry with quantity 3 becomes three
// cells of quantity 1, while 3 potions stay one cell. That is why `_act` withdraws exactly one for
// such a cell and `_delete` skips the quantity dialog. A quantity of 0 yields no cell for them.
std::vector<ItemRecord> StashWindow::tab_cells(const std::vector<ItemRecord>& entries) {
  std::vector<ItemRecord> out;
  for (const ItemRecord& e : entries) {
    if (consumable(e)) {
      out.push_back(e);
      continue;
    }
    ItemRecord one = e;
    one["quantity"] = 1;
    for (std::int64_t i = 0; i < quantity_of(e); ++i) out.push_back(one);
  }
  return out;
}

// One deposit moves at most one stash stack. With a `stack_cap` of 10, a pile of 25 potions offers
// 10; 25 of a material under a `mat_stack_cap` of 999 offer all 25.
std::int64_t StashWindow::deposit_most(const ItemRecord& item, const StashReply& s) {
  const std::int64_t cap = engine::jstr(item, "item_type") == "material" ? s.mat_stack_cap : s.stack_cap;
  return std::min(quantity_of(item), cap);
}

// How many pieces the bag can still take. Materials have one cap for the whole pile; other goods
// may fill several stacks. With stacks of 10 and 3 stacks per item the limit is 30; holding 26, an
// entry of 8 gives min(8, 30 - 26) = 4. The result is zero or negative once the bag holds the
// limit or more, so callers must test for <= 0.
StashWindow::TakeRoom StashWindow::take_room(const ItemRecord& entry, const InventoryReply& i, const StashReply& s) {
  const bool material = engine::jstr(entry, "item_type") == "material";
  const std::vector<ItemRecord>& pool = material ? i.materials : i.items;
  TakeRoom out;
  out.limit = material ? s.mat_stack_cap : i.max_stack * i.max_stacks_per_item;
  out.most = std::min(quantity_of(entry), out.limit - total_of(pool, engine::jstr(entry, "name")));
  return out;
}

// Carries the lock state over a reload. Without a PIN the stash counts as unlocked; a PIN that was
// not there at the last load locks it; otherwise the player's earlier unlocking stands, so
// refreshing after each action does not ask for the PIN again.
bool StashWindow::unlocked_after(bool before, bool now, bool unlocked_before) {
  if (!now) return true;
  if (!before) return false;
  return unlocked_before;
}

// Adds up every stack of the name, since one good may be split over several entries.
std::int64_t StashWindow::total_of(const std::vector<ItemRecord>& entries, const std::string& name) {
  std::int64_t n = 0;
  for (const ItemRecord& e : entries) {
    if (engine::jstr(e, "name") == name) n += quantity_of(e);
  }
  return n;
}

// The text starts with two spaces because `_delete` appends it straight after the question; other
// tiers get an empty string, which leaves the question unchanged.
std::string StashWindow::destroy_warning(const ItemRecord& item) {
  const std::string tier = engine::jstr(item, "tier");
  if (tier != "legendary" && tier != "epic" && tier != "mythic") return {};
  return "  This is a " + tier + " item!";
}

std::string StashWindow::lock_text(bool has_pin, bool is_unlocked) {
  // Tested first, so without a PIN the value of `is_unlocked` does not matter.
  if (!has_pin) return "\U0001f513 Set PIN";
  return is_unlocked ? "\U0001f513 Unlocked" : "\U0001f512 Locked";
}

// ---- window ----

StashWindow::StashWindow() { set_name("StashWindow"); }
StashWindow::~StashWindow() = default;

// Builds the fixed frame once and keeps pointers to the parts that change. `_render` later empties
// and refills only `_left` and `_right`, so the tabs, the gold lines, the bin and the status line
// survive each reload.
StashWindow* StashWindow::setup() {
  build("Stash", WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  auto* columns = box(body, engine::Orientation::horizontal, 18, "columns");
  columns->set_v_size_flags(engine::SIZE_EXPAND_FILL);

  auto* left = box(columns, engine::Orientation::vertical, 8, "inventory");
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* head = box(left, engine::Orientation::horizontal, 8);
  auto* heading = static_cast<engine::Label*>(head->add_child(section("Inventory")));
  heading->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _inv_gold = add_label(head, "0 g", 14, Style::ACCENT_WARM);
  auto* left_scroll = left->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "inventory_scroll");
  left_scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _left = box(left_scroll, engine::Orientation::vertical, 8);
  _left->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  auto* right = box(columns, engine::Orientation::vertical, 8, "stash");
  right->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* tabs = box(right, engine::Orientation::horizontal, 4, "stash_tabs");
  for (int i = 0; i < StashReply::TAB_COUNT; ++i) {
    auto* b = tabs->make_child<engine::Button>("TAB " + std::to_string(i + 1));
    b->set_focus_mode(engine::FocusMode::none);
    b->set_font_size(13);
    // Switching tabs draws from the stash reply already held and sends no request.
    b->pressed.connect(this, [this, i] {
      tab = i;
      _render();
    });
    // Kept in tab order: `_render` uses the position in this list as the tab number.
    _tab_buttons.push_back(b);
  }
  tabs->make_child<Control>("spacer")->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _lock = add_button(tabs, lock_text(false, false), [this] { _lock_pressed(); });
  _lock->set_name("lock");
  auto* gold_row = box(right, engine::Orientation::horizontal, 8);
  _stash_gold = add_label(gold_row, "Stash gold: 0 g", 13, Style::ACCENT_WARM);
  _stash_gold->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _stash_gold->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  add_button(gold_row, "Deposit gold", [this] { _gold(true); })->set_font_size(12);
  add_button(gold_row, "Withdraw gold", [this] { _gold(false); })->set_font_size(12);
  auto* right_scroll = right->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "stash_scroll");
  right_scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _right = box(right_scroll, engine::Orientation::vertical, 8);
  _right->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  auto* bin = foot->make_child<engine::PanelContainer>("bin");
  bin->set_custom_minimum_size({180, 40});
  bin->set_frame_override("panel", Style::box(Color::hex("#3a1216"), Color::hex("#7a2a30"), 6, 1, 4));
  bin->set_mouse_filter(engine::MouseFilter::stop);
  auto* bin_center = bin->make_child<engine::CenterContainer>();
  // The bin's children let the mouse through, so a drop on its text reaches the bin, which holds
  // the drop target.
  bin_center->set_mouse_filter(engine::MouseFilter::ignore);
  auto* bin_text = add_label(bin_center, "\U0001f5d1  Drag here to destroy", 12, Color::hex("#f0b0b0"));
  bin_text->set_mouse_filter(engine::MouseFilter::ignore);
  // Takes items from both sides, unlike the grids, which accept only the opposite one. The drop
  // goes to `_delete`, which asks for confirmation before anything is sent.
  bin->set_drop_target(
      [](engine::Vec2, const engine::DragData& d) {
        const DragPayload* p = payload_of(d);
        return p && p->item && (p->source == "inv" || p->source == "stash");
      },
      [this](engine::Vec2, const engine::DragData& d) {
        if (const DragPayload* p = payload_of(d); p && p->item) _delete(*p->item, p->source);
      });
  _bin = bin;
  _status = add_label(foot, "", 13, Style::SUCCESS);
  _status->set_name("status");
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* hint = add_label(foot, "Shift+S over a stack: split", 11, Style::MUTED);
  hint->set_v_size_flags(engine::SIZE_SHRINK_CENTER);

  // Draws the frame from the current, still unloaded replies first, so the window has its cells
  // while the two requests of refresh() are under way.
  _render();
  refresh();
  return this;
}

void StashWindow::_enter_tree() {
  GameWindow::_enter_tree();
  UI* ui = UI::inst();
  _input = ui ? ui->input() : nullptr;
  // The test on `_key_handler` prevents a second registration, which would run `_on_key` twice for
  // one key press. The handler holds the window weakly and lets the key pass once the window is
  // gone.
  if (_input && !_key_handler) {
    Weak<StashWindow> self(this);
    _key_handler = _input->add_unhandled_handler([self](const engine::InputEvent& e) {
      StashWindow* w = self.get();
      return w ? w->_on_key(e) : engine::Consumed::no;
    });
  }
}

// Removes the handler from the same input object that took it, then clears both members so that a
// later entry into the tree registers again.
void StashWindow::_exit_tree() {
  if (_input && _key_handler) _input->remove_handler(_key_handler);
  _key_handler = 0;
  _input = nullptr;
  GameWindow::_exit_tree();
}

// Shift+S over a cell opens the split dialog. Key repeats are ignored, so holding the keys does
// not act again, and a press that can't be used is left unconsumed for other handlers.
engine::Consumed StashWindow::_on_key(const engine::InputEvent& e) {
  if (e.type != engine::InputEventType::key || !e.pressed || e.repeat || e.logical != SDLK_s ||
      !(e.modifiers & engine::MOD_SHIFT))
    return engine::Consumed::no;
  UI* ui = UI::inst();
  if (is_closing() || !hovered_item || !ui) return engine::Consumed::no;
  // Only while this window is the one in front (a dialog over it has the keys).
  const std::vector<GameWindow*> open = ui->open_windows();
  if (open.empty() || open.back() != this || ui->current_popup()) return engine::Consumed::no;
  _split(engine::jstr(*hovered_item, "name"), hovered_source);
  return engine::Consumed::yes;
}

void StashWindow::status(const std::string& text, bool success) {
  status_text = text;
  status_success = success;
  if (_status) {
    _status->set_text(text);
    _status->set_color(success ? Style::SUCCESS : Style::DANGER);
  }
}

void StashWindow::refresh() {
  if (!engine::SceneTree::current()) return;
  // Each load takes a new number. When two actions finish close together, the older load sees that
  // its number is stale and stops, so its replies can't overwrite newer ones.
  engine::spawn(this, _load(++_load_token));
}

engine::Task<void> StashWindow::_load(std::uint64_t token) {
  Api* api = Api::inst();
  if (!api) co_return;
  Game* game = Game::inst();
  const std::string sid = engine::percent_encode_form(game ? game->session_id : std::string());
  Weak<StashWindow> self(this);
  RequestResult ir = co_await api->get_json("/api/inventory?session_id=" + sid);
  // The weak pointer must be tested first: the window may have been freed during the wait, and
  // is_closing() and `_load_token` both read members. The same test follows the second request.
  if (!self.get() || is_closing() || token != _load_token) co_return;
  RequestResult sr = co_await api->get_json("/api/stash");
  if (!self.get() || is_closing() || token != _load_token) co_return;
  // Each side is replaced only by a good reply, so if one request fails, that side keeps what it
  // showed before.
  if (!AckedRequest::reply_failed(ir) && ir.json.is_object()) inv = InventoryReply::from(ir.json);
  if (!AckedRequest::reply_failed(sr) && sr.json.is_object()) {
    stash = StashReply::from(sr.json);
    // The old value has to be saved before `pin_set` is overwritten, since unlocked_after()
    // compares the two to notice a newly set PIN.
    const bool before = pin_set;
    pin_set = stash.pin_set;
    unlocked = unlocked_after(before, pin_set, unlocked);
  }
  _render();
}

// Rebuilds both columns from `inv`, `stash`, `tab` and the lock state, without sending anything.
// It does nothing until setup() has made the columns.
void StashWindow::_render() {
  if (!_left || !_right) return;
  // The cells about to be removed will not report the mouse leaving them, so the hover state is
  // dropped here; otherwise Shift+S could act on an item no longer shown. The cell lists are
  // emptied too, because they hold plain pointers to children cleared below.
  hovered_item.reset();
  hovered_source.clear();
  _inv_cells.clear();
  _mat_cells.clear();
  _stash_cells.clear();
  _left->clear_children();
  _right->clear_children();

  _inv_gold->set_text(WorldHud::_thousands(inv.gold) + " g");
  _stash_gold->set_text("Stash gold: " + WorldHud::_thousands(stash.gold) + " g");
  _lock->set_text(lock_text(pin_set, unlocked));
  for (int i = 0; i < int(_tab_buttons.size()); ++i) {
    engine::Button* b = _tab_buttons[std::size_t(i)];
    const bool usable = i < stash.unlocked_tabs;
    b->set_text("TAB " + std::to_string(i + 1) + (usable ? "" : " \U0001f512"));
    b->set_disabled(!usable);
    const bool on = i == tab;
    b->set_frame_override("normal", _tab_box(on));
    b->set_frame_override("hover", _tab_box(on, true));
    b->set_frame_override("pressed", _tab_box(true));
    b->set_frame_override("disabled", _tab_box(false));
    b->set_color_override("font_color", on ? Style::ACCENT_LIGHT : Style::DIM);
    b->set_color_override("font_hover_color", on ? Style::ACCENT_LIGHT : Style::TEXT);
  }

  // The inventory: slots, bag, pouch.
  add_label(_left, std::to_string(inv.slots_used) + " / " + std::to_string(inv.max_slots) + " slots", 11, Style::DIM);
  auto* bag = _left->make_child<engine::GridContainer>(GRID_COLUMNS, "bag_grid");
  bag->set_separation(GRID_GAP_PX, GRID_GAP_PX);
  _accept_drops(bag, "stash");
  _bag_grid = bag;
  for (const ItemRecord& it : inv.items) _inv_cells.push_back(_cell(bag, it, "inv"));
  // Pads the bag with empty cells after the items. These are not added to `_inv_cells`, which
  // lists filled cells only.
  for (int i = int(inv.items.size()); i < bag_cell_count(inv.items.size()); ++i) _cell(bag, ItemRecord::object(), "inv");
  add_label(_left,
            "Materials pouch \u2014 " +
                (inv.materials.empty() ? std::string("empty") : std::to_string(inv.materials.size()) + " kinds"),
            11, Style::DIM);
  // The old grid went with the cleared children and a new one is made only if there are materials,
  // so the pointer must not keep its former value.
  _mats_grid = nullptr;
  if (!inv.materials.empty()) {
    auto* mats = _left->make_child<engine::GridContainer>(GRID_COLUMNS, "mats_grid");
    mats->set_separation(GRID_GAP_PX, GRID_GAP_PX);
    _accept_drops(mats, "stash");
    _mats_grid = mats;
    // Works on a copy, so the type written below stays out of `inv.materials`. deposit_most()
    // needs that type to choose the material cap.
    for (ItemRecord m : inv.materials) {
      m["item_type"] = "material";
      _mat_cells.push_back(_cell(mats, std::move(m), "inv"));
    }
  }

  // The shown tab.
  const std::vector<ItemRecord>& entries = stash.tab(tab);
  add_label(_right, std::to_string(entries.size()) + " / " + std::to_string(stash.tab_cap) + " slots", 11, Style::DIM);
  auto* grid = _right->make_child<engine::GridContainer>(GRID_COLUMNS, "stash_grid");
  grid->set_separation(GRID_GAP_PX, GRID_GAP_PX);
  _accept_drops(grid, "inv");
  _stash_grid = grid;
  for (ItemRecord& it : tab_cells(entries)) _stash_cells.push_back(_cell(grid, std::move(it), "stash"));
  // Fills up to the tab's capacity, counting the cells drawn and not the entries, since one entry
  // may have become several cells.
  for (std::int64_t i = std::int64_t(_stash_cells.size()); i < stash.tab_cap; ++i) _cell(grid, ItemRecord::object(), "stash");
}

ItemCell* StashWindow::_cell(Control* grid, ItemRecord item, const std::string& source) {
  const bool filled = !item.empty();
  auto* c = static_cast<ItemCell*>(grid->add_child(ItemCell::make(std::move(item), CELL_PX, source)));
  // Cells take drops themselves, by the same rule as their grid: bag cells accept stash items and
  // stash cells accept bag items, so a drop on an occupied or empty cell works like one between
  // cells.
  _accept_drops(c, source == "inv" ? "stash" : "inv");
  // Empty cells are only dimmed. They get no click, menu or hover handlers, so those handlers may
  // dereference `cell->item`.
  if (!filled) {
    c->set_modulate(Color{1, 1, 1, 0.45f});
    return c;
  }
  c->extra_tip = std::string("\n[color=") + HINT_HEX + "]Click: " + (source == "inv" ? "deposit" : "take") +
                 " \u00b7 Right-click: more[/color]";
  c->activated.connect(this, [this](ItemCell* cell) { _act(*cell->item, cell->source); });
  c->alt_activated.connect(this, [this](ItemCell* cell) { _menu(*cell->item, cell->source, mid_of(cell)); });
  c->hovered.connect(this, [this](ItemCell* cell, bool in) {
    if (in) {
      hovered_item = cell->item;
      hovered_source = cell->source;
    } else if (hovered_item == cell->item) {
      hovered_item.reset();
      hovered_source.clear();
    }
  });
  return c;
}

void StashWindow::_accept_drops(Control* target, const char* from) {
  // Copied into a string that the test below owns, so the drop target does not depend on the
  // caller's pointer.
  const std::string want(from);
  target->set_drop_target(
      [want](engine::Vec2, const engine::DragData& d) {
        const DragPayload* p = payload_of(d);
        return p && p->item && p->source == want;
      },
      [this](engine::Vec2, const engine::DragData& d) {
        if (const DragPayload* p = payload_of(d); p && p->item) _act(*p->item, p->source);
      });
}

// ---- acting ----

void StashWindow::_act(const ItemRecord& item, const std::string& source) {
  // Deposits and withdrawals both wait for the PIN. The item is captured by value, because
  // `_check_pin` redraws the cells before it calls back; by then `unlocked` is set, so the second
  // pass goes on below.
  if (locked()) {
    Weak<StashWindow> self(this);
    _ask_pin([self, item, source] {
      if (StashWindow* w = self.get()) w->_act(item, source);
    });
    return;
  }
  const std::string name = engine::jstr(item, "name");
  if (source == "inv") {
    // From the bag, a stack of a consumable asks how many; anything else moves one piece per click
    // or drop.
    const std::int64_t most = deposit_most(item, stash);
    if (consumable(item) && most > 1) {
      _qty("DEPOSIT", name, most, [this, name](std::int64_t n) { _deposit(name, n); });
    } else {
      _deposit(name, 1);
    }
    return;
  }
  if (!consumable(item)) {
    _withdraw(name, 1);
    return;
  }
  // The room is worked out from the last loaded bag, so a full bag is reported here without a
  // request. With room for exactly one, the dialog is skipped.
  const TakeRoom room = take_room(item, inv, stash);
  if (room.most <= 0) {
    status("Inventory full for this item (max " + std::to_string(room.limit) + ")", false);
  } else if (room.most > 1) {
    _qty("TAKE", name, room.most, [this, name](std::int64_t n) { _withdraw(name, n); });
  } else {
    _withdraw(name, 1);
  }
}

// The tab is read when the request is built, after any dialog, and names the tab the piece goes
// to. The empty success text clears an earlier message from the status line.
void StashWindow::_deposit(const std::string& name, std::int64_t n) {
  _post("/api/stash/deposit", Json{{"item_name", name}, {"quantity", n}, {"tab_index", tab}}, "");
}

void StashWindow::_withdraw(const std::string& name, std::int64_t n) {
  _post("/api/stash/withdraw", Json{{"item_name", name}, {"quantity", n}, {"tab_index", tab}}, "");
}

void StashWindow::_menu(const ItemRecord& item, const std::string& source, engine::Vec2 at) {
  UI* ui = UI::inst();
  if (!ui) return;
  const std::string name = engine::jstr(item, "name");
  std::vector<PopupItem> entries;
  entries.push_back({source == "inv" ? "Deposit" : "Take", [this, item, source] { _act(item, source); }});
  // Splitting and merging are offered only for stacks, so cells made by tab_cells() for single
  // pieces do not show them.
  if (consumable(item) && quantity_of(item) > 1) {
    entries.push_back({"Split stack", [this, name, source] { _split(name, source); }});
    entries.push_back({"Merge stacks", [this, name, source] { _merge(name, source); }});
  }
  entries.push_back({"Destroy\u2026", [this, item, source] { _delete(item, source); }, Style::DANGER});
  ui->popup_menu(std::move(entries), at, name, this);
}

void StashWindow::_split(const std::string& name, const std::string& source) {
  const bool from_stash = source == "stash";
  // A locked stash is refused here with a message instead of a PIN prompt; splitting in the bag
  // needs no PIN.
  if (from_stash && locked()) {
    status(UNLOCK_FIRST_TEXT, false);
    return;
  }
  const std::int64_t total = total_of(from_stash ? stash.tab(tab) : inv.items, name);
  if (total <= 1) return;
  // At least one piece must stay behind, so the most is one less than the total over all stacks of
  // the name. The dialog starts near half: 10 pieces give a most of 9 and a start of 4; 2 pieces
  // give a most of 1, where half would be 0 and the start is raised to 1.
  const std::int64_t most = total - 1;
  _qty("SPLIT", name, most,
       [this, name, from_stash](std::int64_t n) {
         if (from_stash) {
           _post("/api/stash/split", Json{{"item_name", name}, {"tab_index", tab}, {"qty", n}}, "");
         } else {
           _post("/api/inventory/split", Json{{"item_name", name}, {"qty", n}}, "");
         }
       },
       std::max<std::int64_t>(1, most / 2));
}

void StashWindow::_merge(const std::string& name, const std::string& source) {
  if (source == "stash") {
    _post("/api/stash/merge", Json{{"item_name", name}, {"tab_index", tab}}, "");
  } else {
    _post("/api/inventory/merge", Json{{"item_name", name}}, "");
  }
}

void StashWindow::_delete(const ItemRecord& item, const std::string& source) {
  const bool from_stash = source == "stash";
  if (from_stash && locked()) {
    status(UNLOCK_FIRST_TEXT, false);
    return;
  }
  UI* ui = UI::inst();
  if (!ui) return;
  const std::string name = engine::jstr(item, "name");
  const std::string warning = destroy_warning(item);
  Weak<StashWindow> self(this);
  // The last step shared by both routes below, run once the player has confirmed. It holds the
  // window weakly because a dialog or two may pass before it runs.
  auto destroy = [self, name, from_stash](std::int64_t q) {
    StashWindow* w = self.get();
    if (!w || w->is_closing()) return;
    Json body{{"item_name", name}, {"quantity", q}};
    if (from_stash) body["tab_index"] = w->tab;
    w->_post(from_stash ? "/api/stash/delete" : "/api/inventory/delete", std::move(body), "Destroyed " + name + ".");
  };
  const std::int64_t q = quantity_of(item);
  // A stack first asks how many and then confirms with that number in the question; a single piece
  // goes straight to the confirmation.
  if (q > 1) {
    _qty("DESTROY", name, q, [self, name, warning, destroy](std::int64_t n) {
      UI* u = UI::inst();
      StashWindow* w = self.get();
      if (!u || !w) return;
      u->confirm("Destroy " + std::to_string(n) + "\u00d7 " + name + "? This can't be undone." + warning,
                 [destroy, n] { destroy(n); }, "Destroy", Danger::yes, {}, "", w);
    });
    return;
  }
  ui->confirm("Destroy " + name + "? This can't be undone." + warning, [destroy] { destroy(1); }, "Destroy", Danger::yes,
              {}, "", this);
}

void StashWindow::_qty(const std::string& action, const std::string& name, std::int64_t most,
                       std::function<void(std::int64_t)> then, std::int64_t start) {
  QuantityOptions o;
  o.title = action;
  o.item_name = name;
  o.max = most;
  // A negative start means the dialog opens at the most.
  o.start = start < 0 ? most : start;
  o.max_label = "MAX";
  o.steppers = true;
  o.max_line = true;
  o.ok_label = capitalised(action);
  Weak<StashWindow> self(this);
  QuantityDialog::open(std::move(o), [self, then = std::move(then)](std::int64_t n) {
    StashWindow* w = self.get();
    // The caller's function runs only while the window exists and is not closing. That is what
    // lets `_act` and `_split` capture a plain `this` in the functions they pass.
    if (w && !w->is_closing() && then) then(n);
  }, this);
}

// ---- gold ----

void StashWindow::_gold(bool deposit) {
  // Both directions wait for the PIN, then call `_gold` again with the same direction.
  if (locked()) {
    Weak<StashWindow> self(this);
    _ask_pin([self, deposit] {
      if (StashWindow* w = self.get()) w->_gold(deposit);
    });
    return;
  }
  UI* ui = UI::inst();
  if (!ui) return;
  const std::string side = deposit ? "Inventory: " + WorldHud::_thousands(inv.gold) + " g"
                                   : "Stash: " + WorldHud::_thousands(stash.gold) + " g";
  Weak<StashWindow> self(this);
  ui->prompt(
      deposit ? "DEPOSIT GOLD" : "WITHDRAW GOLD", side,
      [self, deposit](const std::string& text) {
        StashWindow* w = self.get();
        if (!w || w->is_closing()) return;
        const std::int64_t amount = whole_number(text);
        // Catches zero as well as any text that whole_number() rejects, since both come back as 0;
        // nothing is sent.
        if (amount < 1) {
          w->status(BAD_AMOUNT_TEXT, false);
          return;
        }
        const std::string shown = std::to_string(amount);
        if (deposit) {
          w->_post("/api/stash/deposit-gold", Json{{"amount", amount}}, "Deposited " + shown + " g");
        } else {
          w->_post("/api/stash/withdraw-gold", Json{{"amount", amount}}, "Withdrew " + shown + " g");
        }
      },
      "Amount", engine::Secret::no, AMOUNT_MAX, "", this);
}

// ---- requests ----

void StashWindow::_post(const std::string& path, Json body, const std::string& success) {
  if (!engine::SceneTree::current()) return;
  // The task takes its arguments by value, as it goes on after the caller's references have ended.
  engine::spawn(this, _post_task(path, std::move(body), success));
}

engine::Task<void> StashWindow::_post_task(std::string path, Json body, std::string success) {
  Api* api = Api::inst();
  if (!api) co_return;
  Game* game = Game::inst();
  // Added here for every request, so callers fill in only the fields of their own action.
  body["session_id"] = game ? game->session_id : std::string();
  Weak<StashWindow> self(this);
  RequestResult r = co_await api->post_json(path, std::move(body));
  StashWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (AckedRequest::reply_failed(r)) {
    // A failure leaves the drawn items as they are and skips the reload.
    w->status(AckedRequest::failure_text(r, ERROR_TEXT), false);
    co_return;
  }
  w->status(success, true);
  // The reload brings in the new counts and gold; `_load` does not touch the status line, so the
  // success text set above stays visible.
  w->refresh();
}

// ---- the PIN ----

void StashWindow::_ask_pin(std::function<void()> then) {
  UI* ui = UI::inst();
  if (!ui) return;
  Weak<StashWindow> self(this);
  ui->prompt(
      "STASH LOCKED", "Enter your stash PIN.",
      [self, then = std::move(then)](const std::string& pin) {
        StashWindow* w = self.get();
        if (!w || w->is_closing() || pin.empty() || !engine::SceneTree::current()) return;
        engine::spawn(w, w->_check_pin(pin, then));
      },
      "PIN", engine::Secret::yes, PIN_MAX, "", this);
}

engine::Task<void> StashWindow::_check_pin(std::string pin, std::function<void()> then) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<StashWindow> self(this);
  Json body = Json::object();
  body["pin"] = std::move(pin);
  RequestResult r = co_await api->post_json("/api/stash/check-pin", std::move(body));
  StashWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  // Without a JSON object there is no answer to read, so this is reported as a network error and
  // not as a wrong PIN.
  if (!r.json.is_object()) {
    w->status(NETWORK_ERROR_TEXT, false);
    co_return;
  }
  if (AckedRequest::has_error(r.json)) {
    w->status(error_text(r, ERROR_TEXT), false);
    co_return;
  }
  const Json* valid = engine::jfind(r.json, "valid");
  if (r.ok && truthy(valid)) {
    // Must come before `then`, which usually runs the gated action again: still locked, it would
    // only open another PIN prompt. `then` is empty when the player just pressed the lock button.
    w->unlocked = true;
    w->_render();
    if (then) then();
    co_return;
  }
  // The PIN is called incorrect only when a successful reply holds a `valid` that is false; a
  // failed status or an absent `valid` gives the general error.
  w->status(r.ok && valid ? INCORRECT_PIN_TEXT : ERROR_TEXT, false);
}

// The button has three uses: with no PIN it sets one, when locked it asks for the PIN, and when
// unlocked it opens a menu to lock again or change the PIN.
void StashWindow::_lock_pressed() {
  if (!pin_set) {
    _set_pin();
    return;
  }
  if (!unlocked) {
    _ask_pin({});
    return;
  }
  UI* ui = UI::inst();
  if (!ui || !_lock) return;
  const engine::Rect2 r = _lock->get_root_rect();
  std::vector<PopupItem> entries;
  entries.push_back({"Lock stash", [this] {
                       // Locking again changes only this window's state; no request is sent.
                       unlocked = false;
                       _render();
                       status(LOCKED_TEXT, true);
                     }});
  entries.push_back({"Change PIN", [this] { _set_pin(); }});
  ui->popup_menu(std::move(entries), r.position + engine::Vec2{0, LOCK_MENU_DROP_PX}, "", this);
}

void StashWindow::_set_pin() {
  UI* ui = UI::inst();
  if (!ui) return;
  // Remembered for the prompt's callback, so the blank rule there matches the text the player was
  // shown even if a reload changes `pin_set` meanwhile.
  const bool had_pin = pin_set;
  Weak<StashWindow> self(this);
  ui->prompt(
      "SET PIN",
      had_pin ? "Enter new PIN (min 4 characters; blank removes the lock):"
              : "Set a PIN to lock withdrawals (min 4 characters):",
      [self, had_pin](const std::string& pin) {
        StashWindow* w = self.get();
        UI* u = UI::inst();
        if (!w || w->is_closing() || !u) return;
        // With no PIN to remove, a blank entry means there is nothing to do. With one, it goes on
        // to the second prompt, which must also be left blank to confirm the removal.
        if (pin.empty() && !had_pin) return;
        const std::size_t n = code_points(pin);
        // Zero is let through on purpose, as the request to remove the PIN; only lengths from 1 up
        // to just below PIN_MIN are too short.
        if (n >= 1 && n < std::size_t(PIN_MIN)) {
          w->status(PIN_SHORT_TEXT, false);
          return;
        }
        u->prompt(
            "CONFIRM PIN", "Type the PIN again.",
            [self, pin](const std::string& again) {
              StashWindow* sw = self.get();
              if (!sw || sw->is_closing()) return;
              if (again != pin) {
                sw->status(PIN_MISMATCH_TEXT, false);
                return;
              }
              if (engine::SceneTree::current()) engine::spawn(sw, sw->_send_pin(pin));
            },
            "PIN", engine::Secret::yes, PIN_MAX, "", w);
      },
      "PIN", engine::Secret::yes, PIN_MAX, "", this);
}

engine::Task<void> StashWindow::_send_pin(std::string pin) {
  Api* api = Api::inst();
  if (!api) co_return;
  // Must be read before `pin` is moved into the body, after which its content is unspecified.
  const bool removing = pin.empty();
  Weak<StashWindow> self(this);
  Json body = Json::object();
  body["pin"] = std::move(pin);
  RequestResult r = co_await api->post_json("/api/stash/set-pin", std::move(body));
  StashWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (AckedRequest::reply_failed(r)) {
    w->status(error_text(r, ERROR_TEXT), false);
    co_return;
  }
  // A new or changed PIN locks the window at once and a removed one unlocks it. The reload keeps
  // this: after a change, unlocked_after(true, true, false) gives false, so the player has to
  // enter the new PIN.
  w->unlocked = removing;
  w->status(removing ? PIN_REMOVED_TEXT : PIN_SET_TEXT, true);
  w->refresh();
}

}  // namespace nadrel
