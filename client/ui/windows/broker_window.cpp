/*
 * Runs the trade house: three tabs that share one body, one status line and one gold line. Each
 * tab fetches its data in a coroutine and draws the reply, and a new fetch raises _tag so that an
 * older reply arriving late is dropped. Buying, listing and cancelling first ask in a confirm
 * dialog, then send the request, report in the status line and fetch the tab again if it is still
 * the current one. After each wait the coroutine goes back to the window through a weak handle, as
 * the player may have closed it meanwhile. The static rules hold the prices, fees, dates and texts
 * and touch no window.
 */
#include "client/ui/windows/broker_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/item_cell.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/window_parts.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/number_box.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_field.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

using parts::add_label;
using parts::trimmed;
using parts::first_chars;
using parts::add_button;

engine::BoxContainer* box(Control* parent, engine::Orientation o, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(o, std::move(name));
  b->set_separation(sep);
  return b;
}

constexpr const char* LOADING_TEXT = "Loading\u2026";

void centred(Control* parent, const std::string& text) {
  auto* l = add_label(parent, text, 14, Style::DIM);
  l->set_align(engine::TextAlign::center);
  l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
}

std::string capitalised(std::string s) {
  // Changes plain ASCII letters only, so a name that starts with a multi-byte character passes
  // through intact.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

bool is_equipment(std::string_view t) {
  return t == "weapon" || t == "armor" || t == "helm" || t == "ring" || t == "bracelet" || t == "amulet";
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end, where it shifts no other month.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down by 399 first to land in the
  // right 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the March-based year, starting at 0 for 1 March. The -3 is added to an unsigned month
  // and works by wraparound: month 3 becomes 0, month 1 becomes 10.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. For 2000-03-01 the era is 5 and
  // the rest is 0: 5 * 146097 - 719468 = 11017.
  return era * 146097 + std::int64_t(doe) - 719468;
}

// Accepts exactly len digits, with no sign or blank, and writes out only on success. The callers
// ask for 2 or 4 digits, which keeps the value well within an int.
bool read_number(std::string_view s, std::size_t at, std::size_t len, int& out) {
  if (at + len > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + len; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t listing_id(const BrokerListing& l) { return engine::jint(l, "id"); }

}  // namespace

// ---- rules ----

std::int64_t BrokerWindow::partial_cost(std::int64_t price, std::int64_t total, std::int64_t n) {
  // The full quantity costs the listed price exactly, with no rounding.
  if (n >= total) return price;
  // The proportional share rounded up, in whole numbers: ceil(price * n / total).
  const std::int64_t t = std::max<std::int64_t>(1, total);
  const std::int64_t num = price * std::max<std::int64_t>(0, n);
  // A price of 100 for 3 pieces makes one piece cost 33 + 1 = 34. Rounding up means that a split
  // never costs less than its share.
  std::int64_t c = num / t + (num % t > 0 ? 1 : 0);
  c = std::max<std::int64_t>(1, c);
  // -1 marks a split that would cost as much as the whole stack. With price 3 for 10 pieces, 6
  // cost 2, but 9 round up to 3 and are refused.
  return c < price ? c : -1;
}

std::int64_t BrokerWindow::fee(std::int64_t total) {
  // total * 5 / 100 rounded half away from zero: (total * 5 + 50) / 100 for totals of 0 and more.
  const std::int64_t t = std::max<std::int64_t>(0, total);
  // A total of 150 gives 800 / 100 = 8, and 149 gives 795 / 100 = 7. The lower bound makes even a
  // total of 9, which rounds to 0, cost 1.
  return std::max<std::int64_t>(1, (t * 5 + 50) / 100);
}

// Shows one decimal below 100 and whole numbers with grouping from there on: 12.34 becomes "12.3",
// and 12.0 becomes "12" because a zero tenth is left out. Infinity and NaN become "0", as llround
// has no usable result for them.
std::string BrokerWindow::fmt_each(double v) {
  if (!std::isfinite(v)) return "0";
  if (v >= 100) return WorldHud::_thousands(std::llround(v));
  const std::int64_t tenths = std::llround(v * 10);
  const std::int64_t whole = tenths / 10, frac = std::llabs(tenths % 10);
  // The whole part of -0.3 is 0 and would print without its sign, so the minus is added by hand in
  // that case.
  std::string out = (tenths < 0 && whole == 0 ? "-" : "") + std::to_string(whole);
  if (frac) out += "." + std::to_string(frac);
  return out;
}

std::int64_t BrokerWindow::_days(std::string_view iso, std::int64_t now_unix) {
  // "YYYY-MM-DDTHH:MM:SS", the separators as written; a zone or fraction after it is ignored.
  if (iso.size() < 19) return 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The length check before this makes every index valid. One wrong separator or non-digit rejects
  // the text, and the result is then 0, the same as for a listing that has expired.
  if (!read_number(iso, 0, 4, y) || iso[4] != '-' || !read_number(iso, 5, 2, mo) || iso[7] != '-' ||
      !read_number(iso, 8, 2, d) || (iso[10] != 'T' && iso[10] != ' ') || !read_number(iso, 11, 2, h) ||
      iso[13] != ':' || !read_number(iso, 14, 2, mi) || iso[16] != ':' || !read_number(iso, 17, 2, s))
    return 0;
  // A second of 60 is let through for leap seconds.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return 0;
  // The clock time is counted as UTC, the scale on which now_unix is measured too.
  const std::int64_t at = days_from_civil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
  const std::int64_t left = at - now_unix;
  if (left <= 0) return 0;
  // Rounds up, so one second left still reads as 1 day and 86401 seconds as 2. A 0 therefore means
  // expired or unreadable.
  return (left + 86399) / 86400;
}

std::int64_t BrokerWindow::days_left(std::string_view iso) const {
  // A clock that has been set takes the place of the system time, which makes the result
  // repeatable.
  return _days(iso, clock ? clock() : system_now());
}

std::string BrokerWindow::query(std::int64_t page, std::string_view search, std::string_view type,
                                std::string_view tier) {
  // The page is always sent, while empty filters are left out altogether. Page 2 with search
  // "iron", type "weapon" and no tier gives "page=2&search=iron&type=weapon".
  std::string q = "page=" + std::to_string(page);
  const std::string s = trimmed(std::string(search));
  if (!s.empty()) q += "&search=" + engine::percent_encode_segment(s);
  if (!type.empty()) q += "&type=" + engine::percent_encode_segment(type);
  if (!tier.empty()) q += "&tier=" + engine::percent_encode_segment(tier);
  return q;
}

// Text added to the purchase message when the goods went somewhere noteworthy. Any destination not
// listed here adds nothing, so the message still reads well for one this code does not know.
std::string BrokerWindow::delivery_suffix(std::string_view to) {
  if (to == "stash") return " \u2192 stash";
  if (to == "inventory+stash") return " (split: inventory + stash)";
  if (to == "pouch") return " \u2192 materials pouch";
  if (to == "mail") return " \u2192 mailbox (stash full)";
  if (to == "inventory+mail") return " (split: inventory + mailbox)";
  return {};
}

std::string BrokerWindow::returned_to_text(std::string_view to) {
  if (to == "mail") return "your mailbox";
  if (to == "pouch") return "your materials pouch";
  // Also the answer for an empty or unknown destination.
  return "your stash";
}

bool BrokerWindow::listable(std::string_view t) {
  return std::find(LISTABLE.begin(), LISTABLE.end(), t) != LISTABLE.end();
}
// Decides how a sale is priced: for these types the player enters a price for one piece and may
// choose a quantity, for the others a single price and a quantity of 1.
bool BrokerWindow::stacky(std::string_view t) {
  return std::find(STACKY.begin(), STACKY.end(), t) != STACKY.end();
}

// Merges bag items and materials into one list, so that the Sell tab can treat them alike.
// Materials skip the type filter and get a made-up inv_idx, the prefix followed by their name,
// which list_body later takes apart again.
std::vector<ItemRecord> BrokerWindow::listable_items(const InventoryReply& inv) {
  std::vector<ItemRecord> out;
  for (const ItemRecord& it : inv.items)
    if (listable(engine::jstr(it, "item_type"))) out.push_back(it);
  for (const ItemRecord& m : inv.materials) {
    ItemRecord e = m;
    e["inv_idx"] = std::string(MATERIAL_PREFIX) + engine::jstr(m, "name");
    e["item_type"] = "material";
    out.push_back(std::move(e));
  }
  return out;
}

// The prefix on inv_idx tells the two kinds of goods apart: a material is sent by name, anything
// else by inv_idx. The price is the total for the whole quantity, not the price of one piece.
Json BrokerWindow::list_body(const ItemRecord& item, std::int64_t price, std::int64_t q) {
  const std::string idx = AckedRequest::id_text(item, "inv_idx");
  if (idx.rfind(MATERIAL_PREFIX, 0) == 0)
    return Json{{"material", idx.substr(std::string_view(MATERIAL_PREFIX).size())},
                {"price", price},
                {"quantity", q}};
  const Json* v = engine::jfind(item, "inv_idx");
  // Sends the stored value itself rather than the text form used for the comparison, so a numeric
  // index stays a number. A missing one goes out as null.
  return Json{{"inv_idx", v ? *v : Json()}, {"price", price}, {"quantity", q}};
}

// Here p is the total and each the price of one piece. For 20 stackable pieces at 15 the question
// names 300 g, adds "15 g each" and a fee of 15 g. The price of one piece is left out for a
// quantity of 1, where it would equal the total.
std::string BrokerWindow::list_question(const ItemRecord& item, std::int64_t q, std::int64_t each,
                                        std::int64_t p) {
  const bool stack = stacky(engine::jstr(item, "item_type"));
  std::string text = "List \"" + engine::jstr(item, "name") + "\"";
  if (q > 1) text += " \u00d7" + std::to_string(q);
  text += " for " + WorldHud::_thousands(p) + " g";
  if (q > 1 && stack) text += " (" + WorldHud::_thousands(each) + " g each)";
  text +=
      "?\nBroker fee: " + std::to_string(fee(p)) + " g (deducted now).\nBuyers can buy part of the stack.";
  return text;
}

// ---- window ----

BrokerWindow::BrokerWindow() { set_name("BrokerWindow"); }
BrokerWindow::~BrokerWindow() = default;

// A window on its way out can still be alive, so a weak handle that resolves is not enough.
// Callbacks and coroutines ask this as well before they touch anything.
bool BrokerWindow::_gone() const { return is_closing() || !is_inside_tree(); }

// Puts the filter row above the scrolling body, adds the foot labels and sets up the tabs last,
// since the tab callback uses the filter row and the status line.
BrokerWindow* BrokerWindow::setup() {
  build("Trade House", WIDTH_PX, HEIGHT_PX, BodyScroll::yes);

  // The filter row stands between the tab strip and the body.
  auto row = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "filters");
  // Taken while row still owns the container; ownership moves to the margin wrapper, or to body if
  // no body_area was found.
  _filter_row = row.get();
  row->set_separation(8);
  Control* area = nullptr;
  if (engine::Node* column = panel ? panel->find_child("column") : nullptr) {
    if (auto* a = dynamic_cast<Control*>(column->find_child("body_area"))) {
      area = a;
      auto* wrap = column->make_child<engine::MarginContainer>(20.0f, 10.0f, 20.0f, 0.0f, "filter_area");
      wrap->add_child(std::move(row));
      const auto& kids = column->children();
      // The wrapper was appended at the end of the column. Moving it to the index of body_area
      // puts it directly above the body. The loop stops right after the move because the child
      // list has changed by then.
      for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i].get() == area) {
          column->move_child(wrap, i);
          break;
        }
      // The wrapper has margins of its own, which would leave a gap on the other tabs, so it is
      // hidden and shown together with the row.
      _filter_row->visibility_changed.connect(this,
                                              [this, wrap] { wrap->set_visible(_filter_row->visible()); });
    }
  }
  if (!area) body->add_child(std::move(row));

  _search = _filter_row->make_child<engine::TextField>("search");
  _search->set_placeholder("Search items\u2026");
  _search->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _search->text_changed.connect(this, [this](const std::string&) { _filters_changed(); });
  _types = _filter_row->make_child<engine::DropDown>("types");
  // Items are added in table order because _browse_task uses the selected index to look up the key
  // in the same table. The tier list below follows the same rule.
  for (const auto& [key, label] : TYPES) _types->add_item(std::string(label), std::string(key));
  _types->select(0);
  // Connected after the default has been selected, so that setting the default cannot start a
  // fetch.
  _types->item_selected.connect(this, [this](int) { _filters_changed(); });
  _tiers = _filter_row->make_child<engine::DropDown>("tiers");
  for (const auto& [key, label] : TIERS) _tiers->add_item(std::string(label), std::string(key));
  _tiers->select(0);
  _tiers->item_selected.connect(this, [this](int) { _filters_changed(); });
  add_button(_filter_row, "\u27f3", [this] { _show(current_tab()); })->set_name("reload");

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::ACCENT);
  _status->set_name("status");
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _gold = add_label(foot, "", 14, Style::ACCENT_WARM);
  _gold->set_name("gold");

  set_tabs(
      {"Browse", "Sell", "My Listings"}, [this](int i) { _show(i); }, BROWSE);
  return this;
}

