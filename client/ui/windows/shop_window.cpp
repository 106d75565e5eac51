/*
 * Shows a merchant's stock beside the player's bag and sends purchases and sales to the server.
 * Both lists and the gold are drawn from the payload in d: _render rebuilds the widgets from it,
 * and _apply merges each successful reply into it and renders again. A click leads through a
 * quantity or confirmation dialog to _emit, or for several items to the request in _sell_selected.
 * picked holds positions in my_items, while requests carry bag indices, so the two must not be
 * mixed. setup must run first, as it creates the widgets the rest fills.
 */
#include "client/ui/windows/shop_window.h"

#include "client/game.h"
#include "client/ui/item_cell.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/window_parts.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/world/hud/world_hud.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

using parts::add_label;
using parts::add_button;

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

// An entry without a quantity counts as one piece.
std::int64_t quantity_of(const ItemRecord& it) { return engine::jint(it, "quantity", 1); }

// The entry's place in the server's bag, or -1 when it has none that could name one.
std::int64_t bag_index(const ItemRecord& it) {
  const Json* v = engine::jfind(it, "index");
  // A fraction or a text is not coerced into an index; such an entry counts as having no place.
  if (!v || !v->is_number_integer()) return -1;
  const std::int64_t n = v->get<std::int64_t>();
  return n >= 0 ? n : -1;
}

std::string items_word(std::int64_t n) { return n == 1 ? " item" : " items"; }

}  // namespace

// ---- rules ----

bool ShopWindow::stackable(std::string_view item_type) {
  return std::find(STACK.begin(), STACK.end(), item_type) != STACK.end();
}

std::int64_t ShopWindow::buy_most(std::int64_t price, std::int64_t gold) {
  // A price below 1 counts as 1, which keeps the division defined, and negative gold counts as 0.
  // With 250 gold at a price of 40 the result is 6, unless BUY_MAX is lower.
  return std::min<std::int64_t>(BUY_MAX, std::max<std::int64_t>(0, gold) / std::max<std::int64_t>(1, price));
}

bool ShopWindow::valuable(const ItemRecord& entry) {
  const std::string tier = engine::jstr(entry, "tier");
  // Any enhancement makes an entry valuable whatever its tier; the tier names match in lower case
  // only.
  return tier == "legendary" || tier == "epic" || tier == "mythic" || engine::jint(entry, "enhancement_level") > 0;
}

// Reduces picked positions to those that can be sold: positions outside the list, entries that are
// no objects and entries without a bag index drop out. Count and sum go by pieces, places by
// entries: a stack of 3 at value 10 and a single item at 25 give two places, count 4 and sum 55.
ShopWindow::Selection ShopWindow::selection(const Json& my_items, const std::set<int>& picked) {
  Selection s;
  if (!my_items.is_array()) return s;
  for (int i : picked) {
    if (i < 0 || std::size_t(i) >= my_items.size() || !my_items[std::size_t(i)].is_object()) continue;
    const ItemRecord& e = my_items[std::size_t(i)];
    if (bag_index(e) < 0) continue;
    s.places.push_back(i);
    const std::int64_t q = quantity_of(e);
    s.count += q;
    s.sum += engine::jint(e, "value") * q;
    // One name per entry, not per piece: a stack of 5 epic items adds a single line to the
    // warning.
    if (valuable(e)) s.valuable.push_back(engine::jstr(e, "name"));
  }
  return s;
}

std::string ShopWindow::info_text(bool select_mode, const Selection& s) {
  if (!select_mode) return {};
  if (s.count == 0) return "Tap items to select";
  return std::to_string(s.count) + items_word(s.count) + " \u00b7 +" + std::to_string(s.sum) + " g";
}

std::string ShopWindow::sell_selected_text(const Selection& s) {
  std::string text = "Sell " + std::to_string(s.count) + items_word(s.count) + " for " + std::to_string(s.sum) +
                     " g?\n" + PERMANENT_TEXT;
  if (s.valuable.empty()) return text;
  const std::int64_t n = std::int64_t(s.valuable.size());
  text += "\n\nIncludes " + std::to_string(n) + " valuable" + items_word(n) + ":";
  // The list stops at VALUABLES_LISTED names, while the heading above still gives the full number.
  for (std::size_t i = 0; i < s.valuable.size() && i < VALUABLES_LISTED; ++i) text += "\n\u2022 " + s.valuable[i];
  return text;
}

