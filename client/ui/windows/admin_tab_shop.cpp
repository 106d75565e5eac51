// The administrators' panel: the 💎 Shop tab (the offers of the paid-items shop and its orders).
#include "client/ui/windows/admin_window.h"

#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_offer_editor.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_markup.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Json;

namespace {

constexpr engine::Color OFFER_NAME = rgb(0xddaaff);
constexpr engine::Color ACCOUNT_NAME = rgb(0x88bbee);

// A table cell that sits in the middle of its row's height (rows with buttons are taller).
template <class T>
std::unique_ptr<T> mid(std::unique_ptr<T> w) {
  w->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return w;
}

}  // namespace

std::string AdminWindow::_delete_offer_text(const std::string& name) {
  return "Delete \"" + name + "\" from the premium shop?";
}

// Loads offers, then orders, and draws after both have arrived, so a failed second load never
// leaves half a tab. When _fetch gives nullopt it has already dealt with the body or the tab is no
// longer current, so the builder just leaves. gen is taken before the first wait and ties the
// buttons below to this showing of the tab.
engine::Task<void> AdminWindow::_tab_shop() {
  _loading();
  const std::uint64_t gen = _gen;
  std::optional<Json> offers = co_await _fetch("/api/admin/premium-shop");
  if (!offers) co_return;
  std::optional<Json> orders = co_await _fetch("/api/admin/premium-orders");
  if (!orders) co_return;
  clear_body();
  // _offers must be filled before the rows are built: the Edit buttons look their offer up in it
  // again by index.
  _offers = admin::PremiumItem::list(engine::jfind(*offers, "items"));

  engine::BoxContainer* card = _card("Premium shop items");
  auto* add = put(card, Style::button("+ Add item", [this, gen] {
    if (_live(gen)) _open_offer_editor(nullptr);
  }, ButtonLook::primary));
  add->set_name("add_offer");
  add->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  if (!_offers.empty()) {
    Rows rows;
    for (std::size_t i = 0; i < _offers.size(); ++i) {
      const admin::PremiumItem& o = _offers[i];
      std::vector<Cell> r;
      r.emplace_back(mid(_txt(o.name, OFFER_NAME)));
      r.emplace_back(mid(_txt(admin::dollars(o.price_usd), Style::ACCENT_LIGHT)));
      r.emplace_back(mid(_txt(o.delivery_type, Style::DIM)));
      r.emplace_back(mid(_txt(o.details(), Style::MUTED, 12, 220)));
      r.emplace_back(mid(o.is_active ? _txt(std::string("✔ Active"), Style::SUCCESS) : _txt(std::string("✖ Hidden"), Style::MUTED)));
      auto buttons = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "offer_buttons");
      buttons->set_separation(6);
      // id and name are copied because o refers into _offers, which the next load of this tab
      // replaces while a confirm dialog may still hold them.
      const std::int64_t id = o.id;
      const std::string name = o.name;
      put(buttons.get(), _small("Edit", [this, gen, i] {
        // The range check goes with the index: _offers may have become shorter since this row was
        // drawn.
        if (_live(gen) && i < _offers.size()) _open_offer_editor(&_offers[i]);
      }))->set_name("edit");
      auto* test = put(buttons.get(), _small("Test", {}));
      test->set_name("test");
      // Connected after creation, since the handler needs the pointer to its own button.
      test->pressed.connect(this, [this, gen, id, test] {
        if (!_live(gen) || test->is_disabled()) return;
        test->set_disabled(true);  // one delivery per press, until the reply
        // The button goes along as a weak pointer because the table can be rebuilt before the
        // reply comes.
        engine::spawn(this, _test_delivery(id, engine::Weak<engine::Button>(test)));
      });
      put(buttons.get(), _small("✕", [this, gen, id, name] {
        if (!_live(gen)) return;
        // The generation is checked again inside the dialog's action, as the tab can change while
        // the question is open.
        _confirm(_delete_offer_text(name), [this, gen, id] {
          if (_live(gen)) engine::spawn(this, _delete_offer(gen, id));
        }, "Delete");
      }, Style::DANGER))->set_name("delete");
      r.emplace_back(std::move(buttons));
      rows.push_back(std::move(r));
    }
    _table(card, {"Name", "Price", "Delivers", "Details", "Shown", ""}, std::move(rows))->set_name("offers_table");
  }

  engine::BoxContainer* recent = _card("Recent orders");
  const std::vector<admin::PremiumOrder> list = admin::PremiumOrder::list(engine::jfind(*orders, "orders"));
  if (list.empty()) {
    put(recent, _txt(std::string("No orders yet."), Style::DIM))->set_name("no_orders");
    co_return;
  }
  Rows rows;
  // Long histories are cut at ORDERS_SHOWN_MAX rows, taken from the front of the list in the order
  // it came.
  for (std::size_t i = 0; i < list.size() && i < ORDERS_SHOWN_MAX; ++i) {
    const admin::PremiumOrder& o = list[i];
    std::vector<Cell> r;
    r.emplace_back(_txt(o.when(), Style::MUTED, 12));
    r.emplace_back(_txt(o.username, ACCOUNT_NAME));
    r.emplace_back(_txt(o.item_name));
    r.emplace_back(_txt(admin::dollars(o.amount_usd), Style::ACCENT_LIGHT));
    // The colour is chosen from the status as received; upper case is applied by the label for
    // display, so the lookup key stays unchanged.
    auto status = _txt(o.status, admin::PremiumOrder::status_color(o.status), 12);
    status->set_letter_case(engine::LetterCase::upper);
    r.emplace_back(std::move(status));
    r.emplace_back(_txt(o.delivery_note, Style::MUTED, 12, 240));
    rows.push_back(std::move(r));
  }
  _table(recent, {"When", "Account", "Item", "Paid", "Status", "Note"}, std::move(rows))->set_name("orders_table");
}

