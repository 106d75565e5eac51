#pragma once
// A slider over a range with a step: a track ("slider" "track"), the filled part ("fill") and a
// round grabber. It tells a drag from a click: a press on the grabber followed by motion is a drag
// (drag_started, value_changed while moving, drag_ended with whether the value changed), while a
// press on the track jumps there and a key or wheel step moves by one step; those emit
// value_changed alone. Left/Right (Down/Up for vertical) step while focused. Owned like any control.
#include "engine/ui/container.h"
#include "engine/ui/control.h"

namespace engine {

class Slider : public Control {
 public:
  explicit Slider(Orientation orientation = Orientation::horizontal, std::string name = {});

  void set_range(double min, double max, double step = 1.0);
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  // Snapped to the step and clamped; emits value_changed when it changed.
  void set_value(double v);
  double value() const { return _value; }
  bool is_dragging() const { return _dragging; }
  void set_editable(bool editable) { _editable = editable; }
  // The grabber's centre for the current value, in the slider's coordinates.
  Vec2 grabber_center() const;

  std::string_view theme_kind() const override { return "slider"; }

  Signal<double> value_changed;
  Signal<> drag_started;
  Signal<bool> drag_ended;  // true when the drag changed the value

 protected:
  Vec2 _get_minimum_size() const override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;

 private:
  double _value_at(Vec2 local) const;
  double _snap(double v) const;

  Orientation _orientation;
  double _min = 0, _max = 100, _step = 1, _value = 0;
  bool _editable = true;
  bool _pressed = false;
  bool _dragging = false;
  bool _on_grabber = false;
  double _drag_start_value = 0;
  Vec2 _press_at;
  bool _grabber_hovered = false;
};

}  // namespace engine
