#include "client/ui/windows/premium_shop_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/browser.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/base64.h"
#include "engine/platform/url.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/texture_rect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace nadrel {

using engine::Control;
using engine::Json;
using engine::Weak;

namespace {

using parts::add_label;

// Reads a key that may be a string or another JSON type: "A7" stays A7, the number 42 becomes
// "42". Missing and null both give an empty string.
std::string text_of(const Json& j, std::string_view key) {
  const Json* v = engine::jfind(j, key);
  if (!v || v->is_null()) return {};
  return v->is_string() ? v->get<std::string>() : engine::json_dump(*v);
}

}  // namespace

// ---- rules ----

std::string PremiumShopWindow::gem_tier(std::string_view name) {
  std::string low(name);
  std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // The order decides the result: "uncommon" contains "common", so it must be tried first, or
  // "Uncommon Gem" would come out as common. A name with none of the words gives an empty string,
  // which `_cards` takes as not being a gem.
  for (const char* t : {"epic", "legendary", "uncommon", "common"})
    if (low.find(t) != std::string::npos) return t;
  return {};
}

// Picks the page to open, or returns an empty string, which the caller reports as a failed order.
// A given address is accepted if it is https on the checkout's origin, or if it lies on the game
// server's own origin, whatever the scheme.
std::string PremiumShopWindow::approval_address(const Json& approve_url, const std::string& order_id,
                                                const std::string& checkout_origin,
                                                const std::string& server_origin) {
  const std::string given = approve_url.is_string() ? approve_url.get<std::string>() : std::string();
  const std::string provider = Api::origin_of(checkout_origin);
  if (given.empty()) {
    // Without a given address the page is built from the checkout setting, which must itself be
    // https.
    if (provider.empty() || provider.rfind("https://", 0) != 0) return {};
    std::string page = checkout_origin;
    while (!page.empty() && page.back() == '/') page.pop_back();
    // Trailing slashes are stripped first so that the path does not begin with a double one; the
    // order id is encoded because it becomes part of the address.
    return page + "/checkoutnow?token=" + engine::percent_encode_segment(order_id);
  }
  const std::string at = Api::origin_of(given);
  // Has to precede the comparisons: an empty origin would otherwise equal a server origin that is
  // empty too.
  if (at.empty()) return {};
  if (at.rfind("https://", 0) == 0 && at == provider) return given;
  if (at == Api::origin_of(server_origin)) return given;
  return {};
}

// Decodes a picture embedded in the item data: the text after the first comma is taken as base64,
// then as an image file. A wrong prefix, a missing comma or a failed decode gives null, and the
// card keeps an empty picture area.
std::shared_ptr<engine::Texture> PremiumShopWindow::picture_of(std::string_view data_address) {
  if (data_address.rfind("data:image", 0) != 0) return nullptr;
  const auto comma = data_address.find(',');
  if (comma == std::string_view::npos) return nullptr;
  const std::optional<std::string> bytes = engine::base64_decode(data_address.substr(comma + 1));
  if (!bytes) return nullptr;
  std::optional<engine::Image> img = engine::Image::decode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!img) return nullptr;
  return engine::Texture::from_image(std::move(*img));
}

// ---- window ----

PremiumShopWindow::PremiumShopWindow() { set_name("PremiumShopWindow"); }
PremiumShopWindow::~PremiumShopWindow() = default;

// Asked after a wait on top of the weak handle, because a window can still exist while it is
// closing or already out of the tree.
bool PremiumShopWindow::_gone() const { return is_closing() || !is_inside_tree(); }

PremiumShopWindow* PremiumShopWindow::setup() {
  build("Shop", WIDTH_PX, HEIGHT_PX, BodyScroll::yes);
  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::ACCENT);
  _status->set_name("status");
  _status->set_wrap(engine::TextWrap::word);
  _status->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _status->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // A box of its own, so that `_clear_foot` can drop the buttons without touching the status label
  // beside it.
  _foot_buttons = foot->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "foot_buttons");
  status("Loading\u2026");
  if (engine::SceneTree::current()) engine::spawn(this, _load());
  return this;
}

