#pragma once
// Free placement: children stay where they are put (set_position), at least at their minimum
// size, and may overlap; the later child draws on top. A left press anywhere in a child raises it
// to the front (unless turned off), so the window the player works in comes first. Children are
// moved by code or by a DragHandle inside them. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

enum class RaiseOnPress { no, yes };

class FreeContainer : public Container {
 public:
  explicit FreeContainer(std::string name = {});

  void set_raise_on_press(RaiseOnPress raise) { _raise = raise == RaiseOnPress::yes; }
  // Makes `child` the last (topmost) child.
  void raise(Control* child);
  // Moves a child so that it stays inside this container (as far as its size allows).
  void move_child_to(Control* child, Vec2 position);

  std::string_view theme_kind() const override { return "free"; }

  Signal<Control*> raised;

 protected:
  void _sort_children() override;
  void _child_pressed(Control* child) override;

 private:
  bool _raise = true;
};

}  // namespace engine
