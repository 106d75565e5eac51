/*
 * Builds a window that plays a short shake, asks the server to open the chest, and swaps its texts
 * for the reward. Control runs from the open button through `_open()`, the tween's final callback
 * and the `_claim()` coroutine to `_show()`, which fills in labels that `setup()` created, so
 * `setup()` has to run first. The open button's disabled flag is the state that ties these steps
 * together: it is set when the shake starts, cleared after a failed request and left set after a
 * success.
 */
#include "client/ui/windows/daily_chest_window.h"

#include "client/net/api.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"

#include "engine/core/tween.h"
#include "engine/render/canvas_item.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Weak;

namespace {

constexpr float CHEST_BOX_PX = 96.0f;

engine::Label* centred(engine::Control* parent, std::string text, float size, Color col, std::string name) {
  auto* l = static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
  l->set_name(std::move(name));
  l->set_align(engine::TextAlign::center);
  l->set_wrap(engine::TextWrap::word);
  return l;
}

}  // namespace

std::string DailyChestWindow::tier_label(std::string_view tier) {
  // A tier missing from the table is shown as its raw word: "epic" gives "Epic", while "rare"
  // stays "rare".
  for (const auto& [word, label] : TIER_LABEL)
    if (word == tier) return std::string(label);
  return std::string(tier);
}

DailyChestWindow::DailyChestWindow() { set_name("DailyChestWindow"); }
DailyChestWindow::~DailyChestWindow() = default;

DailyChestWindow* DailyChestWindow::setup() {
  build("Daily Chest", WIDTH_PX, 0, BodyScroll::no);
  // The chest turns about its centre: a box in the layout holds a pivot at its middle, and the
  // symbol hangs centred on the pivot.
  auto* holder = body->make_child<engine::Control>("chest_box");
  holder->set_custom_minimum_size({CHEST_BOX_PX, CHEST_BOX_PX});
  holder->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  holder->set_mouse_filter(engine::MouseFilter::ignore);
  _pivot = holder->make_child<engine::CanvasItem>("pivot");
  _pivot->set_position({CHEST_BOX_PX / 2, CHEST_BOX_PX / 2});
  chest = static_cast<engine::Label*>(_pivot->add_child(Style::label("\U0001F4E6", 56, Style::TEXT_BRIGHT)));
  chest->set_name("chest");
  chest->set_align(engine::TextAlign::center, engine::VAlign::center);
  // The label spans -48 to 48 on both axes around the pivot, so rotating the pivot turns the
  // symbol in place instead of swinging it about a corner.
  chest->set_position({-CHEST_BOX_PX / 2, -CHEST_BOX_PX / 2});
  chest->set_size({CHEST_BOX_PX, CHEST_BOX_PX});

  line = centred(body, "A treasure chest awaits you!", 15, Style::TEXT, "line");
  reward = centred(body, "", 18, Style::TEXT_BRIGHT, "reward");
  reward->set_visible(false);
  reward_sub = centred(body, "", 12, Style::DIM, "reward_sub");
  reward_sub->set_visible(false);

  // The button callbacks hold a weak handle, so a press that finds the window gone does nothing.
  Weak<DailyChestWindow> self(this);
  later_button = add_foot_button("LATER", [self] {
    if (DailyChestWindow* w = self.get()) w->close();
  });
  open_button = add_foot_button("OPEN CHEST", [self] {
    if (DailyChestWindow* w = self.get()) w->_open();
  }, ButtonLook::primary);
  open_button->set_name("open");
  return this;
}

float DailyChestWindow::tilt() const { return _pivot ? _pivot->rotation() : 0.0f; }

void DailyChestWindow::_open() {
  // The disabled button doubles as the guard against a second claim while the shake or the request
  // is running.
  if (!open_button || open_button->is_disabled() || is_closing()) return;
  open_button->set_disabled(true);
  open_button->set_text("...");
  auto tw = engine::create_tween(this);
  engine::CanvasItem* pivot = _pivot;
  auto turn = [pivot](float a) { pivot->set_rotation(a); };
  float from = 0.0f;
  for (int i = 0; i < SWINGS; ++i) {
    // Even swings go to +0.12 and odd ones to -0.12, each starting where the last ended. Six
    // swings end at -0.12, and the settle step returns to 0, about 0.53 s in all.
    const float to = i % 2 == 0 ? TILT_RAD : -TILT_RAD;
    tw->tween_method<float>(turn, from, to, SWING_S);
    from = to;
  }
  tw->tween_method<float>(turn, from, 0.0f, SETTLE_S);
  // The tween belongs to this window: closing it during the shake ends the shake and sends nothing.
  Weak<DailyChestWindow> self(this);
  tw->tween_callback([self] {
    if (DailyChestWindow* w = self.get(); w && !w->is_closing()) engine::spawn(w, w->_claim());
  });
}

engine::Task<void> DailyChestWindow::_claim() {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<DailyChestWindow> self(this);
  RequestResult r = co_await api->post_json("/api/daily-chest/open", Json::object());
  // The window may have been freed during the await, so from here on members are reached through
  // `w`, not `this`.
  DailyChestWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (AckedRequest::reply_failed(r) || !r.json.is_object()) {
    const std::string e = engine::jstr(r.json, "error");
    w->line->set_text(e.empty() ? std::string(FAILED_TEXT) : e);
    // Enabling the button again is what allows a retry, since `_open()` returns early while it is
    // disabled.
    w->open_button->set_disabled(false);
    w->open_button->set_text("OPEN CHEST");
    co_return;
  }
  w->_show(engine::jobj(r.json, "reward"));
}

void DailyChestWindow::_show(const Json& got) {
  chest->set_text("\U0001F381");
  if (engine::jstr(got, "type") == "gold") {
    reward->set_text(fmt::format("+{} Gold \U0001FA99", engine::jint(got, "amount")));
    reward->set_color(Color::hex(GOLD_HEX));
    line->set_text("You found gold!");
  } else {
    const std::string tier = engine::jstr(got, "tier");
    bool known = false;
    // The colour is looked up just for tiers listed in `TIER_COL`; others are drawn white.
    for (const auto& [word, hex] : Items::TIER_COL) known = known || word == tier;
    reward->set_text("\u25c7 " + engine::jstr(got, "name"));
    reward->set_color(known ? Items::tier_color(tier) : Color::white());
    reward_sub->set_text(tier_label(tier) + " \u00b7 " + engine::jstr(got, "description"));
    reward_sub->set_visible(true);
    line->set_text("You found an item!");
  }
  reward->set_visible(true);
  open_button->set_text("CLAIMED!");
  open_button->set_disabled(true);
  later_button->set_text("CLOSE");
  if (UI* ui = UI::inst()) ui->toast("\u2726 Daily chest claimed!");
}

}  // namespace nadrel
