#include "client/ui/chat_dock.h"

#include "client/settings.h"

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

void ChatDock::toggle_hidden() {
  _folded = !_folded;
  if (auto* s = Settings::inst()) s->set_value("hide_world_chat", _folded);
}

}  // namespace nadrel
