#include "client/ui/windows/admin_window.h"

#include "client/net/api.h"
#include "client/ui/dialogs.h"
#include "client/ui/style.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <SDL_keycode.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;

// ---- the number field ----

AdminNumberField::AdminNumberField(double value, double lowest, double highest, double step, std::string name)
    : engine::TextField(std::move(name)),
      _lo(std::min(lowest, highest)),
      _hi(std::max(lowest, highest)),
      _step(step > 0 ? step : 1),
      _value(snap(value, _lo, _hi, _step)) {
  set_text(format(_value));
}

std::int64_t AdminNumberField::int_value() const { return std::int64_t(std::llround(_value)); }

double AdminNumberField::snap(double v, double lo, double hi, double step) {
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (step > 0) {
    const double n = std::round((v - lo) / step);
    v = lo + n * step;
    // Keep to the step's decimals, so 0.1 steps give 0.3 rather than 0.30000000000000004.
    v = std::round(v * 1e9) / 1e9;
    if (v > hi) v -= step;
    v = std::clamp(v, lo, hi);
  }
  return v;
}

std::string AdminNumberField::format(double v) {
  if (v == 0) return "0";
  std::string s = fmt::format("{:.9f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

void AdminNumberField::_take(double v) {
  v = snap(v, _lo, _hi, _step);
  if (v == _value) return;
  _value = v;
  value_changed.emit(_value);
}

void AdminNumberField::set_value(double v) {
  _take(v);
  set_text(format(_value));
}

void AdminNumberField::_commit() { set_text(format(_value)); }

bool AdminNumberField::_accepts(const std::string& typed) const {
  const bool fractions = _step != std::floor(_step) || _lo != std::floor(_lo);
  for (char c : typed) {
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && _lo < 0 && caret() == 0 && text().find('-') == std::string::npos) continue;
    if (c == '.' && fractions && text().find('.') == std::string::npos) continue;
    return false;
  }
  return true;
}

void AdminNumberField::_edited() {
  _touched = true;
  const std::string& t = text();
  if (t.empty() || t == "-" || t == "." || t == "-.") return;
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range)
    v = t[0] == '-' ? _lo : _hi;
  else if (ec != std::errc() || ptr != t.data() + t.size())
    return;
  _take(v);
}

void AdminNumberField::_gui_input(const engine::InputEvent& e) {
  using engine::InputEventType;
  if (e.type == InputEventType::key && e.pressed && (e.logical == SDLK_UP || e.logical == SDLK_DOWN)) {
    accept_event();
    _touched = true;
    set_value(_value + (e.logical == SDLK_UP ? _step : -_step));
    return;
  }
  if (e.type == InputEventType::mouse_wheel && e.wheel_y != 0 && has_focus()) {
    accept_event();
    _touched = true;
    set_value(_value + (e.wheel_y > 0 ? _step : -_step));
    return;
  }
  if (e.type == InputEventType::key && e.pressed && (e.logical == SDLK_RETURN || e.logical == SDLK_KP_ENTER))
    _commit();
  engine::TextField::_gui_input(e);
}

void AdminNumberField::_ui_event(engine::UiEvent what) {
  if (what == engine::UiEvent::focus_exited) _commit();
  engine::TextField::_ui_event(what);
}

// ---- the window ----

AdminWindow::AdminWindow() = default;
AdminWindow::~AdminWindow() = default;

AdminWindow* AdminWindow::setup() {
  build("Admin Panel", WIDTH_PX, HEIGHT_PX, BodyScroll::yes);
  std::vector<std::string> names(TABS.begin(), TABS.end());
  set_tabs(std::move(names), [this](int i) { _show(i); }, TOOLS);
  return this;
}

