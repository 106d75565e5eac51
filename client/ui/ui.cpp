/*
 * Holds the layer that windows, dialogs and pop-ups share, and a second one for toasts and the
 * frame-rate counter. Windows are tracked by opening order and by key through weak pointers, and
 * Esc closes the newest one that allows it. Screen size and settings together give one scale
 * factor; when it changes, the panels handed to scale_panel() are fitted again. refit() puts that
 * work off to the end of the frame, so several causes cost one fit. Requests about other players
 * are passed on to the shell, party or world object if there is one.
 */
#include "client/ui/ui.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/ansi.h"
#include "client/ui/dialogs.h"
#include "client/ui/game_window.h"
#include "client/ui/style.h"

#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"
#include "engine/render/canvas_layer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::FrameBox;
using engine::Vec2;
using engine::Weak;

namespace {

constexpr double FACTOR_TOLERANCE = 1e-6;

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  // Blank-only text gives an empty string. Otherwise the first and last non-blank positions bound
  // the result: for "  ab " they are 2 and 3, so the length is 3 - 2 + 1 = 2.
  const auto a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// A node queued for deletion still has a valid pointer for a while, so a null check alone would go
// on treating a dismissed toast or panel as present.
bool alive(const Control* c) { return c && !c->is_queued_for_deletion(); }

// Literals stay out of the coroutine body: g++ 12 cannot copy arrays into a coroutine frame.
const std::string FRIEND_REQUEST_PATH = "/api/friends/request";
const std::string FRIEND_REQUEST_FAILED = "Couldn't send that.";
const std::string MSG_KEY = "msg";
const std::string ERROR_KEY = "error";

engine::Task<void> send_friend_request(std::string pid) {
  // The pid parameter is a copy, because the coroutine goes on after its caller has returned.
  Api* api = Api::inst();
  if (!api) co_return;
  engine::Json body = engine::Json::object();
  body["pid"] = pid;
  RequestResult r = co_await api->post_json(FRIEND_REQUEST_PATH, std::move(body));
  // Looked up after the wait and not before it, since the UI may be gone by the time the reply
  // arrives.
  UI* ui = UI::inst();
  if (!ui) co_return;
  // Anything but a JSON object has no field to read, so the fixed text is shown. Otherwise the
  // server's own words are used, with "msg" taking precedence over "error".
  if (!r.json.is_object()) {
    ui->toast(FRIEND_REQUEST_FAILED);
    co_return;
  }
  std::string text = engine::jstr(r.json, std::string_view(MSG_KEY));
  if (text.empty()) text = engine::jstr(r.json, std::string_view(ERROR_KEY));
  ui->toast(text);
}

}  // namespace

UI::UI() : engine::Node("UI") {}

UI::~UI() {
  // The comparison keeps an old instance that is destroyed late from clearing the pointer to a
  // newer one.
  if (_inst == this) _inst = nullptr;
  if (_input && _input_handler) _input->remove_handler(_input_handler);
}

UI* UI::inst() { return _inst; }

// ---------------------------------------------------------------------------------------------
// Start

void UI::_enter_tree() {
  _inst = this;
  // The layers outlive a stay outside the tree, so only the first entry builds them.
  if (!layer) _build_layers();
  _connect_settings();
  set_process(true);
  // Tooltips follow the interface factor from the first frame on.
  get_tree()->scheduler().end_of_frame(this, [this] {
    _watch_scale();
    ui_scale_changed.connect(this, [this] { Style::scale_tooltips(float(ui_factor())); });
    Style::scale_tooltips(float(ui_factor()));
  });
}

void UI::_exit_tree() {
  if (_inst == this) _inst = nullptr;
  if (_input && _input_handler) _input->remove_handler(_input_handler);
  // With both fields cleared, the destructor does not remove the handler a second time. Esc then
  // reaches the windows again only after another install().
  _input = nullptr;
  _input_handler = 0;
}

