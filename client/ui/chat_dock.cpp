#include "client/ui/chat_dock.h"

#include "client/settings.h"
#include "client/ui/ui.h"

#include "engine/ui/text_field.h"

namespace nadrel {

ChatDock::ChatDock() : engine::Control("ChatDock") {
  set_mouse_filter(engine::MouseFilter::ignore);
  auto field = std::make_unique<engine::TextField>("ChatInput");
  field->set_focus_mode(engine::FocusMode::click);
  field->hide();
  _input = static_cast<engine::Control*>(add_child(std::move(field)));
}

void ChatDock::_enter_tree() {
  engine::Control::_enter_tree();
  if (auto* s = Settings::inst()) _folded = s->get_bool("hide_world_chat");
}

void ChatDock::saved() { _activity.push_back("💾 Game saved"); }

bool ChatDock::typing() const { return _input && _input->has_focus(); }

void ChatDock::focus() {
  _folded = false;
  if (!_input) return;
  _input->show();
  _input->grab_focus();
}

float ChatDock::cover_height() const {
  if (!is_visible_in_tree()) return 0;
  const double k = UI::inst() ? UI::inst()->ui_factor() : 1.0;
  return float((_folded ? STRIP_H : DOCK_H) * k) + MARGIN;
}

float ChatDock::cover_width() const {
  const double k = UI::inst() ? UI::inst()->ui_factor() : 1.0;
  return float((_folded ? STRIP_W : DOCK_W) * k) + MARGIN;
}

void ChatDock::toggle_hidden() {
  _folded = !_folded;
  if (auto* s = Settings::inst()) s->set_value("hide_world_chat", _folded);
}

}  // namespace nadrel