// The text and the flag are kept in members as well, so the last message can be read even when
// there is no label.
void BrokerWindow::status(const std::string& m, bool bad) {
  status_text = m;
  status_bad = bad;
  if (_status) {
    _status->set_text(m);
    _status->set_color(bad ? Style::DANGER : Style::ACCENT);
  }
}

void BrokerWindow::_filters_changed() {
  // A narrower filter can have fewer pages than the one on show, so the search starts again at the
  // first.
  page = 1;
  if (current_tab() == BROWSE) {
    clear_body();
    _browse();
  } else {
    show_tab(BROWSE);
  }
}

// Runs on a tab change and on reload. The stored widget pointers belong to the page being left, so
// they are forgotten before the new one is fetched; _list and _update_total take a null price box
// as "no form".
void BrokerWindow::_show(int tab) {
  if (_filter_row) _filter_row->set_visible(tab == BROWSE);
  _buy_buttons.clear();
  _cancel_buttons.clear();
  _sell_cells.clear();
  _qty_box = _price_box = nullptr;
  _total_line = nullptr;
  _list_button = _prev = _next = nullptr;
  _page_label = nullptr;
  // The picked item survives a reload of the Sell tab but not a visit to another tab.
  if (tab != SELL) sel.reset();
  if (tab == BROWSE) {
    _browse();
  } else if (tab == SELL) {
    _sell(true);
  } else {
    _mine();
  }
}

