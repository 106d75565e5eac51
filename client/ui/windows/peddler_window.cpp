/*
 * Turns the merchant's payload into rows of goods and carries a purchase or sale from a button to
 * the server and back. The payload is held in `d`; rendering rebuilds the rows from it, and each
 * button keeps only its entry's place in `items` or `sell`. A press looks the entry up again, asks
 * for a confirmation or a quantity where needed, and ends in `_send`. The answer may replace `d`,
 * sets the status line and renders again. `requests` is the shared gate: its busy state disables
 * the buttons and makes further presses do nothing.
 */
#include "client/ui/windows/peddler_window.h"

#include "client/game.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/prop_picture.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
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

// The faint panel every row stands on.
engine::BoxContainer* row_panel(Control* parent, std::string name) {
  auto* panel = parent->make_child<engine::PanelContainer>(std::move(name));
  panel->set_frame_override("panel", Style::box(Color{1, 1, 1, 0.035f}, Color{1, 1, 1, 0.08f}, 8, 1, 8));
  auto* row = box(panel, engine::Orientation::horizontal, 10);
  return row;
}

std::string gold_text(std::int64_t g) { return WorldHud::_thousands(g) + " g"; }

}  // namespace

// ---- rules ----

std::vector<std::pair<std::string_view, std::vector<std::size_t>>> PeddlerWindow::sections(const Json& items) {
  // Walks the whole list once per category, so the result follows the order of CATS while wares
  // keep their payload order within a section. Wares with categories Tools, Seeds, Tools give
  // Seeds {1} and Tools {0, 2}. A ware whose `cat` is not in CATS lands in no section and is not
  // shown.
  std::vector<std::pair<std::string_view, std::vector<std::size_t>>> out;
  if (!items.is_array()) return out;
  for (std::string_view cat : CATS) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].is_object() && engine::jstr(items[i], "cat") == cat) places.push_back(i);
    if (!places.empty()) out.emplace_back(cat, std::move(places));
  }
  return out;
}

// Whole units the gold covers, held to 1..STACK_MAX. With 200 gold at 30 each the division gives
// 6. A price of 0 is divided as 1, so 5000 gold gives 5000 and is cut to 99. With no gold the
// result is still 1, which keeps the quantity dialog's range from being empty.
std::int64_t PeddlerWindow::stack_most(std::int64_t price, std::int64_t gold) {
  const std::int64_t most = std::max<std::int64_t>(0, gold) / std::max<std::int64_t>(1, price);
  return std::clamp<std::int64_t>(most, 1, STACK_MAX);
}


// ---- window ----

PeddlerWindow::PeddlerWindow() { set_name("PeddlerWindow"); }
PeddlerWindow::~PeddlerWindow() = default;

PeddlerWindow* PeddlerWindow::setup(const Json& payload) {
  // Keeps a copy of the payload; anything but an object becomes an empty one, so the lookups below
  // fall back to their defaults.
  d = payload.is_object() ? payload : Json::object();
  build(engine::jstr(d, "name", DEFAULT_NAME) + " \u00b7 Wares", WIDTH_PX, HEIGHT_PX, BodyScroll::no);
  auto* scroll = body->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "wares_scroll");
  scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  _list = box(scroll, engine::Orientation::vertical, 5, "wares");
  _list->set_h_size_flags(engine::SIZE_EXPAND_FILL);

  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::SUCCESS);
  _status->set_name("status");
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  _gold = add_label(foot, "0 g", 15, Style::ACCENT_WARM);
  _gold->set_name("gold");
  _gold->set_font(Style::display(15));
  // Must come last: rendering writes to `_gold`, which exists only from here on, and checks only
  // `_list` for null.
  _render();
  return this;
}

void PeddlerWindow::_enter_tree() {
  GameWindow::_enter_tree();
  set_process(true);
  if (Game* g = Game::inst()) {
    // A non-empty state text while a request is waiting counts as a lost connection and ends the
    // wait. An empty text, or a change while nothing is outstanding, is ignored.
    _net_conn = g->net_state.connect(this, [this](const std::string& text) {
      if (!text.empty() && requests.busy()) requests.lost();
    });
  }
}

void PeddlerWindow::_process(double delta_s) {
  GameWindow::_process(delta_s);
  // Feeds frame time to the pending request, which is how a missing acknowledgement comes to time
  // out.
  requests.advance(delta_s);
}

void PeddlerWindow::status(const std::string& text, bool success) {
  // The text and the flag are stored even when the label has not been built, so they can be read
  // without the widget.
  status_text = text;
  status_success = success;
  if (_status) {
    _status->set_text(text);
    _status->set_color(success ? Style::SUCCESS : Style::DANGER);
  }
}

