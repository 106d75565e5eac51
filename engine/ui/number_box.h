#pragma once
// A text field for a whole number between a minimum and a maximum: only digits (and a leading
// minus when the minimum is below zero) can be typed, and every edit applies at once: value()
// follows the digits typed so far, clamped, and value_changed fires. The text is put back to the
// clamped value when focus leaves or Enter is pressed. Up and Down (and the wheel) step by one.
// Owned like any control.
#include "engine/ui/text_field.h"

#include <cstdint>

namespace engine {

class NumberBox : public TextField {
 public:
  NumberBox(int64_t min = 0, int64_t max = 100, int64_t value = 0, std::string name = {});

  void set_range(int64_t min, int64_t max);
  int64_t min_value() const { return _min; }
  int64_t max_value() const { return _max; }
  // Clamps; emits value_changed when the value changed.
  void set_value(int64_t v);
  int64_t value() const { return _value; }

  std::string_view theme_kind() const override { return "number_box"; }

  Signal<int64_t> value_changed;

 protected:
  bool _accepts(const std::string& typed) const override;
  void _edited() override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;

 private:
  void _show_value();

  int64_t _min;
  int64_t _max;
  int64_t _value;
};

}  // namespace engine
