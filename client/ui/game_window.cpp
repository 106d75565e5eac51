/*
 * Assembles the shared window frame top to bottom as title strip, tab strip, body and foot, and
 * drives it until it closes. Before build() the part pointers are null, and the methods that fill
 * those parts do nothing. Choosing a tab empties the body and lets the tab callback refill it,
 * while foot and tab strips stay hidden until they have a use. Size changes in a scrolling body
 * are passed to UI, which refits the panel. Closing runs the hook, then the signal, then UI's
 * bookkeeping, and queues the window for freeing last.
 */
#include "client/ui/game_window.h"

#include "client/ui/ui.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::FrameBox;

namespace {

const Color LINE = rgb(0x222a3d);

// A strip with no fill and a 1 px line under it.
FrameBox underlined(float left, float top, float right, float bottom) {
  FrameBox f;
  f.style.draw_center = false;
  f.style.border = LINE;
  // Widths run left, top, right, bottom, so just the lower edge is drawn.
  f.style.border_width = {0, 0, 0, 1};
  f.with_margins(left, top, right, bottom);
  return f;
}

}  // namespace

GameWindow::GameWindow(std::string title, float width, float height, BodyScroll scroll)
    : engine::Control("window") {
  // A width of 0 leaves the window unbuilt, and the title, height and scroll mode given here are
  // then dropped; build() takes its own.
  if (width > 0) build(std::move(title), width, height, scroll);
}

GameWindow::~GameWindow() { retire_id(); }

void GameWindow::build(std::string title, float width, float height, BodyScroll scroll_mode) {
  // The panel pointer doubles as the built mark: a second call returns here and keeps the first
  // title, size and scroll mode.
  if (panel) return;
  Style::full(this);
  set_mouse_filter(engine::MouseFilter::stop);
  set_theme(Style::theme());

  auto* dim = make_child<engine::ColorRect>(Color{0.01f, 0.015f, 0.03f, 0.62f}, "dim");
  dim->set_mouse_filter(engine::MouseFilter::ignore);
  Style::full(dim);
  auto* center = make_child<engine::CenterContainer>("center");
  // The centring layer covers the whole window, so it must let the mouse through; the window
  // itself stops it.
  center->set_mouse_filter(engine::MouseFilter::ignore);
  Style::full(center);

  panel = center->make_child<engine::PanelContainer>("panel");
  panel->set_custom_minimum_size({width, height});
  FrameBox frame = Style::box(rgb(0x111727), Style::ACCENT.with_alpha(0.26f), 14, 1, 0);
  frame.style.shadow = Color{0, 0, 0, 0.55f};
  frame.style.shadow_size_px = 24;
  panel->set_frame_override("panel", frame);

  auto* column = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "column");
  column->set_separation(0);

  auto* head_strip = column->make_child<engine::PanelContainer>("head");
  head_strip->set_frame_override("panel", underlined(20, 16, 14, 14));
  head = head_strip;
  auto* title_row = head_strip->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  title_label = static_cast<engine::Label*>(title_row->add_child(Style::modal_title(title)));
  // The title takes the spare width, which pushes the close button to the right edge.
  title_label->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  close_button = title_row->make_child<engine::Button>("\u2715", "close");
  close_button->set_flat(true);
  close_button->set_focus_mode(engine::FocusMode::none);
  close_button->set_font_size(18);
  close_button->set_color_override("font_color", Style::DIM);
  close_button->set_color_override("font_hover_color", Style::ACCENT_LIGHT);
  close_button->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  close_button->pressed.connect(this, [this] { close(); });

  auto* tabs = column->make_child<engine::PanelContainer>("tabs");
  tabs->set_frame_override("panel", underlined(14, 0, 14, 0));
  // Must be set before the tab row is hidden below, because the visibility handler dereferences
  // it.
  _tab_wrap = tabs;
  tab_row = tabs->make_child<engine::FlowContainer>("tab_row");
  tab_row->set_separation(2, 0);
  // The strip around the tabs carries the underline, so it follows the row's visibility; otherwise
  // a hidden row would leave a bare line under the title.
  tab_row->visibility_changed.connect(this, [this] { _tab_wrap->set_visible(tab_row->visible()); });
  tab_row->hide();
  tabs->hide();

  auto* area = column->make_child<engine::MarginContainer>(20.0f, 14.0f, 20.0f, 10.0f, "body_area");
  area->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  if (scroll_mode == BodyScroll::yes) {
    scroll = area->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "scroll");
    // The scroll area gets what the surroundings leave: a height of 600 gives 600 - 140 = 460, a
    // height of 100 would give -40 and is held at 0. Height 0 also gives 0, which leaves the size
    // to the content.
    const float want = height > 0 ? std::max(0.0f, height - CHROME_PX) : 0.0f;
    scroll->set_custom_minimum_size({0, want});
    body = scroll->make_child<engine::BoxContainer>(engine::Orientation::vertical, "body");
    if (UI* ui = UI::inst()) ui->mark_scroll(panel, scroll, want);
    // Content is usually added after the build, so the panel is refitted whenever the body's
    // minimum size changes.
    body->minimum_size_changed.connect(this, [this] {
      if (UI* ui = UI::inst()) ui->refit(panel);
    });
  } else {
    body = area->make_child<engine::BoxContainer>(engine::Orientation::vertical, "body");
  }
  body->set_separation(10);

  auto* foot_area = column->make_child<engine::MarginContainer>(20.0f, 0.0f, 20.0f, 16.0f, "foot_area");
  _foot_wrap = foot_area;
  foot = foot_area->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "foot");
  foot->set_alignment(engine::Alignment::end);
  foot->set_separation(10);
  foot->hide();
  foot_area->hide();

  // Runs last, when the panel already holds its strips, body and foot.
  if (UI* ui = UI::inst()) ui->scale_panel(panel);
}

