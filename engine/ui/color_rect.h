#pragma once
// A filled rectangle of one colour (dimmers, swatches, bars). Ignores the mouse unless told
// otherwise. Owned like any control.
#include "engine/ui/control.h"

namespace engine {

class ColorRect : public Control {
 public:
  explicit ColorRect(Color color = Color::white(), std::string name = {});

  void set_color(Color c);
  Color color() const { return _color; }

  std::string_view theme_kind() const override { return "color_rect"; }

 protected:
  void _draw(DrawList& list) override;

 private:
  Color _color;
};

}  // namespace engine