std::string ShopWindow::sold_text(const Json& ack, const Selection& s) {
  const Json* sold = engine::jfind(ack, "sold");
  const Json* gold = engine::jfind(ack, "sold_gold");
  // The reply's figures take precedence. Each falls back to the selection's on its own, so a reply
  // with only sold_gold still gets its count from s.
  const std::int64_t n = sold && sold->is_number() ? engine::jint(ack, "sold") : s.count;
  const std::int64_t g = gold && gold->is_number() ? engine::jint(ack, "sold_gold") : s.sum;
  return "\u2713 Sold " + std::to_string(n) + " items for " + std::to_string(g) + " g!";
}

// ---- window ----

ShopWindow::ShopWindow() { set_name("ShopWindow"); }
ShopWindow::~ShopWindow() = default;

ShopWindow* ShopWindow::setup(const Json& payload) {
  d = payload.is_object() ? payload : Json::object();
  const std::string town = engine::jstr(d, "town_name");
  build(town.empty() ? "Shop" : town, WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  Weak<ShopWindow> self(this);
  // Closing sends an empty choice, through answer when one is set and otherwise through the game.
  on_close = [self] {
    ShopWindow* w = self.get();
    if (!w) return;
    if (w->answer) {
      w->answer("");
    } else if (Game* g = Game::inst()) {
      g->send_choice("");
    }
  };

  auto* columns = box(body, engine::Orientation::horizontal, 18, "columns");
  columns->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  auto* left = box(columns, engine::Orientation::vertical, 8, "for_sale");
  left->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  left->add_child(section("For sale"));
  auto* stock_scroll = left->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "stock_scroll");
  stock_scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _stock_box = box(stock_scroll, engine::Orientation::vertical, 6, "stock");
  _stock_box->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  auto* right = box(columns, engine::Orientation::vertical, 8, "sell");
  right->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  right->add_child(section("Sell from your bag"));
  auto* bar = box(right, engine::Orientation::horizontal, 6, "sell_bar");
  _select = add_button(bar, "\u2610 Select", [this] { _toggle_select(); });
  _select->set_name("select");
  _select->set_font_size(12);
  _info = add_label(bar, "", 12, Style::DIM);
  _info->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _info->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _all = add_button(bar, "All", [this] { _select_all(); });
  _all->set_font_size(12);
  _clear_btn = add_button(bar, "Clear", [this] { _clear(); });
  _clear_btn->set_font_size(12);
  _sell = add_button(bar, "Sell", [this] { _sell_selected(); }, ButtonLook::primary);
  _sell->set_name("sell");
  _sell->set_font_size(12);
  auto* sell_scroll = right->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "sell_scroll");
  sell_scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _sell_box = box(sell_scroll, engine::Orientation::vertical, 0, "sellable");
  _sell_box->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::SUCCESS);
  _status->set_name("status");
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _gold = add_label(foot, "0 gold", 15, Style::ACCENT_WARM);
  _gold->set_name("gold");
  _gold->set_font(Style::display(15));
  // Comes last because _render checks only the two list boxes before it writes to the gold label
  // and the bar's buttons, which must exist by then.
  _render();
  return this;
}

// The reference may lead into d, so it must not be held across _apply, which replaces these lists.
const Json& ShopWindow::_list(const char* key) const { return engine::jarr(d, key); }

void ShopWindow::status(const std::string& text, bool success) {
  // The text and its kind are stored even when there is no label yet to show them.
  status_text = text;
  status_success = success;
  if (_status) {
    _status->set_text(text);
    _status->set_color(success ? Style::SUCCESS : Style::DANGER);
  }
}