// A null offer opens an empty editor for a new item. Otherwise the offer is copied into the
// editor, so a reload that replaces _offers can't pull it away during editing.
void AdminWindow::_open_offer_editor(const admin::PremiumItem* offer) {
  UI* ui = UI::inst();
  if (!ui) return;
  auto editor = std::make_unique<AdminOfferEditor>(offer ? std::optional<admin::PremiumItem>(*offer) : std::nullopt,
                                                   engine::Weak<AdminWindow>(this));
  editor->setup();
  ui->open(std::move(editor));
}

// Takes no generation, so the result of a test is toasted even after a switch to another tab; just
// the button depends on still being there.
engine::Task<void> AdminWindow::_test_delivery(std::int64_t id, engine::Weak<engine::Button> button) {
  // Id 7 gives /api/admin/premium-shop/7/test-deliver.
  std::string path = "/api/admin/premium-shop/" + _seg(std::to_string(id)) + "/test-deliver";
  Json reply = co_await _post(std::move(path));
  if (engine::Button* b = button.get()) b->set_disabled(false);
  UI* ui = UI::inst();
  if (!ui) co_return;
  // A delivery note wins over an error, and a reply with neither shows "?". An error is drawn in
  // the danger colour, the other two in the default one.
  const std::string note = engine::jstr(reply, "delivery_note");
  const std::string error = _error_of(reply);
  // Server text goes in escaped: the toast reads markup.
  if (!note.empty())
    ui->toast(engine::rich_escape(note), Sticky::no, {}, Markup::label);
  else
    ui->toast(error.empty() ? std::string("?") : engine::rich_escape(error), Sticky::no,
              error.empty() ? std::nullopt : std::optional(Style::DANGER), Markup::label);
}

// gen comes from the button that asked, not from _gen at the start of the request, so a tab switch
// before or during the call stops the refresh.
engine::Task<void> AdminWindow::_delete_offer(std::uint64_t gen, std::int64_t id) {
  std::string path = "/api/admin/premium-shop/" + _seg(std::to_string(id));
  Json reply = co_await _send("DELETE", std::move(path));
  (void)reply;
  // The reply isn't inspected: the reloaded list shows whether the offer is gone.
  if (_live(gen)) _refresh();
}

}  // namespace nadrel
