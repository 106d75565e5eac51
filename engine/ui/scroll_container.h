#pragma once
// A view onto one content child that scrolls along one axis (vertical or horizontal, never both):
// the content gets at least the view's size, its minimum along the axis, and the view's size
// across it (less the bar). A themed bar ("scroll": "track", "grabber", "grabber_hover",
// "grabber_pressed", "bar_width") shows when the content is longer than the view; its grabber
// drags, a press on the track pages, and the wheel scrolls anywhere over the container. With
// follow-end on, a view that was at the end stays there as the content grows (chat logs). The
// minimum size along the axis is the custom minimum only, so a scroll area never forces its
// parent to grow with its content. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

enum class ScrollAxis : uint8_t { vertical, horizontal };
enum class FollowEnd { no, yes };

class ScrollContainer : public Container {
 public:
  explicit ScrollContainer(ScrollAxis axis = ScrollAxis::vertical, std::string name = {});

  ScrollAxis axis() const { return _axis; }
  Control* content() const;
  // Pixels scrolled from the start, clamped to 0 .. max_scroll().
  void set_scroll(float px);
  float scroll() const {
    settle_layout();
    return _scroll;
  }
  float max_scroll() const;
  void scroll_to_end() { set_scroll(max_scroll()); }
  void set_follow_end(FollowEnd follow) { _follow_end = follow == FollowEnd::yes; }
  // Scrolls the least needed to show `c` (a control inside the content).
  void ensure_visible(Control* c);
  bool bar_visible() const { return max_scroll() > 0.5f; }
  // The bar's track and grabber, in this container's coordinates.
  Rect2 track_rect() const;
  Rect2 grabber_rect() const;

  std::string_view theme_kind() const override { return "scroll"; }

  Signal<float> scrolled;

 protected:
  Vec2 _get_minimum_size() const override;
  void _sort_children() override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;

 private:
  float _view_length() const;
  float _content_length() const;
  float _bar_width() const;

  ScrollAxis _axis;
  float _scroll = 0.0f;
  bool _follow_end = false;
  bool _at_end = true;
  bool _grabbing = false;
  bool _grabber_hovered = false;
  float _grab_start_mouse = 0.0f;
  float _grab_start_scroll = 0.0f;
};

}  // namespace engine