void PremiumShopWindow::status(const std::string& text, engine::Color col) {
  status_text = text;
  if (_status) {
    _status->set_text(text);
    _status->set_color(col);
  }
}

void PremiumShopWindow::_clear_foot() {
  if (_foot_buttons) _foot_buttons->clear_children();
  // The button belonged to the box just emptied, so the pointer must not outlast it.
  _paid = nullptr;
}

engine::Task<void> PremiumShopWindow::_load() {
  Api* api = Api::inst();
  if (!api) co_return;
  // Taken before the wait. After it the code goes through `w` and not `this`, since the window may
  // have been freed in the meantime.
  Weak<PremiumShopWindow> self(this);
  RequestResult r = co_await api->get_json("/api/premium-shop");
  PremiumShopWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  if (!r.ok || !r.json.is_object()) {
    w->status(fmt::format("Error {}", r.code), Style::DANGER);
    co_return;
  }
  w->items = Json::array();
  // Entries that are not objects are dropped here, so `_cards` can read keys from each item
  // without checking.
  for (const Json& it : engine::jarr(r.json, "items"))
    if (it.is_object()) w->items.push_back(it);
  // A closed shop changes only the status line; the cards are built all the same.
  if (engine::jbool(r.json, "closed")) {
    w->status(
        "Admin preview \u2014 the shop is closed to players (Admin panel \u2192 Tools \u2192 Premium shop).",
        Style::ACCENT_LIGHT);
  } else {
    w->status("");
  }
  w->_cards();
}

void PremiumShopWindow::_cards() {
  clear_body();
  _buy_buttons.clear();
  _test_buttons.clear();
  if (items.empty()) {
    add_label(body, "No items available right now.", 14, Style::DIM)->set_align(engine::TextAlign::center);
    return;
  }
  const Game* game = Game::inst();
  const bool admin = game && game->is_admin;
  auto* grid = body->make_child<engine::GridContainer>(3, "cards");
  grid->set_separation(12, 12);
  Weak<PremiumShopWindow> self(this);
  for (const Json& it : items) {
    auto* card = grid->make_child<engine::PanelContainer>("card");
    card->set_custom_minimum_size({240, 0});
    card->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    card->set_frame_override("panel", Style::box(Style::PANEL_2, Style::BORDER, 10, 1, 12));
    auto* col = card->make_child<engine::BoxContainer>(engine::Orientation::vertical);
    col->set_separation(6);
    const std::string name = engine::jstr(it, "name");
    const std::string tier = gem_tier(name);
    // A gem tier in the name selects the client's own gem texture, and the item's `image_data` is
    // then not read.
    std::shared_ptr<engine::Texture> pic =
        tier.empty() ? picture_of(engine::jstr(it, "image_data")) : Items::gem_texture(tier);
    auto* picture = col->make_child<engine::TextureRect>(std::move(pic), "picture");
    picture->set_custom_minimum_size({0, 64});
    picture->set_sizing(engine::TextureSizing::ignore);
    add_label(col, name, 16, Style::TEXT_BRIGHT)->set_align(engine::TextAlign::center);
    if (const std::string desc = engine::jstr(it, "description"); !desc.empty()) {
      auto* d = add_label(col, desc, 12, Style::DIM);
      d->set_wrap(engine::TextWrap::word);
      d->set_align(engine::TextAlign::center);
    }
    add_label(col, fmt::format("${:.2f} USD", engine::jnum(it, "price_usd")), 15, Style::ACCENT_LIGHT)
        ->set_align(engine::TextAlign::center);
    // The callbacks hold their own copy of the item, so a press does not depend on `items` or on
    // this loop's reference.
    const Json keep = it;
    auto* buy = static_cast<engine::Button*>(col->add_child(Style::button(
        "BUY WITH PAYPAL",
        [self, keep] {
          if (PremiumShopWindow* w = self.get(); w && !w->_gone()) w->buy(keep);
        },
        ButtonLook::primary)));
    _buy_buttons.push_back(buy);
    if (admin) {
      auto* test =
          static_cast<engine::Button*>(col->add_child(Style::button("\u2699 Test Deliver", [self, keep] {
            if (PremiumShopWindow* w = self.get(); w && !w->_gone()) w->test_deliver(keep);
          })));
      _test_buttons.push_back(test);
    }
  }
}