void ShopWindow::_render() {
  if (!_stock_box || !_sell_box) return;
  if (!d.is_object()) d = Json::object();
  // The pointer lists are emptied together with the widgets they point to, so neither keeps a cell
  // or button from the previous rendering.
  _price_buttons.clear();
  _sell_cells.clear();
  _stock_box->clear_children();
  _sell_box->clear_children();
  _gold->set_text(WorldHud::_thousands(engine::jint(d, "gold")) + " gold");

  const Json& stock = _list("shop_items");
  for (std::size_t i = 0; i < stock.size(); ++i) {
    if (!stock[i].is_object()) continue;
    const ItemRecord& e = stock[i];
    auto* row = box(_stock_box, engine::Orientation::horizontal, 10, "stock_row");
    auto* cell = static_cast<ItemCell*>(row->add_child(ItemCell::make(e, STOCK_CELL_PX, "shop")));
    cell->draggable = false;
    auto* name = add_label(row, engine::jstr(e, "name"), 14, Items::tier_color(engine::jstr(e, "tier")));
    name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    name->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    name->set_overflow(engine::TextOverflow::ellipsis);
    name->set_custom_minimum_size({40, 0});
    const int index = int(i);
    // The handler keeps only the position and looks the entry up at the click; a captured
    // reference to the entry would dangle once a reply replaces shop_items.
    auto* price = add_button(row, WorldHud::_thousands(engine::jint(e, "buy_price")) + " g", [this, index] {
      const Json& list = _list("shop_items");
      if (std::size_t(index) < list.size()) _buy_item(index, list[std::size_t(index)]);
    });
    price->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    price->set_custom_minimum_size({92, 0});
    // A missing flag leaves the button enabled.
    price->set_disabled(!engine::jbool(e, "affordable", true));
    _price_buttons.push_back(price);
  }

  const Json& mine = _list("my_items");
  if (mine.empty()) {
    add_label(_sell_box, NOTHING_TEXT, 13, Style::DIM);
  } else {
    auto* grid = _sell_box->make_child<engine::GridContainer>(SELL_COLUMNS, "sell_grid");
    grid->set_separation(6, 6);
    for (std::size_t i = 0; i < mine.size(); ++i) {
      // An entry that is no object still gets an empty cell, without tip or click, so that
      // _sell_cells keeps the same positions as my_items.
      const ItemRecord e = mine[i].is_object() ? mine[i] : ItemRecord::object();
      auto* cell = static_cast<ItemCell*>(grid->add_child(ItemCell::make(e, SELL_CELL_PX, "sell")));
      cell->draggable = false;
      _sell_cells.push_back(cell);
      if (e.empty()) continue;
      const std::int64_t value = engine::jint(e, "value");
      cell->extra_tip = std::string("\n[color=") + SELLS_FOR_HEX + "]Sells for " + std::to_string(value) + " g" +
                        (quantity_of(e) > 1 ? " each" : "") + "[/color]";
      cell->set_selected(picked.count(int(i)) > 0);
      if (bag_index(e) < 0) continue;  // no place in the bag to name: shown, but sells nothing
      const int place = int(i);
      cell->activated.connect(this, [this, place](ItemCell*) {
        // The mode is read at the click, so one handler serves both picking and selling a single
        // item.
        if (select_mode) {
          _pick(place);
        } else {
          _sell_item(place);
        }
      });
    }
  }

  // The bar uses the same selection() as the sale itself, so the number on the button is the
  // number of pieces that would be sent.
  const Selection s = selection(mine, picked);
  _select->set_text(select_mode ? "\u2715 Done" : "\u2610 Select");
  _select->set_tooltip_text(select_mode ? "" : "Pick several items and sell them at once");
  _info->set_text(info_text(select_mode, s));
  _all->set_visible(select_mode);
  _clear_btn->set_visible(select_mode);
  _sell->set_visible(select_mode);
  _sell->set_disabled(s.count == 0);
  _sell->set_text(s.count == 0 ? std::string("Sell") : "Sell " + std::to_string(s.count));
}

void ShopWindow::_toggle_select() {
  select_mode = !select_mode;
  // Emptied on entering and on leaving, so each round of selecting starts with nothing picked.
  picked.clear();
  _render();
}

void ShopWindow::_select_all() {
  const Json& mine = _list("my_items");
  // Positions that cannot be sold go in as well; selection() leaves them out of the count, the sum
  // and the request.
  for (std::size_t i = 0; i < mine.size(); ++i) picked.insert(int(i));
  _render();
}

void ShopWindow::_clear() {
  picked.clear();
  _render();
}

