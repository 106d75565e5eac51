#pragma once
// A strip (a window's title row) that moves a control of a FreeContainer when dragged with the
// left button: by default the ancestor that is a direct child of the nearest FreeContainer, kept
// inside that container. Emits drag_started, moved and drag_ended. Owned like any control.
#include "engine/ui/control.h"

namespace engine {

class FreeContainer;

class DragHandle : public Control {
 public:
  explicit DragHandle(std::string name = {});

  // The control to move; unset: found as described above.
  void set_target(Control* target) { _target = Weak<Control>(target); }
  Control* target() const;
  bool is_dragging() const { return _dragging; }

  Signal<> drag_started;
  Signal<Vec2> moved;
  Signal<> drag_ended;

 protected:
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;

 private:
  FreeContainer* _container_of(Control* target) const;

  Weak<Control> _target;
  bool _dragging = false;
  Vec2 _grab;  // pointer in the container's coordinates at the press, minus the target's place
};

}  // namespace engine