// ---- buying ----

void PremiumShopWindow::buy(const PremiumItem& item) {
  if (!engine::SceneTree::current()) return;
  status("Creating order\u2026");
  const Json* id = engine::jfind(item, "id");
  // The id travels in whatever JSON type the server gave it; an item without one sends null.
  engine::spawn(this, _create(id ? *id : Json()));
}

// Takes the id by value because the coroutine runs on after `buy` has returned.
engine::Task<void> PremiumShopWindow::_create(Json id) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<PremiumShopWindow> self(this);
  Json body = Json::object();
  body["item_id"] = std::move(id);
  RequestResult r = co_await api->post_json("/api/paypal/create-order", std::move(body));
  PremiumShopWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  // The body decides, not the HTTP result: an object without an error goes on, anything else shows
  // the server's text or the general failure text.
  if (!r.json.is_object() || AckedRequest::has_error(r.json)) {
    const std::string e = engine::jstr(r.json, "error");
    w->status(e.empty() ? std::string(CREATE_FAILED_TEXT) : e, Style::DANGER);
    co_return;
  }
  const std::string order = text_of(r.json, "order_id");
  const Settings* settings = Settings::inst();
  std::string checkout = settings ? settings->get_string(CHECKOUT_SETTING) : std::string();
  if (checkout.empty()) checkout = DEFAULT_CHECKOUT;
  const Json* given = engine::jfind(r.json, "approve_url");
  // An answer without an order id is treated like one without a usable address, since the order
  // could be neither polled nor captured.
  const std::string address =
      order.empty() ? std::string() : approval_address(given ? *given : Json(), order, checkout, api->base);
  if (address.empty()) {
    w->status(CREATE_FAILED_TEXT, Style::DANGER);
    co_return;
  }
  // Set before the poll starts, as the poll compares its own order with this one; `paid` reads it
  // too.
  w->_order = order;
  Browser::open(address);
  w->status(WAITING_TEXT);
  w->_clear_foot();
  Weak<PremiumShopWindow> again(w);
  w->_paid = static_cast<engine::Button*>(w->_foot_buttons->add_child(Style::button(
      "I've paid",
      [again] {
        if (PremiumShopWindow* pw = again.get(); pw && !pw->_gone()) pw->paid();
      },
      ButtonLook::primary)));
  w->_paid->set_name("paid");
  // A new number retires the poll of an earlier order: if that one runs with 4 and this one gets
  // 5, the old one stops at its next check.
  const std::uint64_t gen = ++w->_poll_gen;
  engine::spawn(w, w->_poll(order, gen));
}