void AdminWindow::_show(int index) {
  ++_gen;
  engine::Task<void> (AdminWindow::*builder)() = nullptr;
  switch (index) {
    case TOOLS: builder = &AdminWindow::_tab_tools; break;
    case BUGS: builder = &AdminWindow::_tab_bugs; break;
    case FEATURES: builder = &AdminWindow::_tab_features; break;
    case PLAYERS: builder = &AdminWindow::_tab_players; break;
    case BANS: builder = &AdminWindow::_tab_bans; break;
    case GIFTS: builder = &AdminWindow::_tab_gifts; break;
    case CHEST: builder = &AdminWindow::_tab_chest; break;
    case SCHEDULE: builder = &AdminWindow::_tab_schedule; break;
    case CHANGES: builder = &AdminWindow::_tab_changes; break;
    case ITEMS: builder = &AdminWindow::_tab_items; break;
    case SHOP: builder = &AdminWindow::_tab_shop; break;
    case MAIL: builder = &AdminWindow::_tab_mail; break;
    default: return;
  }
  if (engine::SceneTree::current()) engine::spawn(this, (this->*builder)());
}

void AdminWindow::_not_built() {
  clear_body();
  put(body, _txt(std::string("Not built yet."), Style::DIM))->set_name("not_built");
}

// ---- requests ----

engine::Task<std::optional<Json>> AdminWindow::_fetch(std::string path) {
  Api* api = Api::inst();
  const std::uint64_t gen = _gen;
  if (!api) co_return std::nullopt;
  RequestResult r = co_await api->get_json(std::move(path));
  if (!_live(gen)) co_return std::nullopt;
  if (!r.json.is_object()) {
    clear_body();
    const std::string why = !r.error.empty() ? r.error : std::to_string(r.code);
    put(body, _txt(fmt::format("Failed to load ({}).", why), Style::DANGER, 13, WIDTH_PX - 80))->set_name("load_failed");
    co_return std::nullopt;
  }
  co_return std::move(r.json);
}

engine::Task<Json> AdminWindow::_send(std::string method, std::string path, Json body_json) {
  Api* api = Api::inst();
  if (!api) co_return Json{{"error", "Request failed (0)."}};
  if (method == "DELETE") body_json = nullptr;
  RequestResult r = co_await api->request(std::move(method), std::move(path), std::move(body_json));
  if (!r.json.is_object()) co_return Json{{"error", fmt::format("Request failed ({}).", r.code)}};
  co_return std::move(r.json);
}

engine::Task<Json> AdminWindow::_post(std::string path, Json body_json) {
  if (body_json.is_null()) body_json = Json::object();
  Json reply = co_await _send("POST", std::move(path), std::move(body_json));
  co_return reply;
}

std::string AdminWindow::_seg(std::string_view text) { return engine::percent_encode_segment(text); }

// ---- replies ----

bool AdminWindow::_is_success(const Json& reply) {
  if (!reply.is_object()) return false;
  if (engine::jfind(reply, "error")) return false;
  if (const Json* s = engine::jfind(reply, "success")) return s->is_boolean() && s->get<bool>();
  const Json* ok = engine::jfind(reply, "ok");
  return ok && ok->is_boolean() && ok->get<bool>();
}

std::string AdminWindow::_error_of(const Json& reply) {
  const Json* e = reply.is_object() ? engine::jfind(reply, "error") : nullptr;
  if (!e || e->is_null()) return "";
  return e->is_string() ? e->get<std::string>() : e->dump();
}

bool AdminWindow::_say(engine::Label* line, const Json& reply, const std::string& success_text) {
  const bool ok = _is_success(reply);
  if (line) {
    if (ok) {
      line->set_text(success_text);
      line->set_color(Style::SUCCESS);
    } else {
      const Json* e = reply.is_object() ? engine::jfind(reply, "error") : nullptr;
      line->set_text(e ? _error_of(reply) : std::string(FAILED_TEXT));
      line->set_color(Style::DANGER);
    }
  }
  return ok;
}

void AdminWindow::_tell(engine::Label* line, const std::string& text) {
  if (line) line->set_text(text);
}

// ---- builders ----

void AdminWindow::_loading() {
  clear_body();
  put(body, _txt(std::string(LOADING_TEXT), Style::ACCENT))->set_name("loading");
}

engine::BoxContainer* AdminWindow::_card(const std::string& title) {
  auto* panel = body->make_child<engine::PanelContainer>("card");
  panel->set_frame_override("panel", Style::box(Color{1, 1, 1, 0.03f}, Color{Style::ACCENT.r, Style::ACCENT.g, Style::ACCENT.b, 0.25f}, 8, 1, 12));
  panel->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "column");
  col->set_separation(8);
  if (!title.empty()) col->add_child(section(title));
  return col;
}

