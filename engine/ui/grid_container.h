#pragma once
// Children in a grid of a fixed number of columns, filled row by row. A column is as wide as its
// widest child's minimum and a row as tall as its tallest; columns holding a child that expands
// horizontally (rows: vertically) share the spare room equally. Gaps are the theme's "grid"
// "h_separation" and "v_separation" unless set here. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class GridContainer : public Container {
 public:
  explicit GridContainer(int columns = 1, std::string name = {});

  void set_columns(int columns);
  int columns() const { return _columns; }
  void set_separation(float h_px, float v_px);

  std::string_view theme_kind() const override { return "grid"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _sort_children() override;

 private:
  struct Tracks {
    std::vector<float> col_w, row_h;
    std::vector<bool> col_expand, row_expand;
  };
  Tracks _measure_tracks(const std::vector<Control*>& kids) const;
  float _hsep() const;
  float _vsep() const;

  int _columns = 1;
  float _h_sep = -1.0f;
  float _v_sep = -1.0f;
};

}  // namespace engine