void GameWindow::set_title(const std::string& t) {
  // Upper-cases the string itself, as UTF-8, so letters outside ASCII are handled as well.
  if (title_label) title_label->set_text(engine::to_upper_utf8(t));
}

// Returns null before the window is built. The foot owns the button, so the returned pointer must
// not be kept past clear_foot().
engine::Button* GameWindow::add_foot_button(std::string text, std::function<void()> cb, ButtonLook look) {
  if (!foot) return nullptr;
  auto* b =
      static_cast<engine::Button*>(foot->add_child(Style::button(std::move(text), std::move(cb), look)));
  // The wrapper holds the margins around the foot and has no visibility handler like the tab
  // strip's, so both are shown and hidden together; a wrapper left visible would keep its 16 px
  // bottom margin.
  _foot_wrap->show();
  foot->show();
  return b;
}

void GameWindow::show_foot() {
  if (!foot) return;
  _foot_wrap->show();
  foot->show();
}

void GameWindow::clear_foot() {
  if (!foot) return;
  foot->clear_children();
  foot->hide();
  _foot_wrap->hide();
}

void GameWindow::set_tabs(std::vector<std::string> names, std::function<void(int)> cb, int start) {
  if (!tab_row) return;
  _tab_names = std::move(names);
  _tab_cb = std::move(cb);
  tab_row->show();
  tab_row->clear_children();
  // These are raw pointers to the children just cleared, so the list must be emptied along with
  // the row.
  _tab_buttons.clear();
  for (std::size_t i = 0; i < _tab_names.size(); ++i) {
    auto* b = tab_row->make_child<engine::Button>(_tab_names[i]);
    b->set_toggle_mode(engine::ToggleMode::yes);
    b->set_focus_mode(engine::FocusMode::none);
    b->set_font_size(13);
    // Captured by value, so a button keeps its own position after the loop has moved on.
    const int index = int(i);
    b->pressed.connect(this, [this, index] { show_tab(index); });
    _tab_buttons.push_back(b);
  }
  // Opens the start tab at once, which calls the new callback before set_tabs returns; whatever
  // that callback uses must be ready beforehand. With an empty name list the callback still runs,
  // with the start index.
  show_tab(start);
}

void GameWindow::show_tab(int i) {
  // Stored before the callback runs, so current_tab() already gives the new index inside it.
  _tab = i;
  for (std::size_t k = 0; k < _tab_buttons.size(); ++k) {
    engine::Button* b = _tab_buttons[k];
    const bool on = int(k) == i;
    // A toggle button flips itself when pressed. Setting the state here for the whole row keeps
    // one tab lit: pressing the lit tab again leaves it lit and rebuilds its body.
    b->set_button_pressed(on);
    b->set_frame_override("normal", _tab_box(on));
    b->set_frame_override("pressed", _tab_box(true));
    b->set_frame_override("hover", _tab_box(on, true));
    b->set_color_override("font_color", on ? Style::ACCENT_WARM : Style::DIM);
    b->set_color_override("font_pressed_color", Style::ACCENT_WARM);
    b->set_color_override("font_hover_color", on ? Style::ACCENT_WARM : Style::TEXT);
  }
  // The old content goes before the callback adds the new; in the other order the fresh content
  // would be removed.
  clear_body();
  if (_tab_cb) _tab_cb(i);
}

FrameBox GameWindow::_tab_box(bool on, bool hover) {
  (void)hover;  // the hover look comes from the text colour alone
  FrameBox f;
  f.style.draw_center = false;
  // An unlit tab keeps a transparent border of the same 2 px width, so lighting it does not shift
  // the text or change its size.
  f.style.border = on ? Style::ACCENT : Color::transparent();
  f.style.border_width = {0, 0, 0, 2};
  f.with_margins(12, 12, 12, 11);
  return f;
}

void GameWindow::clear_body() {
  if (body) body->clear_children();
}

void GameWindow::close() {
  if (_closing) return;
  // Set before the hook runs, so a hook that calls close() again returns at the check above, and
  // dialogs opened for this window stop calling back.
  _closing = true;
  // The window is done whatever the hook does: it may throw or reach for other windows.
  engine::Weak<GameWindow> self(this);
  if (on_close) {
    // The hook is moved to a local, so it stays alive while it runs even if it replaces on_close
    // or destroys the window.
    auto hook = std::move(on_close);
    on_close = nullptr;
    hook();
  }
  if (!self.get()) return;
  window_closed.emit();
  // Handlers of the signal can destroy the window too, so the handle is checked again before the
  // members are used.
  if (!self.get()) return;
  if (UI* ui = UI::inst()) ui->closed(this);
  queue_free();
}

// The row is returned unattached, and the caller owns it until it is added to a parent. The fixed
// minimum width of the key lines up the values of stacked rows.
std::unique_ptr<engine::Control> GameWindow::kv(const std::string& k, const std::string& v, Color vcol) {
  auto row = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "kv");
  auto key = Style::label(k, 13, Style::DIM);
  key->set_custom_minimum_size({140, 0});
  row->add_child(std::move(key));
  row->add_child(Style::label(v, 13, vcol));
  return row;
}

std::unique_ptr<engine::Label> GameWindow::section(const std::string& text) {
  auto l = Style::label(text, 11, Style::ACCENT);
  l->set_letter_case(engine::LetterCase::upper);
  return l;
}

}  // namespace nadrel