void ShopWindow::_pick(int index) {
  // erase returns how many elements it removed, so 0 means the place was not picked and is added
  // now.
  if (!picked.erase(index)) picked.insert(index);
  _render();
}

// ---- buying and selling ----

void ShopWindow::_buy_item(int index, const ItemRecord& entry) {
  const std::string name = engine::jstr(entry, "name");
  const std::int64_t listed = engine::jint(entry, "buy_price");
  // A listed price below 1 counts as 1 for the affordable number, the total and the question,
  // while the request carries the listed price unchanged.
  const std::int64_t price = std::max<std::int64_t>(1, listed);
  Weak<ShopWindow> self(this);
  // Holds copies, since entry leads into d and a reply may replace that list before the player
  // answers the dialog.
  auto buy = [self, index, name, listed](std::int64_t n) {
    ShopWindow* w = self.get();
    if (!w || w->is_closing()) return;
    // The merchant charges its own price; `price` is only what this window showed.
    Json data{{"item_index", index}, {"item_name", name}, {"price", listed}, {"qty", n}};
    w->_emit("shop_buy", std::move(data), name);
  };
  // Stackable goods ask for a number up to what the gold allows; anything else is confirmed as a
  // single piece.
  if (stackable(engine::jstr(entry, "item_type"))) {
    const std::int64_t most = buy_most(price, engine::jint(d, "gold"));
    if (most < 1) {
      status(NO_GOLD_TEXT, false);
      return;
    }
    _qty("BUY", name, most, price, false, buy);
    return;
  }
  if (UI* ui = UI::inst()) {
    ui->confirm("Buy " + name + " for " + WorldHud::_thousands(price) + " g?", [buy] { buy(1); }, "Buy", Danger::no, {},
                "BUY", this);
  }
}

void ShopWindow::_sell_item(int place) {
  const Json& mine = _list("my_items");
  if (place < 0 || std::size_t(place) >= mine.size()) return;
  const ItemRecord e = mine[std::size_t(place)];
  // place is a position in the list shown, index the entry's place in the server's bag. They can
  // differ: the first entry may carry index 7, and 7 is what the request must name.
  const std::int64_t index = bag_index(e);
  if (index < 0) return;
  const std::string name = engine::jstr(e, "name");
  const std::int64_t value = engine::jint(e, "value");
  Weak<ShopWindow> self(this);
  auto sell = [self, index, name](std::int64_t n) {
    ShopWindow* w = self.get();
    if (!w || w->is_closing()) return;
    w->_emit("shop_sell", Json{{"item_index", index}, {"item_name", name}, {"qty", n}}, "\u2713 Sold " + name + "!");
  };
  // A stack passes two dialogs: _qty yields the number, ask shows the sum, and only a yes there
  // reaches sell. value is per piece, so 3 pieces at 12 ask for 36 g. many keeps the count in the
  // question even when 1 piece of a stack is chosen.
  auto ask = [self, name, value, sell](std::int64_t n, bool many) {
    UI* ui = UI::inst();
    ShopWindow* w = self.get();
    if (!ui || !w || w->is_closing()) return;
    const std::string what = many ? std::to_string(n) + "\u00d7 " + name : name;
    ui->confirm("Sell " + what + " for " + std::to_string(value * n) + " g?\n" + PERMANENT_TEXT, [sell, n] { sell(n); },
                "Sell", Danger::yes, {}, "", w);
  };
  const std::int64_t q = quantity_of(e);
  if (q > 1) {
    _qty("SELL", name, q, value, true, [ask](std::int64_t n) { ask(n, true); });
  } else {
    ask(1, false);
  }
}