// ---- Browse ----

void BrokerWindow::_browse(bool quiet) {
  if (!engine::SceneTree::current()) return;
  // A quiet fetch leaves the status line alone. After a purchase this keeps the "Purchased"
  // message readable while the list refreshes.
  if (!quiet) status(LOADING_TEXT);
  // Raising the tag makes every fetch still under way stale, whichever tab started it.
  engine::spawn(this, _browse_task(++_tag, quiet));
}

engine::Task<void> BrokerWindow::_browse_task(std::uint64_t tag, bool quiet) {
  Api* api = Api::inst();
  if (!api) co_return;
  auto key_of = [](const auto& table, const engine::DropDown* list) {
    // Falls back to an empty key for a missing list or an index outside the table, and query then
    // leaves that filter out.
    const int i = list ? list->selected() : 0;
    return i >= 0 && std::size_t(i) < table.size() ? table[std::size_t(i)].first : std::string_view();
  };
  // The filters are read before the wait, so the request matches what the player had set when it
  // began.
  const std::string path = "/api/broker?" + query(page, _search ? _search->text() : "", key_of(TYPES, _types),
                                                  key_of(TIERS, _tiers));
  Weak<BrokerWindow> self(this);
  ++_waiting;
  RequestResult r = co_await api->get_json(path);
  BrokerWindow* w = self.get();
  if (!w) co_return;
  // The count goes down as soon as the window is known to exist, ahead of the stale checks, so a
  // dropped reply does not leave it too high.
  --w->_waiting;
  // Draws only if the window is open, the tab is still Browse and no newer fetch has started.
  // Without the tag a slow reply for an old search could overwrite the newer one.
  if (w->_gone() || w->current_tab() != BROWSE || tag != w->_tag) co_return;
  if (!quiet) w->status("");
  // A failed request is drawn as an empty object, which ends in the "No listings found." text.
  w->_draw_browse(r.ok && r.json.is_object() ? r.json : Json::object());
}

