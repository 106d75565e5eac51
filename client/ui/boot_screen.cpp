#include "client/ui/boot_screen.h"

#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace nadrel {

namespace {

constexpr float COLUMN_GAP_PX = 14.0f;
constexpr float BUTTON_GAP_PX = 10.0f;
constexpr float STATUS_SIZE_PX = 16.0f;
constexpr float BUILD_SIZE_PX = 12.0f;
constexpr float TITLE_SIZE_PX = 46.0f;
// The bar's track: a faint lightening of the page, so the empty bar still reads as a bar.
constexpr engine::Color TRACK{1.0f, 1.0f, 1.0f, 0.07f};

}  // namespace

BootScreen::BootScreen(Boot* boot) : engine::UiRoot("BootScreen"), _boot(boot) {
  set_theme(Style::theme());
  _build();
  if (boot) boot->changed.connect(this, [this] { _refresh(); });
  _refresh();
}

BootScreen::~BootScreen() = default;

void BootScreen::set_screen(engine::Vec2 viewport) {
  if (viewport.x <= 0 || viewport.y <= 0) return;
  set_viewport_size(viewport);
  if (UI* ui = UI::inst()) ui->set_screen(viewport);
}

std::vector<engine::Button*> BootScreen::buttons() const {
  std::vector<engine::Button*> out;
  for (const auto& h : _button_handles)
    if (auto* b = static_cast<engine::Button*>(h.get()); b && !b->is_queued_for_deletion()) out.push_back(b);
  return out;
}

void BootScreen::_enter_tree() {
  engine::UiRoot::_enter_tree();
  // The interface scale needs the tree (its watcher and the fits at the end of frames).
  if (_scaled) return;
  if (UI* ui = UI::inst()) {
    _scaled = true;
    ui->scale_panel(column);
  }
}

void BootScreen::_build() {
  auto* bg = make_child<engine::ColorRect>(Style::BG);
  Style::full(bg);
  bg->set_mouse_filter(engine::MouseFilter::ignore);
  auto* center = make_child<engine::CenterContainer>();
  Style::full(center);
  center->set_mouse_filter(engine::MouseFilter::ignore);

  auto* col = center->make_child<engine::BoxContainer>(engine::Orientation::vertical, "BootColumn");
  col->set_separation(COLUMN_GAP_PX);
  col->set_custom_minimum_size({COLUMN_WIDTH_PX, 0});
  col->set_mouse_filter(engine::MouseFilter::ignore);
  column = col;

  title = static_cast<engine::Label*>(col->add_child(Style::heading(TITLE_TEXT, TITLE_SIZE_PX)));

  status_label = static_cast<engine::Label*>(col->add_child(Style::label("", STATUS_SIZE_PX)));
  status_label->set_align(engine::TextAlign::center);
  // Notices and release notes run to several lines; they wrap inside the column.
  status_label->set_wrap(engine::TextWrap::word);

  progress = col->make_child<engine::ProgressBar>("BootProgress");
  progress->set_show_percent(engine::ShowPercent::no);
  progress->set_custom_minimum_size({0, BAR_HEIGHT_PX});
  progress->set_frame_override("background", Style::box(TRACK, engine::Color::transparent(), 3, 0, 0));
  progress->set_frame_override("fill", Style::box(Style::ACCENT, engine::Color::transparent(), 3, 0, 0));
  progress->hide();

  button_row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "BootButtons");
  button_row->set_alignment(engine::Alignment::center);
  button_row->set_separation(BUTTON_GAP_PX);
  button_row->hide();

  build_label = static_cast<engine::Label*>(col->add_child(Style::label("", BUILD_SIZE_PX, Style::DIM)));
  build_label->set_align(engine::TextAlign::center);
}

void BootScreen::_refresh() {
  Boot* boot = _boot.get();
  if (!boot) return;
  status_label->set_text(boot->status);
  status_label->set_color(boot->status_notice ? Style::ACCENT_PALE : Style::TEXT);

  progress->set_range(0, std::max(1.0, boot->progress_max));
  progress->set_value(boot->progress_value);
  progress->set_visible(boot->progress_visible);

  build_label->set_text(fmt::format("build {}", boot->current_build));
  _refresh_buttons();
}

void BootScreen::_refresh_buttons() {
  Boot* boot = _boot.get();
  std::vector<std::pair<std::string, bool>> wanted;
  if (boot && boot->buttons_visible) {
    for (const BootButton& b : boot->buttons) wanted.emplace_back(b.label, b.primary);
  }
  if (wanted != _shown_buttons) {
    // The row may change from inside one of its own buttons' handlers ("Play anyway" hides it), so
    // the old buttons leave the layout now and are freed at the end of the frame.
    for (const auto& h : _button_handles) {
      if (engine::Control* old = h.get()) {
        old->hide();
        old->queue_free();
      }
    }
    _button_handles.clear();
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      auto button = Style::button(
          wanted[i].first,
          [this, i] {
            // Boot decides what an entry does now; a row that went meanwhile makes this a no-op.
            if (Boot* b = _boot.get()) b->press(i);
          },
          wanted[i].second ? ButtonLook::primary : ButtonLook::plain);
      _button_handles.emplace_back(static_cast<engine::Control*>(button_row->add_child(std::move(button))));
    }
    _shown_buttons = std::move(wanted);
  }
  button_row->set_visible(!_shown_buttons.empty());
}

BootScreen* show_boot(engine::Node* parent, Boot* boot) {
  if (!parent) return nullptr;
  return static_cast<BootScreen*>(parent->add_child(std::make_unique<BootScreen>(boot)));
}

}  // namespace nadrel
