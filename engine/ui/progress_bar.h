#pragma once
// A bar filled to a fraction of its width: "progress" "background" and "fill" frames, with or
// without a centred percentage (or a text of the caller's). Ignores the mouse. Owned like any control.
#include "engine/ui/control.h"
#include "engine/ui/text_block.h"

namespace engine {

enum class ShowPercent { no, yes };

class ProgressBar : public Control {
 public:
  explicit ProgressBar(std::string name = {});

  void set_range(double min, double max);
  // Clamped to the range.
  void set_value(double v);
  double value() const { return _value; }
  // 0 to 1.
  double ratio() const;
  void set_show_percent(ShowPercent show);
  // Shown instead of the percentage when not empty.
  void set_caption(std::string text);
  // "42%" (rounded down), as shown.
  std::string percent_text() const;

  std::string_view theme_kind() const override { return "progress"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _draw(DrawList& list) override;

 private:
  double _min = 0, _max = 100, _value = 0;
  bool _percent = true;
  std::string _caption;
  mutable TextBlock _block;
};

}  // namespace engine