void UI::_build_layers() {
  layer = make_child<engine::CanvasLayer>(WINDOW_LAYER, "layer");
  root = layer->make_child<engine::UiRoot>("root");
  root->set_theme(Style::theme());
  // The size may still be unset here; _screen_changed() passes later ones on to both roots.
  root->set_viewport_size(_viewport);

  toast_layer = make_child<engine::CanvasLayer>(TOAST_LAYER, "toast_layer");
  toast_root = toast_layer->make_child<engine::UiRoot>("toast_root");
  toast_root->set_theme(Style::theme());
  toast_root->set_viewport_size(_viewport);
  toasts = toast_root->make_child<engine::BoxContainer>(engine::Orientation::vertical, "toasts");
  toasts->set_separation(6);
  toasts->set_mouse_filter(engine::MouseFilter::ignore);
  Style::dock(toasts, "tc", {0, 70});

  auto* box = toast_root->make_child<engine::PanelContainer>("fps");
  box->set_mouse_filter(engine::MouseFilter::ignore);
  FrameBox frame = Style::box({0.03f, 0.04f, 0.07f, 0.72f}, {1, 1, 1, 0.08f}, 4, 1, 0);
  frame.with_margins(6, 1, 6, 1);
  box->set_frame_override("panel", frame);
  box->set_position({6, 4});
  _fps_box = box;
  _fps_label = box->make_child<engine::Label>("", "fps_label");
  _fps_label->set_font(Style::mono_font());
  _fps_label->set_font_size(12);
  _fps_label->set_outline(4, {0, 0, 0, 0.9f});
  _fps_label->set_mouse_filter(engine::MouseFilter::ignore);
  _apply_fps_visibility();
}

void UI::_connect_settings() {
  Settings* s = Settings::inst();
  // Called from several places, since Settings may not exist at the first of them. The weak
  // pointer remembers which object is connected, so a repeated call adds no second handler while a
  // new Settings object does get one.
  if (!s || _settings_seen.get() == s) return;
  _settings_seen = Weak<engine::Node>(s);
  _settings_conn = s->changed.connect(this, [this](const std::string& key) { _on_setting(key); });
}

void UI::_on_setting(const std::string& key) {
  if (key == "show_fps") _apply_fps_visibility();
  if (key == "ui_scale" || key == "ui_auto") _check_scale();
  if (key == "chat_opacity") {
    // Scaled panels get the new opacity through their fit, which ends in window_opacity(). Panels
    // handed to fade_panel() are updated directly below.
    if (_scaling) _refit_all();
    if (_fading) {
      std::erase_if(_faded, [](const Weak<Control>& w) { return w.expired(); });
      for (auto& w : std::vector(_faded))
        if (Control* c = w.get()) window_opacity(c);
    }
  }
}

double UI::_setting_number(const char* key, double fallback) const {
  Settings* s = Settings::inst();
  if (!s) return fallback;
  engine::Json v = s->get_value(key);
  // A value of another JSON type counts as not set, so callers need no check of their own.
  return v.is_number() ? v.get<double>() : fallback;
}

