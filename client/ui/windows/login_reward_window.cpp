/*
 * Shows the row of login days with today's reward below it, and claims that reward on request.
 * `setup` draws everything from the status it is given; CLAIM runs `_claim_pressed`, which locks
 * the button and starts `_claim`. A good answer rewrites the symbol, day line and reward lines in
 * place, while a failed one unlocks the button for another try. `_claim` uses the labels and
 * buttons that `setup` stores, so `setup` must have run first.
 */
#include "client/ui/windows/login_reward_window.h"

#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Weak;

namespace {

constexpr Color CLAIMED_COL = Style::SUCCESS;
const Color TODAY_COL = Color::hex("#f0c46a");
constexpr Color LATER_COL = Style::DIM;

engine::Label* centred(engine::Control* parent, std::string text, float size, Color col, std::string name) {
  auto* l = static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
  l->set_name(std::move(name));
  l->set_align(engine::TextAlign::center);
  return l;
}

// Moves each channel 45 % of the way to white, so 0.2 becomes 0.56, and makes the colour opaque.
Color lighter(Color c) { return Color{c.r + (1 - c.r) * 0.45f, c.g + (1 - c.g) * 0.45f, c.b + (1 - c.b) * 0.45f, 1}; }

// A missing item and one that is not a string both give an empty string, which the callers read as
// "gold only".
std::string item_of(const Json& reward) {
  const Json* item = engine::jfind(reward, "item");
  return item && item->is_string() ? item->get<std::string>() : std::string();
}

}  // namespace

// A day is ticked only if the streak reaches it and it lies before `next_day`. With streak 3 and
// next_day 4, days 1 to 3 are ticked, 4 is today and 5 is later. With streak 7 and next_day 1 the
// second test fails for every day, so a new round starts without ticks. The last day carries a
// star instead of its number until it is ticked.
LoginRewardWindow::Day LoginRewardWindow::day(int i, std::int64_t streak, std::int64_t next_day) {
  if (streak >= i && i < next_day) return {DayLook::claimed, "\u2713"};
  return {i == next_day ? DayLook::today : DayLook::later, i == DAYS ? std::string("\u2605") : std::to_string(i)};
}

// Gold 50 with the item "Elixir" on day 3 reads "Day 3 reward: +50g + Elixir!" after the star;
// without an item the text ends "+50g!".
std::string LoginRewardWindow::claimed_toast(const Json& claim) {
  const Json& reward = engine::jobj(claim, "reward");
  const std::string item = item_of(reward);
  return fmt::format("\u2726 Day {} reward: +{}g{}!", engine::jint(claim, "day", 1), engine::jint(reward, "gold"),
                     item.empty() ? std::string() : " + " + item);
}

LoginRewardWindow::LoginRewardWindow() { set_name("LoginRewardWindow"); }
LoginRewardWindow::~LoginRewardWindow() = default;