void BrokerWindow::_draw_browse(const Json& reply) {
  clear_body();
  _buy_buttons.clear();
  _prev = _next = nullptr;
  _page_label = nullptr;
  _listings = Json::array();
  // Entries that are not objects are dropped here, so _card can rely on its argument.
  for (const Json& l : engine::jarr(reply, "listings"))
    if (l.is_object()) _listings.push_back(l);
  if (_listings.empty()) {
    centred(body, "No listings found.");
  } else {
    for (const Json& l : _listings) _card(l);
  }
  const std::int64_t total = std::max<std::int64_t>(0, engine::jint(reply, "total"));
  const std::int64_t per = std::max<std::int64_t>(1, engine::jint(reply, "per_page", 20));
  // Rounds up: 41 listings at 20 a page give 60 / 20 = 3 pages. The lower bound of 1 on the page
  // size keeps a reply with 0 from causing a division by zero.
  const std::int64_t pages = (total + per - 1) / per;
  if (pages <= 1) return;
  auto* pager = box(body, engine::Orientation::horizontal, 12, "pager");
  pager->set_alignment(engine::Alignment::center);
  // A button exists only where there is a page to go to, so the handlers can change page without
  // checking its bounds.
  if (page > 1)
    _prev = add_button(pager, "\u25c0 Prev", [this] {
      --page;
      _browse();
    });
  _page_label =
      add_label(pager, "Page " + std::to_string(page) + " / " + std::to_string(pages), 13, Style::DIM);
  _page_label->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  if (page < pages)
    _next = add_button(pager, "Next \u25b6", [this] {
      ++page;
      _browse();
    });
}