void ShopWindow::_sell_selected() {
  const Json& mine = _list("my_items");
  const Selection s = selection(mine, picked);
  // Nothing that can be sold is picked, so no question is asked.
  if (s.places.empty()) return;
  UI* ui = UI::inst();
  if (!ui) return;
  Json items = Json::array();
  for (int i : s.places) {
    // selection() has already dropped bad positions, so mine can be indexed here without another
    // check. Each picked stack is offered whole.
    const ItemRecord& e = mine[std::size_t(i)];
    items.push_back(Json{{"item_index", bag_index(e)}, {"item_name", engine::jstr(e, "name")}, {"qty", quantity_of(e)}});
  }
  Weak<ShopWindow> self(this);
  // items and s are captured by value, so the question, the request and the fallback figures in
  // the success text all describe the same selection, even if the window is rendered again
  // meanwhile.
  ui->confirm(
      sell_selected_text(s),
      [self, items, s] {
        ShopWindow* w = self.get();
        if (!w || w->is_closing()) return;
        Json data{{"items", items}};
        auto send = w->sender;
        SocketIO::AckFn ack = [self, s](const Json& reply) {
          // The reply can arrive after the window has closed or been freed; it is then dropped.
          if (ShopWindow* sw = self.get(); sw && !sw->is_closing()) sw->_apply(reply, sold_text(reply, s));
        };
        if (send) {
          send("shop_sell_many", data, std::move(ack));
        } else if (Game* g = Game::inst()) {
          g->emit("shop_sell_many", data, std::move(ack));
        }
      },
      "Sell " + std::to_string(s.count), Danger::yes, {}, "SELL SELECTED", this);
}

void ShopWindow::_emit(const std::string& event, Json data, std::string success) {
  Weak<ShopWindow> self(this);
  // success means different things: for a sale it is the finished message, for a purchase only the
  // item's name, which stands in when the reply has no bought_label.
  const bool buying = event == "shop_buy";
  SocketIO::AckFn ack = [self, success = std::move(success), buying](const Json& reply) {
    ShopWindow* w = self.get();
    if (!w || w->is_closing()) return;
    if (!buying) {
      w->_apply(reply, success);
      return;
    }
    const std::string label = engine::jstr(reply, "bought_label");
    w->_apply(reply, "\u2713 Bought " + (label.empty() ? success : label) + "!");
  };
  // A sender that is set takes the place of the game's connection. With neither, nothing is sent
  // and the status stays as it was.
  if (sender) {
    sender(event, data, std::move(ack));
  } else if (Game* g = Game::inst()) {
    g->emit(event, data, std::move(ack));
  }
}

void ShopWindow::_apply(const Json& ack, const std::string& success) {
  if (!ack.is_object()) return;
  // An error returns before anything is merged, so the lists and the picked items stay and the
  // player can try again.
  if (AckedRequest::has_error(ack)) {
    const std::string e = engine::jstr(ack, "error");
    status(e.empty() ? std::string("Error") : e, false);
    return;
  }
  if (!d.is_object()) d = Json::object();
  // Only the keys the reply carries are replaced: a reply with gold alone updates the gold and
  // keeps both lists.
  for (const char* key : {"gold", "shop_items", "my_items"}) {
    if (const Json* v = engine::jfind(ack, key)) d[key] = *v;
  }
  // The positions belong to the old my_items and could mark other items in the new one, so they go
  // before _render reads them. The select mode itself stays on.
  picked.clear();
  status(success, true);
  _render();
}

void ShopWindow::_qty(const std::string& action, const std::string& name, std::int64_t most, std::int64_t price,
                      bool selling, std::function<void(std::int64_t)> then) {
  QuantityOptions o;
  o.title = action + " HOW MANY?";
  o.item_name = name;
  // Must be at least 1, or the dialog does not open. _buy_item turns away a smaller number
  // beforehand, and _sell_item comes here only for stacks above 1.
  o.max = most;
  o.start = 1;
  o.max_label = "Max";
  o.max_place = MaxPlace::foot;
  // The button's word depends on the exact text "BUY"; any other action reads as a sale.
  o.ok_label = action == "BUY" ? "Buy" : "Sell";
  o.total_color = Style::ACCENT_LIGHT;
  // With 4 pieces at 15 this shows "+60 gold" when selling and "60 gold" when buying.
  o.total = [price, selling](std::int64_t n) { return (selling ? "+" : "") + std::to_string(n * price) + " gold"; };
  Weak<ShopWindow> self(this);
  // Passing this window as the owner closes the dialog along with it; the check inside also covers
  // a window that is still closing.
  QuantityDialog::open(std::move(o), [self, then = std::move(then)](std::int64_t n) {
    ShopWindow* w = self.get();
    if (w && !w->is_closing() && then) then(n);
  }, this);
}

}  // namespace nadrel