LoginRewardWindow* LoginRewardWindow::setup(const Json& status) {
  // A status that is not an object counts as an empty one: streak 0 and next_day 1, so day 1 is
  // marked as today.
  const Json& d = status.is_object() ? status : Json::object();
  build("Daily Login Reward", WIDTH_PX, 0, BodyScroll::no);
  const std::int64_t streak = engine::jint(d, "streak", 0);
  const std::int64_t next_day = engine::jint(d, "next_day", 1);

  auto* row = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "days");
  row->set_separation(8);
  row->set_alignment(engine::Alignment::center);
  circles = row;
  for (int i = 1; i <= DAYS; ++i) {
    const Day day_i = day(i, streak, next_day);
    const Color col = day_i.look == DayLook::claimed ? CLAIMED_COL : day_i.look == DayLook::today ? TODAY_COL : LATER_COL;
    auto* col_box = row->make_child<engine::BoxContainer>(engine::Orientation::vertical, "day");
    col_box->set_separation(3);
    auto* circle = col_box->make_child<engine::PanelContainer>("circle");
    circle->set_custom_minimum_size({CIRCLE_PX, CIRCLE_PX});
    circle->set_frame_override("panel", Style::box(Color{col.r, col.g, col.b, 0.18f}, col, CIRCLE_PX / 2,
                                                   day_i.look == DayLook::today ? 2.0f : 1.0f, 0));
    auto* mark = static_cast<engine::Label*>(circle->add_child(Style::label(day_i.mark, 15, lighter(col))));
    mark->set_name("mark");
    mark->set_align(engine::TextAlign::center, engine::VAlign::center);
    centred(col_box, "D" + std::to_string(i), 10, Style::DIM, "day_label");
  }

  const Json& reward = engine::jobj(d, "reward");
  symbol = centred(body, item_of(reward).empty() ? "\U0001FA99" : "\U0001F381", 48, Style::TEXT_BRIGHT, "symbol");
  day_line = centred(body, fmt::format("Day {} Reward", next_day), 16, Style::ACCENT_LIGHT, "day_line");
  // The lines get a box of their own so that `_claim` can replace them without disturbing the
  // widgets around them.
  _lines = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "reward_lines");
  _reward_lines(reward);

  // The button callbacks hold a weak reference, so a press that arrives after the window is gone
  // does nothing.
  Weak<LoginRewardWindow> self(this);
  later_button = add_foot_button("LATER", [self] {
    if (LoginRewardWindow* w = self.get()) w->close();
  });
  claim_button = add_foot_button("CLAIM", [self] {
    if (LoginRewardWindow* w = self.get()) w->_claim_pressed();
  }, ButtonLook::primary);
  claim_button->set_name("claim");
  return this;
}

void LoginRewardWindow::_reward_lines(const Json& reward) {
  // Runs once for the offer and again for the claimed reward; without clearing, the second set
  // would be added below the first.
  _lines->clear_children();
  centred(_lines, fmt::format("+{} Gold", engine::jint(reward, "gold")), 15, Color::hex("#f0c46a"), "gold_line");
  if (const std::string item = item_of(reward); !item.empty()) centred(_lines, "+ " + item, 15, Style::SUCCESS, "item_line");
}

void LoginRewardWindow::_claim_pressed() {
  // The disabled state doubles as the lock: it is set before the request starts, so a second press
  // cannot send a second claim.
  if (!claim_button || claim_button->is_disabled() || is_closing()) return;
  claim_button->set_disabled(true);
  claim_button->set_text("...");
  engine::spawn(this, _claim());
}

engine::Task<void> LoginRewardWindow::_claim() {
  Api* api = Api::inst();
  if (!api) co_return;
  // The window can close or be freed during the await, so everything after it goes through `w`,
  // and a late answer changes nothing.
  Weak<LoginRewardWindow> self(this);
  RequestResult r = co_await api->post_json("/api/login-reward/claim", Json::object());
  LoginRewardWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (AckedRequest::reply_failed(r) || !r.json.is_object()) {
    // Only the button is put back; the offer on screen was not touched and still stands.
    w->claim_button->set_disabled(false);
    w->claim_button->set_text("CLAIM");
    co_return;
  }
  const std::int64_t day_n = engine::jint(r.json, "day", 1);
  w->symbol->set_text("\u2728");
  // Drawn from the answer and not from the status given to `setup`, so the lines show what the
  // claim returned.
  w->_reward_lines(engine::jobj(r.json, "reward"));
  w->day_line->set_text(day_n == DAYS ? std::string("\u2605 Week Complete! \u2605") : fmt::format("Day {} Claimed!", day_n));
  // The button stays disabled after a success, so this window cannot claim twice.
  w->claim_button->set_text("CLAIMED!");
  w->later_button->set_text("CLOSE");
  if (UI* ui = UI::inst()) ui->toast(claimed_toast(r.json));
}

}  // namespace nadrel