engine::BoxContainer* AdminWindow::_row(engine::Control* parent) {
  auto* row = parent->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "row");
  row->set_separation(8);
  return row;
}

engine::Label* AdminWindow::_feedback(engine::Control* parent) {
  auto* l = parent->make_child<engine::Label>("", "feedback");
  l->set_font_size(12);
  l->set_color(Style::DIM);
  l->set_wrap(engine::TextWrap::word);
  l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return l;
}

std::unique_ptr<engine::TextField> AdminWindow::_edit(const std::string& placeholder, const std::string& text, float width) {
  auto f = std::make_unique<engine::TextField>("edit");
  f->set_placeholder(placeholder);
  f->set_text(text);
  if (width > 0)
    f->set_custom_minimum_size({width, 0});
  else
    f->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return f;
}

std::unique_ptr<AdminNumberField> AdminWindow::_num(double value, double lowest, double highest, double step, float width) {
  auto f = std::make_unique<AdminNumberField>(value, lowest, highest, step, "num");
  f->set_custom_minimum_size({width, 0});
  return f;
}

std::unique_ptr<engine::DropDown> AdminWindow::_select(const std::vector<Choice>& entries, const std::string& current, float width) {
  auto d = std::make_unique<engine::DropDown>("select");
  for (const Choice& c : entries) d->add_item(c.label, c.key);
  if (!d->select_key(current) && d->item_count() > 0) d->select(0);
  if (width > 0)
    d->set_custom_minimum_size({width, 0});
  else
    d->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return d;
}

std::string AdminWindow::_val(const engine::DropDown* choice) {
  if (!choice || choice->selected() < 0) return "";
  return choice->selected_key();
}

engine::GridContainer* AdminWindow::_table(engine::Control* parent, const std::vector<std::string>& headings, Rows rows) {
  auto* grid = parent->make_child<engine::GridContainer>(int(std::max<std::size_t>(headings.size(), 1)), "table");
  grid->set_separation(14, 6);
  for (const std::string& h : headings) {
    auto* l = grid->make_child<engine::Label>(h, "heading");
    l->set_letter_case(engine::LetterCase::upper);
    l->set_font_size(11);
    l->set_color(Style::ACCENT);
  }
  for (auto& row : rows) {
    for (std::size_t i = 0; i < headings.size(); ++i) {
      if (i < row.size() && row[i].widget) {
        grid->add_child(std::move(row[i].widget));
        continue;
      }
      auto* l = grid->make_child<engine::Label>(i < row.size() ? row[i].text : std::string(), "cell");
      l->set_font_size(13);
      l->set_color(Style::TEXT);
      l->set_wrap(engine::TextWrap::word);
    }
  }
  return grid;
}

std::unique_ptr<engine::Label> AdminWindow::_txt(const std::string& value, Color color, float size, float wrap_px) {
  auto l = std::make_unique<engine::Label>(value, "txt");
  l->set_font_size(size);
  l->set_color(color);
  if (wrap_px > 0) {
    l->set_wrap(engine::TextWrap::word);
    l->set_custom_minimum_size({wrap_px, 0});
  }
  return l;
}

std::unique_ptr<engine::Label> AdminWindow::_txt(const Json& value, Color color, float size, float wrap_px) {
  std::string s;
  if (value.is_null())
    s = "—";
  else if (value.is_string())
    s = value.get<std::string>();
  else
    s = value.dump();
  return _txt(s, color, size, wrap_px);
}

std::unique_ptr<engine::Button> AdminWindow::_small(const std::string& text, std::function<void()> action, std::optional<Color> color) {
  auto b = Style::button(text, std::move(action));
  b->set_font_size_override("font_size", 12);
  if (color) {
    b->set_color_override("font_color", *color);
    b->set_color_override("font_hover_color", *color);
  }
  b->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return b;
}

void AdminWindow::_confirm(const std::string& message, std::function<void()> action, const std::string& label, Danger danger) {
  Dialogs::confirm(this, message, std::move(action), label, danger, {}, "", this);
}

// ---- Tools, Bugs, Features, Players, Bans ----

engine::Task<void> AdminWindow::_tab_tools() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_bugs() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_features() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_players() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_bans() {
  _not_built();
  co_return;
}

}  // namespace nadrel