// Draws one listing with its BUY button. The price covers the whole stack, so the price of one
// piece is worked out and marked as approximate.
void BrokerWindow::_card(const BrokerListing& l) {
  const ItemRecord item = engine::jobj(l, "item");
  const std::string name = engine::jstr(item, "name");
  const std::string tier = engine::jstr(item, "tier");
  const std::string type = engine::jstr(item, "item_type");
  const std::int64_t qty = engine::jint(item, "quantity", 1);
  // At least 1, because the price is divided by it. It also decides which purchase dialog opens.
  const std::int64_t n = std::max<std::int64_t>(1, qty);
  const std::int64_t price = engine::jint(l, "price");

  auto* card = body->make_child<engine::PanelContainer>("card");
  card->set_frame_override("panel", Style::box(Style::PANEL_2, Style::BORDER, 8, 1, 10));
  auto* row = box(card, engine::Orientation::horizontal, 12);
  auto* cell = static_cast<ItemCell*>(row->add_child(ItemCell::make(item, CARD_CELL_PX, "broker")));
  cell->draggable = false;
  auto* col = box(row, engine::Orientation::vertical, 2);
  col->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  std::string title = name;
  if (const std::int64_t lv = engine::jint(item, "enhancement_level"); lv > 0)
    title += "  +" + std::to_string(lv);
  if (engine::jbool(item, "is_limit_break")) title += " LIMIT BREAK";
  if (qty > 1) title += "  \u00d7" + std::to_string(qty);
  add_label(col, title, 15, Items::tier_color(tier))->set_name("title");
  std::string kind = capitalised(tier.empty() ? "common" : tier) + " " + type;
  if (const std::int64_t ev = engine::jint(item, "effect_value"); is_equipment(type) && ev > 0)
    kind += " \u00b7 " + std::to_string(ev) + (type == "armor" || type == "helm" ? " DEF" : " ATK");
  add_label(col, kind, 12, Style::DIM);
  if (const std::string desc = engine::jstr(item, "description"); !desc.empty()) {
    auto* d = add_label(col, first_chars(desc, DESCRIPTION_CHARS), 12, Style::TEXT);
    d->set_overflow(engine::TextOverflow::ellipsis);
  }
  add_label(col,
            "Seller: " + engine::jstr(l, "seller") + "   \u00b7   " +
                std::to_string(days_left(engine::jstr(l, "expires_at"))) + "d remaining",
            12, Style::MUTED);

  auto* right = box(row, engine::Orientation::vertical, 2);
  right->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* p = add_label(right, WorldHud::_thousands(price), 17, Style::ACCENT_LIGHT);
  p->set_align(engine::TextAlign::right);
  p->set_name("price");
  auto* g = add_label(right, n > 1 ? "GOLD total" : "GOLD", 10, Style::DIM);
  g->set_align(engine::TextAlign::right);
  if (n > 1) {
    auto* e = add_label(right, "\u2248 " + fmt_each(double(price) / double(n)) + "g each", 11, Style::DIM);
    e->set_align(engine::TextAlign::right);
  }
  // The argument refers to an entry of _listings, which the next fetch replaces, so the handlers
  // hold a copy.
  const BrokerListing keep = l;
  Weak<BrokerWindow> self(this);
  auto* buy = add_button(
      right, "BUY",
      [self, keep, n] {
        BrokerWindow* w = self.get();
        if (!w || w->_gone()) return;
        // A stack asks for a quantity first and confirms afterwards; a single piece goes straight
        // to the confirm dialog.
        if (n > 1) {
          w->_buy_qty(keep);
          return;
        }
        UI* ui = UI::inst();
        if (!ui) return;
        const ItemRecord it = engine::jobj(keep, "item");
        const std::int64_t price = engine::jint(keep, "price");
        ui->confirm(
            "Buy " + engine::jstr(it, "name") + " from " + engine::jstr(keep, "seller") + " for " +
                WorldHud::_thousands(price) + " g?",
            [self, keep, price] {
              // Checked again because the window can close while the question is open. nullopt
              // means that no quantity is sent.
              if (BrokerWindow* bw = self.get(); bw && !bw->_gone()) bw->_buy(keep, std::nullopt, price);
            },
            "Buy", Danger::no, {}, "CONFIRM PURCHASE", w);
      },
      ButtonLook::primary);
  buy->set_name("buy");
  _buy_buttons.push_back(buy);
}

void BrokerWindow::_buy_qty(const BrokerListing& l) {
  const ItemRecord item = engine::jobj(l, "item");
  const std::string name = engine::jstr(item, "name");
  const std::string seller = engine::jstr(l, "seller");
  const std::int64_t total = std::max<std::int64_t>(1, engine::jint(item, "quantity", 1));
  const std::int64_t price = engine::jint(l, "price");
  QuantityOptions o;
  o.title = "BUY HOW MANY?";
  o.width = 420;
  o.item_name = name + " \u2014 " + std::to_string(total) + " listed by " + seller + "\n\u2248 " +
                fmt_each(double(price) / double(total)) + "g each";
  o.max = total;
  // Starts at the full stack, the one quantity that partial_cost can always price.
  o.start = total;
  o.max_label = "ALL";
  o.cancel_label = "CANCEL";
  o.ok_label = "BUY";
  o.total_color = Style::ACCENT_LIGHT;
  // Redone for the entered quantity. It uses the same rule as refuse below, so the hint and the
  // refusal agree: for 10 pieces at 3, entering 9 shows "Too cheap to split".
  o.total = [price, total](std::int64_t n) {
    const std::int64_t c = partial_cost(price, total, n);
    return c < 0 ? "Too cheap to split \u2014 buy all " + std::to_string(total)
                 : "Cost: " + WorldHud::_thousands(c) + " g";
  };
  // A non-empty text is the reason for turning the quantity down; an empty one accepts it. This
  // keeps the -1 of partial_cost from reaching the confirm question.
  o.refuse = [price, total](std::int64_t n) {
    return partial_cost(price, total, n) < 0
               ? "This stack is too cheap to split \u2014 buy all " + std::to_string(total) + "."
               : std::string();
  };
  Weak<BrokerWindow> self(this);
  const BrokerListing keep = l;
  QuantityDialog::open(
      std::move(o),
      [self, keep, name, seller, price, total](std::int64_t n) {
        BrokerWindow* w = self.get();
        UI* ui = UI::inst();
        if (!w || w->_gone() || !ui) return;
        const std::int64_t cost = partial_cost(price, total, n);
        ui->confirm(
            "Buy " + std::to_string(n) + "\u00d7 " + name + " from " + seller + " for " +
                WorldHud::_thousands(cost) + " g?",
            [self, keep, n, cost] {
              if (BrokerWindow* bw = self.get(); bw && !bw->_gone()) bw->_buy(keep, n, cost);
            },
            "Buy", Danger::no, {}, "CONFIRM PURCHASE", w);
      },
      this);
}

