#pragma once
// Children in rows that wrap onto a new line when the next child would pass the right edge (tab
// strips, tag lists, buttons that may not fit). Each row sits at the begin, centre or end of the
// width; children keep their minimum width and take the row's height as their flags allow. The
// minimum width is the widest child; the minimum height is what the rows need at the current width,
// measured again whenever the width changes. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class FlowContainer : public Container {
 public:
  explicit FlowContainer(std::string name = {});

  void set_alignment(Alignment a);
  Alignment alignment() const { return _alignment; }
  void set_separation(float h_px, float v_px);
  // Rows laid out at the current width.
  int row_count() const {
    settle_layout();
    return _rows;
  }

  std::string_view theme_kind() const override { return "flow"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _sort_children() override;
  void _ui_event(UiEvent what) override;

 private:
  struct Row {
    std::size_t first = 0, count = 0;
    float width = 0, height = 0;
  };
  std::vector<Row> _rows_for(const std::vector<Control*>& kids, float width) const;
  float _hsep() const;
  float _vsep() const;

  Alignment _alignment = Alignment::begin;
  float _h_sep = -1.0f;
  float _v_sep = -1.0f;
  int _rows = 0;
};

}  // namespace engine