bool UI::_setting_bool(const char* key, bool fallback) const {
  Settings* s = Settings::inst();
  if (!s) return fallback;
  engine::Json v = s->get_value(key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

void UI::_apply_fps_visibility() {
  if (!_fps_box) return;
  _fps_box->set_visible(_setting_bool("show_fps", false));
}

void UI::set_screen(Vec2 viewport, Vec2 window, engine::SafeArea safe) {
  // Window size and safe area are stored before the comparison, because the refit that follows
  // reads them in screen_margin().
  _window = window;
  _safe = safe;
  if (viewport.x == _viewport.x && viewport.y == _viewport.y) return;
  _viewport = viewport;
  _screen_changed();
}

void UI::_screen_changed() {
  // The roots get the size first, since _fit() measures against them. _check_scale() leads to a
  // refit only if the factor changed, but the room for a panel changes with every new size, so the
  // scaled panels are fitted in any case.
  if (root) root->set_viewport_size(_viewport);
  if (toast_root) toast_root->set_viewport_size(_viewport);
  _check_scale();
  if (_scaling) _refit_all();
}

void UI::install(engine::Input& input) {
  // Only one handler is kept, so installing again replaces the earlier one. The Input is held as a
  // plain pointer and has to stay alive until this node leaves the tree or installs another.
  if (_input && _input_handler) _input->remove_handler(_input_handler);
  _input = &input;
  Weak<UI> self(this);
  _input_handler = input.add_unhandled_handler([self](const engine::InputEvent& e) {
    UI* ui = self.get();
    return ui ? ui->handle_unhandled(e) : engine::Consumed::no;
  });
}

engine::Consumed UI::handle_unhandled(const engine::InputEvent& e) {
  // Key repeats are refused, or holding Esc down would close one window after another.
  if (e.type != engine::InputEventType::key || !e.pressed || e.repeat || e.logical != SDLK_ESCAPE)
    return engine::Consumed::no;
  for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
    GameWindow* w = it->get();
    if (!w || w->is_closing() || !w->is_visible_in_tree() || !w->esc_closes) continue;
    // One press closes one window. Returning right away matters: close() may lead to closed(),
    // which erases from _open and so invalidates the iterator.
    w->close();
    return engine::Consumed::yes;
  }
  return engine::Consumed::no;
}

// ---------------------------------------------------------------------------------------------
// Window stack

GameWindow* UI::_open_window(std::unique_ptr<GameWindow> win, const std::string& key) {
  if (!win || !root) return nullptr;
  if (!key.empty()) {
    // A key stands for at most one window, so its old holder is closed first. Once the key points
    // to the new window, a late closed() from the old one leaves it alone, because that compares
    // pointers.
    if (GameWindow* old = get_window_by_key(key)) old->close();
    win->set_name("window:" + key);
  }
  auto* w = static_cast<GameWindow*>(root->add_child(std::move(win)));
  if (!w) return nullptr;
  if (!key.empty()) _by_key[key] = Weak<GameWindow>(w);
  _open.emplace_back(w);
  return w;
}

GameWindow* UI::get_window_by_key(const std::string& key) const {
  auto it = _by_key.find(key);
  if (it == _by_key.end()) return nullptr;
  GameWindow* w = it->second.get();
  // A window that is already closing counts as gone, so its key can be used again at once.
  return w && !w->is_closing() ? w : nullptr;
}

void UI::closed(GameWindow* win) {
  // Expired entries are swept in the same pass, so a window deleted without being reported here
  // does not stay in the lists for good.
  std::erase_if(_open, [win](const Weak<GameWindow>& w) { return w.expired() || w.get() == win; });
  for (auto it = _by_key.begin(); it != _by_key.end();) {
    if (it->second.expired() || it->second.get() == win)
      it = _by_key.erase(it);
    else
      ++it;
  }
}

bool UI::any_open() const {
  // Only windows that ask for it through blocks_world count, and a hidden one does not, even
  // though it is still open.
  return std::any_of(_open.begin(), _open.end(), [](const Weak<GameWindow>& w) {
    GameWindow* g = w.get();
    return g && !g->is_closing() && g->is_visible_in_tree() && g->blocks_world;
  });
}

void UI::close_all() {
  // Runs over a copy, because close() may call closed(), which erases from _open during the loop.
  for (auto& w : std::vector(_open))
    if (GameWindow* g = w.get()) g->close();
}

std::vector<GameWindow*> UI::open_windows() const {
  std::vector<GameWindow*> out;
  for (auto& w : _open)
    if (GameWindow* g = w.get(); g && !g->is_closing()) out.push_back(g);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Scaling

double UI::ui_factor() const {
  // The user's percentage times the automatic part, which follows the tighter screen side. A ratio
  // of 1.37 gives floor(27.4 + 0.5) = 27 twentieths, so 1.35; with ui_scale at 120 the result is
  // 1.62. The automatic part does not go below 1: on a small screen it is _fit() that shrinks a
  // panel.
  double k = _setting_number("ui_scale", 100) / 100.0;
  if (_setting_bool("ui_auto", true) && is_inside_tree()) {
    const double ref = Settings::is_mobile() ? REFERENCE_HEIGHT_MOBILE_PX : REFERENCE_HEIGHT_PX;
    double a = std::min(double(_viewport.x) / REFERENCE_WIDTH_PX, double(_viewport.y) / ref);
    // Nearest 0.05, halves up; the small nudge keeps 1.35 from reading as 1.3499999.
    a = std::floor(a * 20.0 + 0.5 + 1e-9) / 20.0;
    k *= std::clamp(a, 1.0, 3.0);
  }
  return k;
}

void UI::_watch_scale() {
  if (_watching) return;
  _watching = true;
  _connect_settings();
  // The present factor is noted without a signal, so that _check_scale() reports only changes from
  // here on.
  _factor = ui_factor();
}

void UI::_check_scale() {
  if (!_watching) return;
  const double k = ui_factor();
  // The tolerance absorbs rounding in the factor, which would otherwise refit the panels for no
  // visible change.
  if (std::abs(k - _factor) <= FACTOR_TOLERANCE) return;
  _factor = k;
  ui_scale_changed.emit();
}

float UI::screen_margin() const {
  if (!Settings::is_mobile()) return 16.0f;
  float m = 24.0f;
  const float safe_w = _window.x - float(_safe.left + _safe.right);
  if (_window.x > 0 && _window.y > 0 && safe_w > 0) {
    // The insets are in window pixels and are converted to viewport units here. The division is
    // guarded by the size check above.
    const float kx = _viewport.x / _window.x, ky = _viewport.y / _window.y;
    const float cut = std::max(
        {float(_safe.left) * kx, float(_safe.right) * kx, float(_safe.top) * ky, float(_safe.bottom) * ky});
    // _fit() takes the margin off the whole view, so a centred panel gets half of it on each side.
    // Hence the doubling: an inset of 88 pixels at a ratio of 0.5 is 44 units, the margin becomes
    // 96, and 48 remain on each side.
    m = std::max(24.0f, 2.0f * cut + 8.0f);
  }
  return m;
}

void UI::scale_panel(Control* panel) {
  if (!panel) return;
  // The first panel switches the watching on. Later ones only join the list, so ui_scale_changed
  // has a single refit handler however many panels there are.
  if (!_scaling) {
    _scaling = true;
    _watch_scale();
    ui_scale_changed.connect(this, [this] { _refit_all(); });
  }
  _scaled.emplace_back(panel);
  _marks.try_emplace(panel->object_id());
  // A panel whose content grows or shrinks needs a new factor and pivot, so each of its size
  // changes asks for a fit.
  panel->resized.connect(this, [this, w = Weak<Control>(panel)] {
    if (Control* p = w.get()) refit(p);
  });
  refit(panel);
}

void UI::mark_scroll(Control* panel, engine::ScrollContainer* scroll, float want_h) {
  if (!panel) return;
  // Names the part of the panel that _fit() may shorten when height runs out. A want_h of zero or
  // less means the content's own height. No fit is started here, so the mark takes effect at the
  // next one.
  PanelMarks& m = _marks[panel->object_id()];
  m.scroll = Weak<Control>(static_cast<Control*>(scroll));
  m.want_h = want_h;
}

void UI::refit(Control* panel) {
  if (!alive(panel)) return;
  PanelMarks& m = _marks[panel->object_id()];
  // Any number of requests in a frame lead to one fit. Without a tree there is no scheduler, so
  // the fit is tried at once.
  if (m.fit_pending) return;
  engine::SceneTree* tree = get_tree();
  if (!tree) {
    _fit(panel);
    return;
  }
  m.fit_pending = true;
  tree->scheduler().end_of_frame(this, [this, w = Weak<Control>(panel)] {
    Control* p = w.get();
    if (!p) return;
    // Cleared before _fit(), which may itself ask for another round after changing the scroll
    // height; with the flag still set, that request would be lost.
    _marks[p->object_id()].fit_pending = false;
    _fit(p);
  });
}

void UI::_refit_all() {
  std::erase_if(_scaled, [](const Weak<Control>& w) { return w.expired(); });
  // Marks are stored by object id and hold no pointer to the panel, so an id that no longer
  // resolves shows that its panel is gone.
  std::erase_if(_marks, [](const auto& e) { return engine::Object::from_id(e.first) == nullptr; });
  for (auto& w : std::vector(_scaled))
    if (Control* p = w.get()) _fit(p);
}

void UI::_watch_root(engine::UiRoot* proot) {
  if (!proot) return;
  std::erase_if(_watched_roots, [](const Weak<engine::UiRoot>& w) { return w.expired(); });
  // A root is connected once, however many panels it carries.
  for (const auto& w : _watched_roots)
    if (w.get() == proot) return;
  _watched_roots.emplace_back(proot);
  // A root that gets its size (or a new one) after its panels were fitted fits them again, before
  // the frame is drawn: the page root of a new screen has no size until the loop gives it the screen.
  proot->resized.connect(this, [this, r = Weak<engine::UiRoot>(proot)] {
    engine::UiRoot* root_now = r.get();
    if (!root_now) return;
    std::erase_if(_scaled, [](const Weak<Control>& w) { return w.expired(); });
    for (auto& w : std::vector(_scaled))
      if (Control* p = w.get(); p && p->get_ui_root() == root_now) refit(p);
  });
}

void UI::_fit(Control* panel) {
  if (!alive(panel) || !panel->is_inside_tree()) return;
  // Inside a centring container it is the container that gets placed and scaled, because it
  // decides where the panel lies. A free panel is scaled itself and keeps its position.
  auto* center = dynamic_cast<engine::CenterContainer*>(panel->get_parent());
  Control* target = center ? static_cast<Control*>(center) : panel;
  engine::UiRoot* proot = panel->get_ui_root();
  _watch_root(proot);
  const Vec2 view = proot ? proot->get_size() : _viewport;
  // A root without a size yet: nothing to fit into. Its resize fits the panel again.
  if (view.x <= 0 || view.y <= 0) return;
  const float m = screen_margin();
  const Vec2 room{view.x - m, view.y - m};

  double k = ui_factor();
  // The first limit is the width: a panel 1000 wide in 800 units of room may be drawn at 0.8 at
  // most.
  if (panel->get_size().x > 0) k = std::min(k, double(room.x / panel->get_size().x));

  PanelMarks& marks = _marks[panel->object_id()];
  auto* sc = dynamic_cast<engine::ScrollContainer*>(marks.scroll.get());
  if (sc && sc->content()) {
    const float content = sc->content()->get_minimum_size().y;
    const float natural = marks.want_h > 0 ? marks.want_h : content;
    // Chrome is all of the panel's height outside the scroll area. With 700 units of room, a
    // factor of 1 and 120 of chrome, a list of 900 is cut to 580 and scrolls.
    const float chrome = std::max(0.0f, panel->get_minimum_size().y - sc->get_minimum_size().y);
    // Below 0.75 the list gains no more height. At a factor of 0.5 the room would come to 1400
    // units; this floor keeps it at 933, less the chrome.
    const double fk = std::max(k, 0.75);
    // The minimum of 80 also keeps the clamp below valid, as std::clamp needs its lower bound not
    // to exceed the upper one.
    const float top = std::max(80.0f, float(room.y / fk) - chrome);
    const float h = std::clamp(natural, 80.0f, top);
    // The tolerance ends the cycle: a new height requests another fit, and that one finds the
    // height settled and changes nothing.
    if (std::abs(h - sc->get_minimum_size().y) > 1.0f) {
      sc->set_custom_minimum_size({sc->custom_minimum_size().x, h});
      refit(panel);
    }
  } else {
    sc = nullptr;
  }

  Vec2 extent = panel->get_minimum_size();
  const Vec2 now = panel->get_size();
  extent.x = std::max(extent.x, now.x);
  // With a scroll area the current height may still date from before the shortening, so only the
  // minimum height counts then.
  if (!sc) extent.y = std::max(extent.y, now.y);
  if (extent.y > 0) k = std::min(k, double(room.y / extent.y));
  // The lower limit beats the fitting: a panel that would need 0.3 is drawn at 0.4 and reaches
  // past the room.
  k = std::clamp(k, 0.4, 3.0);

  if (center) {
    // Centred on the screen, wherever the centring container's parent lies (an overlay inside
    // the page's frame too).
    const Vec2 pm = panel->get_minimum_size();
    // The container is at least as large as the panel. For a view 800 wide and a panel of 1000 it
    // starts at -100, so both share one centre, and with the pivot there the scale draws in all
    // sides evenly.
    const Vec2 full{std::max(view.x, pm.x), std::max(view.y, pm.y)};
    Vec2 at{(view.x - full.x) / 2, (view.y - full.y) / 2};
    if (Control* holder = center->get_parent_control(); holder && holder != proot) {
      const Vec2 mid = holder->to_local(view * 0.5f);
      at = mid - full * 0.5f;
    }
    center->set_rect({at, full});
    center->set_pivot_offset({full.x / 2, full.y / 2});
  } else {
    panel->set_pivot_offset({extent.x / 2, extent.y / 2});
  }
  target->set_scale({float(k), float(k)});
  window_opacity(panel);
}

void UI::window_opacity(Control* panel) {
  if (!alive(panel)) return;
  const engine::FrameBox& current = panel->theme_frame("panel");
  if (current.empty) return;
  PanelMarks& m = _marks[panel->object_id()];
  engine::FrameBox own = current;
  // The override set below is what theme_frame() returns next time, so the original alpha is
  // remembered once. Without that, a base of 0.9 at 94 percent would be 0.846 now and about 0.795
  // after the next call.
  if (!m.has_base_alpha) {
    m.has_base_alpha = true;
    m.base_alpha = current.style.bg.a;
  }
  // Held between 0.3 and 1, so a setting of 10 still leaves a visible background.
  const double a = std::clamp(_setting_number("chat_opacity", 94) / 100.0, 0.3, 1.0);
  own.style.bg.a = float(m.base_alpha * a);
  panel->set_frame_override("panel", own);
}

void UI::fade_panel(Control* panel) {
  if (!panel) return;
  // For panels that follow the opacity setting without being scaled. The settings handler reaches
  // them through _faded once _fading is on.
  if (!_fading) {
    _fading = true;
    _connect_settings();
  }
  _faded.emplace_back(panel);
  window_opacity(panel);
}

// ---------------------------------------------------------------------------------------------
// Toasts

void UI::toast(const std::string& text, Sticky sticky, std::optional<Color> col, Markup markup) {
  if (!toasts) return;
  // Dismissed toasts are dropped before the search for duplicates, so a text can be shown again as
  // soon as its earlier toast is on its way out. While that one is still up, a repeat is ignored.
  std::erase_if(_toasts, [](const ToastEntry& t) { return !alive(t.panel.get()); });
  for (const ToastEntry& t : _toasts)
    if (t.text == text) return;

  auto* panel = toasts->make_child<engine::PanelContainer>("toast");
  panel->set_frame_override("panel", Style::box({0.05f, 0.07f, 0.12f, 0.95f}, Style::BORDER_GOLD, 8, 1, 10));
  panel->set_mouse_filter(sticky == Sticky::yes ? engine::MouseFilter::stop : engine::MouseFilter::ignore);
  panel->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* row = panel->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(10);
  row->set_mouse_filter(engine::MouseFilter::ignore);
  auto* label = row->make_child<engine::RichTextLabel>("text");
  label->set_fit_content(engine::FitContent::yes);
  label->set_wrap(engine::TextWrap::word);
  label->set_mouse_filter(engine::MouseFilter::ignore);
  // Characters are counted and not bytes, so accented text does not get too wide a box. Twenty
  // characters give 40 + 150 = 190 units; from 70 on the width stays at 560 and the text wraps.
  const float chars = float(engine::utf8_length(text));
  label->set_custom_minimum_size({std::min(560.0f, 40.0f + 7.5f * chars), 0});
  label->set_default_color(col.value_or(Style::ACCENT_PALE));
  label->set_text(markup == Markup::label ? text : Ansi::to_bbcode(text));
  if (sticky == Sticky::yes) {
    auto* x = row->make_child<engine::Button>("\u2715", "dismiss");
    x->set_flat(true);
    x->set_focus_mode(engine::FocusMode::none);
    x->pressed.connect(panel, [w = Weak<Control>(panel)] {
      if (Control* p = w.get()) {
        // Hidden at once and deleted later, since this runs inside a signal of the panel's own
        // child.
        p->hide();
        p->queue_free();
      }
    });
  }
  _toasts.push_back({Weak<Control>(panel), text});

  panel->set_modulate(Color{1, 1, 1, 0});
  auto tw = engine::create_tween(panel);
  // These steps hold the panel as a raw pointer, so the tween must not outlive the panel it is
  // created on.
  auto set_alpha = [panel](float a) { panel->set_modulate(Color{1, 1, 1, a}); };
  tw->tween_method<float>(set_alpha, 0.0f, 1.0f, TOAST_FADE_IN_S);
  tw->tween_interval(sticky == Sticky::yes ? TOAST_STAY_STICKY_S : TOAST_STAY_S);
  tw->tween_method<float>(set_alpha, 1.0f, 0.0f, TOAST_FADE_OUT_S);
  tw->tween_callback([panel] {
    panel->hide();
    panel->queue_free();
  });
}

std::vector<Control*> UI::toast_panels() const {
  std::vector<Control*> out;
  for (const ToastEntry& t : _toasts)
    if (Control* p = t.panel.get(); alive(p)) out.push_back(p);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Dialogs

Control* UI::confirm(const std::string& message, std::function<void()> on_ok, const std::string& ok_label,
                     Danger danger, std::function<void()> on_cancel, const std::string& title,
                     const engine::Node* owner) {
  return Dialogs::confirm(root, message, std::move(on_ok), ok_label, danger, std::move(on_cancel), title,
                          owner);
}

GameWindow* UI::prompt(const std::string& title, const std::string& message,
                       std::function<void(const std::string&)> on_ok, const std::string& placeholder,
                       engine::Secret secret, int max_len, const std::string& initial,
                       const engine::Node* owner, Trim trim_answer) {
  auto win = std::make_unique<GameWindow>(title, 420.0f);
  GameWindow* w = win.get();
  auto msg = Style::label(message, 14, Style::TEXT);
  msg->set_wrap(engine::TextWrap::word);
  w->body->add_child(std::move(msg));
  auto* field = w->body->make_child<engine::TextField>("field");
  field->set_placeholder(placeholder);
  field->set_secret(secret);
  field->set_max_length(max_len);
  field->set_text(initial);

  Weak<GameWindow> self(w);
  Weak<engine::Node> who(const_cast<engine::Node*>(owner));
  // An empty weak pointer can mean that no owner was given or that the owner is gone. This flag
  // tells the two apart when the answer arrives.
  const bool had_owner = owner != nullptr;
  auto accept = [self, who, had_owner, on_ok, trim_answer, f = Weak<engine::TextField>(field)] {
    GameWindow* g = self.get();
    // Enter and the OK button share this function. After the first answer the window is closing,
    // so a second one is dropped and on_ok runs at most once.
    if (!g || g->is_closing()) return;
    std::string text = f.get() ? f.get()->text() : std::string();
    if (trim_answer == Trim::yes) text = trim(text);
    // The text was read before closing, as the field goes with the window. The callback comes
    // after it, so on_ok can open a window of its own.
    g->close();
    if (on_ok && Dialogs::owner_usable(who, had_owner)) on_ok(text);
  };
  field->text_submitted.connect(w, [accept](const std::string&) { accept(); });
  w->add_foot_button("Cancel", [self] {
    if (GameWindow* g = self.get()) g->close();
  });
  w->add_foot_button("OK", accept, ButtonLook::primary);
  if (owner) {
    // The prompt answers for its owner: it goes when the owner goes.
    auto drop = [self] {
      if (GameWindow* g = self.get()) g->close();
    };
    auto* o = const_cast<engine::Node*>(owner);
    // A window owner reports its closing by a signal of its own, while tree_exiting covers owners
    // of every kind. `drop` holds the prompt weakly, so it does nothing once the prompt is gone.
    if (auto* ow = dynamic_cast<GameWindow*>(o)) ow->window_closed.connect(w, drop);
    o->tree_exiting.connect(w, drop);
  }
  open(std::move(win));
  field->grab_focus_deferred();
  return w;
}

Control* UI::popup(std::unique_ptr<Control> p, Vec2 at, const engine::Node* owner) {
  // Only one pop-up is kept at a time, and the previous one closes even when the new control is
  // null.
  close_popup();
  if (!p || !root) return nullptr;
  Control* shown = root->show_popup(std::move(p), at, POPUP_MARGIN_PX);
  _popup = Weak<Control>(shown);
  if (shown && owner) {
    auto drop = [this, w = Weak<Control>(shown)] {
      // Closes this very control and not whatever _popup holds by then, so an owner that leaves
      // late does not take down a newer pop-up.
      if (Control* c = w.get(); c && root) root->close_popup(c);
    };
    auto* o = const_cast<engine::Node*>(owner);
    if (auto* ow = dynamic_cast<GameWindow*>(o)) ow->window_closed.connect(shown, drop);
    o->tree_exiting.connect(shown, drop);
  }
  return shown;
}

void UI::close_popup() {
  Control* p = _popup.get();
  // Cleared before the root closes the control, so a pop-up opened in response to the closing
  // keeps its entry.
  _popup.reset();
  if (p && root) root->close_popup(p);
}

Control* UI::current_popup() const {
  Control* p = _popup.get();
  // The root can close a pop-up without going through close_popup(), which leaves _popup set for a
  // while. The two extra checks keep such a leftover from being reported as open.
  return p && p->visible() && !p->is_queued_for_deletion() ? p : nullptr;
}

Control* UI::popup_menu(std::vector<PopupItem> items, Vec2 at, const std::string& header,
                        const engine::Node* owner) {
  auto panel = std::make_unique<engine::PanelContainer>("popup_menu");
  panel->set_theme(Style::theme());
  panel->set_frame_override("panel", Style::box(rgb(0x0e1321), Style::BORDER_GOLD, 8, 1, 6));
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(1);
  if (!header.empty()) {
    auto* h = col->make_child<engine::Label>(header, "header");
    h->set_font(Style::display(13, 700));
    h->set_font_size(13);
    h->set_color(Style::ACCENT_WARM);
    col->make_child<engine::Separator>(engine::Orientation::horizontal);
  }
  Weak<engine::Node> who(const_cast<engine::Node*>(owner));
  const bool had_owner = owner != nullptr;
  for (PopupItem& item : items) {
    auto* b = col->make_child<engine::Button>(item.label);
    b->set_flat(true);
    b->set_text_align(engine::TextAlign::left);
    b->set_focus_mode(engine::FocusMode::none);
    b->set_custom_minimum_size({190, 30});
    b->set_font_size(13);
    if (item.color) {
      // The colour is set for each of these states, or the entry would fall back to the theme's
      // colour under the mouse.
      for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
        b->set_color_override(c, *item.color);
    }
    // Closed first, so that the callback may open a pop-up of its own.
    b->pressed.connect(b, [this, cb = std::move(item.callback), who, had_owner] {
      close_popup();
      if (cb && Dialogs::owner_usable(who, had_owner)) cb();
    });
  }
  return popup(std::move(panel), at, owner);
}

void UI::player_menu(const std::string& pid, const std::string& name, Vec2 at, InWorld in_world) {
  Game* game = Game::inst();
  // No menu for an empty id or for the player's own one; with no Game object the second test
  // cannot be made and is skipped.
  if (pid.empty() || (game && pid == game->pid)) return;
  std::vector<PopupItem> items;
  auto* w = dynamic_cast<World*>(world.get());
  if (in_world == InWorld::yes && w && w->active()) {
    items.push_back({"\u2694  Challenge to a duel", [pid] {
                       if (Game* g = Game::inst()) g->emit("duel_challenge", engine::Json{{"target", pid}});
                     }});
  }
  if (auto* p = dynamic_cast<Party*>(party.get()); p && p->can_invite(pid)) {
    // What is offered is decided now, but the object is looked up again on the press, because the
    // party may have gone while the menu was open.
    items.push_back({"\u2694  Invite to Party", [this, pid] {
                       if (auto* pp = dynamic_cast<Party*>(party.get())) pp->invite(pid);
                     }});
  }
  auto* shell = dynamic_cast<Shell*>(main.get());
  if (shell && shell->guild_can_invite())
    items.push_back({"\U0001F6E1  Invite to Guild", [this, pid] { guild_invite(pid); }});
  items.push_back({"\U0001F91D  Add Friend", [this, pid] { engine::spawn(this, send_friend_request(pid)); }});
  items.push_back({"\U0001F4AC  Whisper", [this, pid, name] { whisper(pid, name); }});
  // Only the wording depends on the state at opening. The entry itself toggles, so it acts on the
  // state the shell has when it is pressed.
  const bool blocked = shell && shell->whisper_blocked(pid);
  items.push_back(
      {blocked ? "\U0001F513  Unblock Whispers" : "\U0001F6AB  Block Whispers", [this, pid, name] {
         if (auto* s = dynamic_cast<Shell*>(main.get())) s->toggle_whisper_block(pid, name);
       }});
  popup_menu(std::move(items), at, name);
}

// ---------------------------------------------------------------------------------------------
// Passing on

void UI::action(const std::string& id) {
  // `main` is looked up and cast on each call. The request is dropped quietly when no Shell is
  // there; the calls below treat their targets the same way.
  if (auto* s = dynamic_cast<Shell*>(main.get())) s->do_action(id);
}

void UI::whisper(const std::string& pid, const std::string& name) {
  if (auto* s = dynamic_cast<Shell*>(main.get())) s->open_whisper(pid, name);
}

void UI::guild_invite(const std::string& pid) {
  if (auto* s = dynamic_cast<Shell*>(main.get())) s->guild_invite(pid);
}

void UI::chat_bubble(const std::string& pid, const std::string& text) {
  if (auto* w = dynamic_cast<World*>(world.get())) w->chat_bubble(pid, text);
}

// ---------------------------------------------------------------------------------------------
// Frame-rate counter

void UI::_process(double delta_s) {
  // While the box is hidden nothing is counted, so the time spent hidden does not distort the next
  // figure.
  if (!_fps_box || !_fps_box->visible()) return;
  ++_fps_frames;
  _fps_elapsed_s += delta_s;
  _fps_countdown_s -= delta_s;
  if (_fps_countdown_s > 0) return;
  _fps_countdown_s = FPS_REFRESH_S;
  // An average over the whole interval and not the speed of the last frame: 31 frames in 0.52 s
  // are 59.6, shown as 60. The test guards against dividing by zero when no time has passed.
  const int fps = _fps_elapsed_s > 0 ? int(std::lround(_fps_frames / _fps_elapsed_s)) : 0;
  _fps_frames = 0;
  _fps_elapsed_s = 0;
  _fps_label->set_text(fmt::format("{} FPS", fps));
  _fps_label->set_color(fps >= 50 ? rgb(0x8fe0a2) : fps >= 30 ? rgb(0xf0c46a) : rgb(0xff7a6a));
}

}  // namespace nadrel