// The request body stays an empty object when n is not set. cost is not sent; it is a fallback for
// the success message in case the reply names no cost.
void BrokerWindow::_buy(const BrokerListing& l, std::optional<std::int64_t> n, std::int64_t cost) {
  if (!engine::SceneTree::current()) return;
  status("Processing\u2026");
  Json body = Json::object();
  if (n) body["quantity"] = *n;
  engine::spawn(
      this, _buy_task(listing_id(l), std::move(body), cost, engine::jstr(engine::jobj(l, "item"), "name")));
}

// The arguments are taken by value because the coroutine goes on after its caller has returned,
// and references could dangle by then.
engine::Task<void> BrokerWindow::_buy_task(std::int64_t id, Json body, std::int64_t cost, std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<BrokerWindow> self(this);
  RequestResult r = co_await api->post_json("/api/broker/buy/" + std::to_string(id), std::move(body));
  BrokerWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  // A failed purchase changes the status line and nothing else; the cards stay as they were.
  if (AckedRequest::reply_failed(r)) {
    w->status(AckedRequest::failure_text(r, "Purchase failed"), true);
    co_return;
  }
  const Json& j = r.json;
  if (w->_gold) w->_gold->set_text("Gold: " + WorldHud::_thousands(engine::jint(j, "gold")) + " g");
  const std::int64_t got = engine::jint(j, "quantity", 1);
  w->status("Purchased " + name + (got > 1 ? " \u00d7" + std::to_string(got) : std::string()) + " for " +
            WorldHud::_thousands(engine::jint(j, "cost", cost)) + " g!" +
            delivery_suffix(engine::jstr(j, "delivered_to")));
  // Fetches quietly, since a normal fetch would overwrite the message just set.
  if (w->current_tab() == BROWSE) w->_browse(true);
}

// ---- Sell ----

void BrokerWindow::_sell(bool fetch) {
  // Without fetch the tab is redrawn from the inventory already held, which is enough when just
  // the selection has changed.
  if (!fetch) {
    _draw_sell();
    return;
  }
  if (!engine::SceneTree::current()) return;
  engine::spawn(this, _sell_task(++_tag));
}

engine::Task<void> BrokerWindow::_sell_task(std::uint64_t tag) {
  Api* api = Api::inst();
  if (!api) co_return;
  Game* game = Game::inst();
  const std::string sid = engine::percent_encode_segment(game ? game->session_id : std::string());
  Weak<BrokerWindow> self(this);
  ++_waiting;
  RequestResult r = co_await api->get_json("/api/inventory?session_id=" + sid);
  BrokerWindow* w = self.get();
  if (!w) co_return;
  --w->_waiting;
  if (w->_gone() || w->current_tab() != SELL || tag != w->_tag) co_return;
  // On failure the inventory becomes an empty one, so goods from an earlier fetch are not offered
  // for sale.
  w->inv =
      InventoryReply::from(!AckedRequest::reply_failed(r) && r.json.is_object() ? r.json : Json::object());
  w->_draw_sell();
}

void BrokerWindow::_pick(const std::string& inv_idx) {
  // Copied before the redraw, because the string may belong to the handler of a cell that
  // _draw_sell removes.
  sel = inv_idx;
  _sell(false);
}