engine::Task<void> PremiumShopWindow::_poll(std::string order, std::uint64_t gen) {
  Weak<PremiumShopWindow> self(this);
  // Captures by reference, which holds because `self`, `order` and `gen` live in the coroutine's
  // frame for as long as the lambda does.
  auto live = [&] {
    PremiumShopWindow* w = self.get();
    return w && !w->_gone() && w->_poll_gen == gen && w->_order == order;
  };
  // Pauses first, then asks. `waited` adds up the pauses only, so slow requests stretch the real
  // time beyond POLL_FOR_S. When the time runs out the poll ends silently, leaving the order and
  // its button, so the player can still confirm by hand.
  for (double waited = 0; waited < POLL_FOR_S; waited += POLL_S) {
    co_await engine::wait_seconds(POLL_S);
    if (!live()) co_return;
    Api* api = Api::inst();
    if (!api) co_return;
    RequestResult r = co_await api->get_json("/api/shop/order/" + engine::percent_encode_segment(order));
    // Checked a second time because the window, the order or the generation can change while the
    // request is under way.
    if (!live()) co_return;
    // An unreadable answer costs one round and does not end the poll.
    if (!r.json.is_object()) continue;
    const std::string st = engine::jstr(r.json, "status");
    PremiumShopWindow* w = self.get();
    if (st == "completed") {
      w->_done(engine::jstr(r.json, "delivery_note"));
      co_return;
    }
    if (st == "failed" || st == "refunded" || st == "reversed") {
      w->status(NOT_THROUGH_TEXT, Style::DANGER);
      // With the order cleared `paid` does nothing, and its button goes as well.
      w->_order.clear();
      w->_clear_foot();
      co_return;
    }
  }
}

void PremiumShopWindow::paid() {
  if (_order.empty() || !engine::SceneTree::current()) return;
  status("Checking the payment\u2026");
  // The order is copied into the coroutine, and the poll keeps running beside it.
  engine::spawn(this, _capture(_order));
}

engine::Task<void> PremiumShopWindow::_capture(std::string order) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<PremiumShopWindow> self(this);
  Json body = Json::object();
  body["order_id"] = order;
  RequestResult r = co_await api->post_json("/api/paypal/capture-order", std::move(body));
  PremiumShopWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  // Neither failure below clears `_order` or the button, so the player can press again.
  if (!r.json.is_object()) {
    w->status("Couldn't reach the server \u2014 try again.", Style::DANGER);
    co_return;
  }
  if (AckedRequest::has_error(r.json)) {
    w->status(text_of(r.json, "error"), Style::DANGER);
    co_return;
  }
  w->_done(engine::jstr(r.json, "delivery_note"));
}

void PremiumShopWindow::_done(const std::string& note) {
  status("\u2726 Thank you! " + (note.empty() ? std::string("Item delivered.") : note) +
             " \u2014 it's in your stash.",
         Style::SUCCESS);
  // Clearing the order and raising the generation each make a running poll's check fail, so it
  // stops without reporting again.
  _order.clear();
  ++_poll_gen;
  _clear_foot();
}

void PremiumShopWindow::test_deliver(const PremiumItem& item) {
  if (!engine::SceneTree::current()) return;
  status("Delivering test item\u2026");
  const Json* id = engine::jfind(item, "id");
  engine::spawn(this, _test(id ? *id : Json()));
}

engine::Task<void> PremiumShopWindow::_test(Json id) {
  Api* api = Api::inst();
  if (!api) co_return;
  // The id becomes part of the path as a whole number, 12 giving "12"; an id that is not a number
  // is sent as 0.
  const std::string num = id.is_number() ? std::to_string(id.get<std::int64_t>()) : std::string("0");
  Weak<PremiumShopWindow> self(this);
  RequestResult r =
      co_await api->post_json("/api/admin/premium-shop/" + num + "/test-deliver", Json::object());
  PremiumShopWindow* w = self.get();
  if (!w || w->_gone()) co_return;
  if (r.json.is_object() && AckedRequest::has_error(r.json)) {
    w->status("Error: " + text_of(r.json, "error"), Style::DANGER);
    co_return;
  }
  const std::string note =
      r.json.is_object() ? engine::jstr(r.json, "delivery_note", "Done") : std::string("Done");
  // The second fallback is for a note that is present but empty, which the default in the lookup
  // does not cover.
  w->status("\u2726 Test delivery: " + (note.empty() ? std::string("Done") : note), Style::SUCCESS);
}

}  // namespace nadrel
