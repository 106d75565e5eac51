/*
 * Turns left-button events on the handle into moves of a target that is a direct child of a
 * FreeContainer. A press stores the grab offset, motion places the target by it, and a release or
 * lost capture ends the drag. With no such target, mouse events are left unaccepted.
 */
#include "engine/ui/drag_handle.h"

#include "engine/ui/free_container.h"
#include "engine/ui/ui_root.h"

namespace engine {

DragHandle::DragHandle(std::string name) : Control(std::move(name)) {}

Control* DragHandle::target() const {
  if (Control* t = _target.get()) return t;
  for (Control* c = const_cast<DragHandle*>(this); c; c = c->get_parent_control()) {
    if (dynamic_cast<FreeContainer*>(c->get_parent())) return c;
  }
  return nullptr;
}

FreeContainer* DragHandle::_container_of(Control* t) const {
  return t ? dynamic_cast<FreeContainer*>(t->get_parent()) : nullptr;
}

void DragHandle::_gui_input(const InputEvent& e) {
  Control* t = target();
  FreeContainer* box = _container_of(t);
  if (!t || !box) return;
  if (e.type == InputEventType::mouse_button && e.button == MOUSE_LEFT) {
    if (e.pressed) {
      // Container coordinates, because the handle may travel with the target: pressed at x 110
      // with the target at 100, the grab is 10, so motion to 150 asks for 140.
      Vec2 in_box = box->to_local(transform_to_root().xform({e.x, e.y}));
      _grab = in_box - t->get_position();
      _dragging = true;
      accept_event();
      drag_started.emit();
    } else if (_dragging) {
      _dragging = false;
      accept_event();
      drag_ended.emit();
    }
    return;
  }
  if (e.type == InputEventType::mouse_motion && _dragging) {
    Vec2 in_box = box->to_local(transform_to_root().xform({e.x, e.y}));
    box->move_child_to(t, in_box - _grab);
    accept_event();
    moved.emit(t->get_position());
  }
}

void DragHandle::_ui_event(UiEvent what) {
  // The _dragging test limits drag_ended to one per drag.
  if (what == UiEvent::capture_lost && _dragging) {
    _dragging = false;
    drag_ended.emit();
  }
}

}  // namespace engine