// Draws the inventory grid and, for the picked item, the listing form. The form's pointers are set
// to null at the start, so an early return leaves none that point at removed widgets.
void BrokerWindow::_draw_sell() {
  clear_body();
  _sell_cells.clear();
  _qty_box = _price_box = nullptr;
  _total_line = nullptr;
  _list_button = nullptr;
  if (_gold) _gold->set_text("Gold: " + WorldHud::_thousands(inv.gold) + " g");
  auto* intro = add_label(
      body, "Select an item from your inventory to list on the broker. A 5% fee is charged when you list.",
      13, Style::DIM);
  intro->set_wrap(engine::TextWrap::word);
  const std::vector<ItemRecord> items = listable_items(inv);
  const ItemRecord* picked = nullptr;
  if (items.empty()) {
    add_label(body, "No listable items in inventory.", 13, Style::DIM);
  } else {
    auto* grid = body->make_child<engine::FlowContainer>("sell_grid");
    grid->set_separation(6, 6);
    for (const ItemRecord& it : items) {
      const std::string idx = AckedRequest::id_text(it, "inv_idx");
      auto* cell = static_cast<ItemCell*>(grid->add_child(ItemCell::make(it, CARD_CELL_PX, "broker_sell")));
      cell->draggable = false;
      const bool on = sel && *sel == idx;
      cell->set_selected(on);
      // Points into items, which stays unchanged for the rest of the method. If sel names
      // something no longer in the inventory, picked stays null and no form appears.
      if (on) picked = &it;
      cell->activated.connect(this, [this, idx](ItemCell*) { _pick(idx); });
      _sell_cells.push_back(cell);
    }
  }
  if (!picked) return;
  const ItemRecord item = *picked;
  const std::string type = engine::jstr(item, "item_type");
  const std::int64_t stack = engine::jint(item, "quantity", 1);
  const bool is_stacky = stacky(type);
  // Types that do not stack are listed one at a time, whatever quantity the record gives.
  const std::int64_t maxq = is_stacky ? std::max<std::int64_t>(1, stack) : 1;

  auto* pane = body->make_child<engine::PanelContainer>("listing");
  pane->set_frame_override("panel", Style::box(Style::PANEL_2, Style::BORDER, 8, 1, 12));
  auto* col = box(pane, engine::Orientation::vertical, 6);
  add_label(col, engine::jstr(item, "name"), 16, Items::tier_color(engine::jstr(item, "tier")));
  add_label(col,
            engine::jstr(item, "tier") + " " + type +
                (stack > 1 ? " \u00b7 Stack: " + std::to_string(stack) : std::string()),
            12, Style::DIM);
  // With a single piece there is no quantity box, and the readers of _qty_box take null as 1.
  if (maxq > 1) {
    auto* r = box(col, engine::Orientation::horizontal, 8);
    add_label(r, "Qty:", 13, Style::TEXT)->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    _qty_box = r->make_child<engine::NumberBox>(1, maxq, maxq, "qty");
    _qty_box->set_custom_minimum_size({120, 0});
    _qty_box->value_changed.connect(this, [this](std::int64_t) { _update_total(); });
  }
  auto* pr = box(col, engine::Orientation::horizontal, 8);
  add_label(pr, is_stacky ? "Price each (gold):" : "Price (gold):", 13, Style::TEXT)
      ->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // Suggests the item's own value as the price, held between 1 and PRICE_MAX. For a stack this is
  // the price of one piece.
  const std::int64_t start = std::max<std::int64_t>(1, engine::jint(item, "value", 1));
  _price_box = pr->make_child<engine::NumberBox>(1, PRICE_MAX, std::min(start, PRICE_MAX), "price");
  _price_box->set_custom_minimum_size({160, 0});
  _price_box->value_changed.connect(this, [this](std::int64_t) { _update_total(); });
  _total_line = add_label(col, "", 13, Style::ACCENT_LIGHT);
  _total_line->set_name("total");
  // Called once by hand, so the total is right before the player changes a box. It needs the label
  // and the price box to exist.
  _update_total();
  add_label(col, "5% fee on the total \u00b7 buyers can take part of a stack", 11, Style::MUTED);
  _list_button = add_button(
      col, "List Item", [this] { _list(); }, ButtonLook::primary);
  _list_button->set_name("list");
}

void BrokerWindow::_update_total() {
  if (!_total_line || !_price_box) return;
  const std::int64_t q = _qty_box ? _qty_box->value() : 1;
  // For one piece the total would repeat the price, so the line is hidden.
  const bool show = q > 1;
  _total_line->set_visible(show);
  if (show) _total_line->set_text("Total: " + WorldHud::_thousands(_price_box->value() * q) + " g");
}

void BrokerWindow::_list() {
  if (!sel || !_price_box) return;
  const std::vector<ItemRecord> items = listable_items(inv);
  // Looks the item up by its key in a fresh list, as the form holds no record of it. If it is not
  // found, nothing is sent.
  const auto it = std::find_if(items.begin(), items.end(), [this](const ItemRecord& e) {
    return AckedRequest::id_text(e, "inv_idx") == *sel;
  });
  if (it == items.end()) return;
  const ItemRecord item = *it;
  const std::int64_t q = _qty_box ? _qty_box->value() : 1;
  const std::int64_t each = _price_box->value();
  // The server takes a total, so a stack's price is multiplied: 20 pieces at 15 make 300.
  const std::int64_t p = stacky(engine::jstr(item, "item_type")) ? each * q : each;
  // The price box limits the price of one piece, not the product. 20 pieces at 600,000 would come
  // to 12,000,000 and are refused here.
  if (p > PRICE_MAX) {
    status("The total can be at most 9,999,999g", true);
    return;
  }
  UI* ui = UI::inst();
  if (!ui) return;
  Weak<BrokerWindow> self(this);
  // Built before the question is asked and captured by value, so what is sent is what the player
  // confirmed, even if the boxes change meanwhile.
  Json req = list_body(item, p, q);
  ui->confirm(
      list_question(item, q, each, p),
      [self, req] {
        BrokerWindow* w = self.get();
        if (!w || w->_gone() || !engine::SceneTree::current()) return;
        w->status("Listing\u2026");
        engine::spawn(w, w->_list_task(req));
      },
      "List", Danger::no, {}, "CONFIRM LISTING", this);
}

engine::Task<void> BrokerWindow::_list_task(Json req) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<BrokerWindow> self(this);
  RequestResult r = co_await api->post_json("/api/broker/list", std::move(req));
  BrokerWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  if (AckedRequest::reply_failed(r)) {
    w->status(AckedRequest::failure_text(r, "Listing failed"), true);
    co_return;
  }
  // Turns a reply field into text whether it comes as a string or a number: strings are used
  // without quotes, other values as JSON text, and a missing or null field gives an empty text.
  auto text_of = [&](const char* key) {
    const Json* v = engine::jfind(r.json, key);
    if (!v || v->is_null()) return std::string();
    return v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
  };
  // The listed goods may no longer be in the inventory. Dropping the selection before the fetch
  // makes the tab come back without a form.
  w->sel.reset();
  w->status("Item listed" + text_of("qty_label") + "! Fee: " + text_of("fee") + " g");
  if (w->current_tab() == SELL) w->_sell(true);
}