void PeddlerWindow::_render() {
  if (!_list) return;
  if (!d.is_object()) d = Json::object();
  // These vectors hold raw pointers to buttons inside `_list`, so they are emptied together with
  // its children; otherwise they would point at removed rows.
  _buy_buttons.clear();
  _sell_buttons.clear();
  _list->clear_children();
  _gold->set_text(gold_text(engine::jint(d, "gold")));

  const Json& sell = engine::jarr(d, "sell");
  if (!sell.empty()) {
    _list->add_child(section("Sell to Rur (from your store)"));
    for (std::size_t i = 0; i < sell.size(); ++i)
      if (sell[i].is_object()) _sell_row(sell[i], i);
  }
  if (Json* items = d.contains("items") && d["items"].is_array() ? &d["items"] : nullptr) {
    // A ware with a `log` but no usable `herb` gets the log's value as its `herb`, so `_ware_row`
    // needs to look at one key only. This writes into `d` itself, which is why the list is taken
    // as mutable, and it has to run before the rows are built.
    for (Json& w : *items) {
      if (!w.is_object()) continue;
      const Json* herb = engine::jfind(w, "herb");
      if ((!herb || herb->is_null()) && engine::jfind(w, "log")) w["herb"] = w["log"];
    }
    for (const auto& [cat, places] : sections(*items)) {
      _list->add_child(section(std::string(cat)));
      // The place in the full `items` array is passed on, not the position within the section,
      // because `_buy` indexes the full array.
      for (std::size_t i : places) _ware_row((*items)[i], i);
    }
  }
}

Control* PeddlerWindow::_ware_row(const Json& w, std::size_t index) {
  auto* row = row_panel(_list, "ware");
  if (const std::string prop = engine::jstr(w, "prop"); !prop.empty()) {
    if (auto pic = PropPicture::make(prop, {40, 40})) row->add_child(std::move(pic));
  }
  if (const std::string herb = engine::jstr(w, "herb"); !herb.empty() && engine::SceneTree::current()) {
    auto* icon = row->make_child<engine::TextureRect>(nullptr, "icon");
    icon->set_custom_minimum_size({32, 32});
    icon->set_sizing(engine::TextureSizing::ignore);
    icon->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension. The weak handle matters because a render during the load can remove the icon.
    engine::spawn(icon, [](Weak<engine::TextureRect> at, std::string name) -> engine::Task<void> {
      std::shared_ptr<engine::Texture> tex = co_await Items::icon(std::move(name));
      if (engine::TextureRect* t = at.get(); t && tex) t->set_texture(std::move(tex));
    }(Weak<engine::TextureRect>(icon), herb));
  }
  auto* text = box(row, engine::Orientation::vertical, 2);
  text->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  std::string name = engine::jstr(w, "name");
  if (const std::int64_t have = engine::jint(w, "have"); have > 0) name += "   (you have " + std::to_string(have) + ")";
  add_label(text, name, 14, Style::TEXT_BRIGHT)->set_name("name");
  if (const std::string desc = engine::jstr(w, "desc"); !desc.empty()) {
    auto* l = add_label(text, desc, 11, Style::DIM);
    l->set_wrap(engine::TextWrap::word);
  }
  const std::int64_t price = engine::jint(w, "price");
  auto* p = add_label(row, gold_text(price), 13, Style::ACCENT_LIGHT);
  p->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // Owned wins over locked, and only a ware that is neither gets a button. A string in `locked` is
  // shown as the reason; another non-null value shows the plain word "Locked".
  if (engine::jbool(w, "owned")) {
    add_label(row, "Owned", 13, Style::SUCCESS)->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  } else if (const Json* locked = engine::jfind(w, "locked"); locked && !locked->is_null()) {
    auto* l = add_label(row, locked->is_string() ? locked->get<std::string>() : std::string("Locked"), 11, Style::DIM);
    l->set_name("locked");
    l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  } else {
    auto* b = static_cast<engine::Button*>(
        row->add_child(Style::button("Buy", [this, index] { _buy(index); }, ButtonLook::primary)));
    b->set_name("buy");
    b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    // Fixed at build time, so a change of gold or of the busy state needs a new render to reach
    // the button. With 50 gold a ware at 50 can be bought, one at 51 cannot.
    b->set_disabled(busy() || engine::jint(d, "gold") < price);
    _buy_buttons.push_back(b);
  }
  return row;
}

Control* PeddlerWindow::_sell_row(const Json& e, std::size_t index) {
  auto* row = row_panel(_list, "sell_entry");
  if (auto pic = PropPicture::make(engine::jstr(e, "prop"), {32, 32})) row->add_child(std::move(pic));
  auto* name = add_label(row, engine::jstr(e, "name") + "   \u00d7" + std::to_string(engine::jint(e, "have", 1)), 14,
                         Style::TEXT_BRIGHT);
  name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  name->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* v = add_label(row, gold_text(engine::jint(e, "value")) + " each", 13, Style::ACCENT_LIGHT);
  v->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // The callback carries the entry's index in `sell`; the rows are rebuilt after an answer, so
  // index and list stay in step.
  auto* b = static_cast<engine::Button*>(row->add_child(Style::button("Sell", [this, index] { _sell(index); })));
  b->set_name("sell");
  b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  b->set_disabled(busy());
  _sell_buttons.push_back(b);
  return row;
}