// ---- My Listings ----

void BrokerWindow::_mine() {
  if (!engine::SceneTree::current()) return;
  // Writes no status text of its own, so the message from a cancellation stays up while the list
  // is fetched again.
  engine::spawn(this, _mine_task(++_tag));
}

engine::Task<void> BrokerWindow::_mine_task(std::uint64_t tag) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<BrokerWindow> self(this);
  ++_waiting;
  RequestResult r = co_await api->get_json("/api/broker/mine");
  BrokerWindow* w = self.get();
  if (!w) co_return;
  --w->_waiting;
  // The same three tests as on the other tabs; the shared tag also drops this reply if a Browse or
  // Sell fetch began later.
  if (w->_gone() || w->current_tab() != MINE || tag != w->_tag) co_return;
  w->_draw_mine(r.ok && r.json.is_object() ? r.json : Json::object());
}

// Draws the player's own listings. Active ones show the days left and a Cancel button; the others
// show the buyer and the price instead.
void BrokerWindow::_draw_mine(const Json& reply) {
  clear_body();
  _cancel_buttons.clear();
  _listings = Json::array();
  for (const Json& l : engine::jarr(reply, "listings"))
    if (l.is_object()) _listings.push_back(l);
  if (_listings.empty()) {
    centred(body, "You have no active listings.");
    return;
  }
  Weak<BrokerWindow> self(this);
  for (const Json& l : _listings) {
    const ItemRecord item = engine::jobj(l, "item");
    const std::string st = engine::jstr(l, "status");
    const bool active = st == "active";
    auto* card = body->make_child<engine::PanelContainer>("mine");
    card->set_frame_override("panel", Style::box(Style::PANEL_2, Style::BORDER, 8, 1, 8));
    auto* row = box(card, engine::Orientation::horizontal, 10);
    auto* cell = static_cast<ItemCell*>(row->add_child(ItemCell::make(item, MINE_CELL_PX, "broker_mine")));
    cell->draggable = false;
    auto* col = box(row, engine::Orientation::vertical, 2);
    col->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    std::string title = engine::jstr(item, "name");
    if (const std::int64_t lv = engine::jint(item, "enhancement_level"); lv > 0)
      title += "  +" + std::to_string(lv);
    add_label(col, title, 14, Items::tier_color(engine::jstr(item, "tier")));
    const std::string price = WorldHud::_thousands(engine::jint(l, "price"));
    add_label(col,
              engine::jstr(item, "tier") + " " + engine::jstr(item, "item_type") + " \u00b7 " + price + " g",
              12, Style::DIM);
    add_label(col,
              active ? std::to_string(days_left(engine::jstr(l, "expires_at"))) + "d remaining"
                     : "Sold to " + engine::jstr(l, "buyer") + " for " + price + " g",
              12, Style::MUTED);
    std::string word = st;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    auto* badge = add_label(row, word, 12,
                            word == "ACTIVE" ? Style::SUCCESS
                            : word == "SOLD" ? Style::ACCENT_LIGHT
                                             : Style::MUTED);
    badge->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    if (!active) continue;
    // A copy for the handler, since _listings is replaced by the next fetch.
    const BrokerListing keep = l;
    auto* b = add_button(row, "Cancel", [self, keep] {
      if (BrokerWindow* w = self.get(); w && !w->_gone()) w->_cancel(keep);
    });
    b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    _cancel_buttons.push_back(b);
  }
}

void BrokerWindow::_cancel(const BrokerListing& l) {
  UI* ui = UI::inst();
  if (!ui) return;
  // The id is all the later steps need, so the dialog's callback does not depend on the listing
  // record.
  const std::int64_t id = listing_id(l);
  Weak<BrokerWindow> self(this);
  ui->confirm(
      "Cancel listing for \"" + engine::jstr(engine::jobj(l, "item"), "name") +
          "\"?\nThe item will return to your stash (or your mailbox if the stash has no room for it). The 5% "
          "fee is not refunded.",
      [self, id] {
        BrokerWindow* w = self.get();
        // The question may be answered after the window has begun to close or has left the tree;
        // no request is sent then.
        if (!w || w->_gone() || !engine::SceneTree::current()) return;
        w->status("Cancelling\u2026");
        engine::spawn(w, w->_cancel_task(id));
      },
      "Cancel Listing", Danger::yes, {}, "", this);
}

engine::Task<void> BrokerWindow::_cancel_task(std::int64_t id) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<BrokerWindow> self(this);
  RequestResult r = co_await api->request("DELETE", "/api/broker/cancel/" + std::to_string(id));
  BrokerWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  if (AckedRequest::reply_failed(r)) {
    w->status(AckedRequest::failure_text(r, "Failed"), true);
    co_return;
  }
  w->status("Listing cancelled. Item returned to " + returned_to_text(engine::jstr(r.json, "returned_to")) +
            ".");
  // Fetches the list again so that the cancelled entry is shown as the server now has it. On
  // another tab this is left to the next visit.
  if (w->current_tab() == MINE) w->_mine();
}

}  // namespace nadrel