// ---- buying and selling ----

void PeddlerWindow::_buy(std::size_t index) {
  const Json& items = engine::jarr(d, "items");
  // Checked again at the press, since the list may have changed since the row was made and a
  // request may already be waiting.
  if (index >= items.size() || !items[index].is_object() || busy()) return;
  // A copy, because `items` refers into `d`, and an acknowledgement can replace `d`.
  const Json w = items[index];
  const std::string id = AckedRequest::id_text(w);
  const std::string name = engine::jstr(w, "name");
  const std::int64_t price = engine::jint(w, "price");
  Weak<PeddlerWindow> self(this);
  // Shared by the direct purchase, the confirmation and the quantity dialog. The latter two may
  // answer after the window has gone or begun to close, hence the weak handle and the copied id.
  auto buy = [self, id](std::int64_t n) {
    if (PeddlerWindow* pw = self.get(); pw && !pw->is_closing()) pw->_send("plot_buy", id, n);
  };
  // Wares without `stack` are bought singly and at once, except land, which asks first. Without a
  // UI to ask through, land is not bought.
  if (!engine::jbool(w, "stack")) {
    if (engine::jstr(w, "cat") != "Land") {
      buy(1);
    } else if (UI* ui = UI::inst()) {
      ui->confirm("Buy the " + name + " for " + WorldHud::_thousands(price) + " gold?", [buy] { buy(1); }, "Buy",
                  Danger::no, {}, "", this);
    }
    return;
  }
  const std::int64_t most = stack_most(price, engine::jint(d, "gold"));
  QuantityOptions o;
  o.title = "BUY \u00b7 HOW MANY?";
  o.item_name = name;
  o.max = most;
  // Starts at 5 unless fewer can be had: if the gold covers 3, the dialog opens at 3.
  o.start = std::min(STACK_START, most);
  o.max_label = "Max";
  o.max_place = MaxPlace::foot;
  o.ok_label = "Buy";
  o.total_color = Style::ACCENT_LIGHT;
  o.total = [price](std::int64_t n) { return WorldHud::_thousands(n * price) + " gold"; };
  QuantityDialog::open(std::move(o), buy, this);
}

void PeddlerWindow::_sell(std::size_t index) {
  const Json& sell = engine::jarr(d, "sell");
  if (index >= sell.size() || !sell[index].is_object() || busy()) return;
  const Json e = sell[index];
  const std::string id = AckedRequest::id_text(e);
  const std::int64_t have = engine::jint(e, "have", 1);
  const std::int64_t value = engine::jint(e, "value");
  Weak<PeddlerWindow> self(this);
  auto sell_n = [self, id](std::int64_t n) {
    if (PeddlerWindow* pw = self.get(); pw && !pw->is_closing()) pw->_send("plot_sell", id, n);
  };
  // A single item leaves nothing to choose, so it is sold without the dialog; a count of 0 or less
  // is also sent as 1.
  if (have <= 1) {
    sell_n(1);
    return;
  }
  QuantityOptions o;
  o.title = "SELL \u00b7 HOW MANY?";
  o.item_name = engine::jstr(e, "name");
  o.max = have;
  o.start = 1;
  o.max_label = "All";
  o.max_place = MaxPlace::foot;
  o.ok_label = "Sell";
  o.total_color = Style::ACCENT_LIGHT;
  o.total = [value](std::int64_t n) { return "+" + WorldHud::_thousands(n * value) + " gold"; };
  QuantityDialog::open(std::move(o), sell_n, this);
}

void PeddlerWindow::_send(const std::string& event, const std::string& id, std::int64_t qty) {
  const bool buying = event == "plot_buy";
  Json data = Json::object();
  // The two events name the item differently: `id` when buying, `k` when selling.
  data[buying ? "id" : "k"] = id;
  data["qty"] = std::max<std::int64_t>(1, qty);
  // AckedRequest drops answers once this window is gone, so `this` is alive in the callback.
  const bool sent = requests.send(event, data, [this, buying](const Json& ack, bool answered) {
    if (!answered) {
      status(AckedRequest::NO_ANSWER_TEXT, false);
    } else if (ack.is_object()) {
      // A newer payload replaces the lists and the gold; the title stays as it was built.
      if (engine::jfind(ack, "items")) d = ack;
      // Judged apart from the payload swap above, so a refusal that brings fresh lists still
      // updates them while showing its error.
      if (AckedRequest::truthy(engine::jfind(ack, "ok"))) {
        status(engine::jstr(ack, "msg"), true);
      } else {
        const std::string e = engine::jstr(ack, "error");
        status(e.empty() ? std::string(buying ? BUY_FAILED_TEXT : SELL_FAILED_TEXT) : e, false);
      }
    }
    _render();
  });
  // Redraws right after sending so that the buttons show as disabled during the wait; if nothing
  // was sent, nothing has changed.
  if (sent) _render();
}

}  // namespace nadrel
