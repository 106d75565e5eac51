#pragma once
// Container is the base of controls that place their children themselves (boxes, grids, margins,
// scroll areas...): children's anchors are ignored, and the container places them again whenever
// its size changes (at once) or a child's minimum size, visibility or size flags, or the set of
// children changes (once, in the deferred layout; see Control). Subclasses implement _sort_children and
// _get_minimum_size; by default a container lets mouse events pass to what is under it. Owned like any
// control.
#include "engine/ui/control.h"

#include <string>
#include <vector>

namespace engine {

enum class Orientation : uint8_t { horizontal, vertical };
// Where children sit along an axis when they do not fill it.
enum class Alignment : uint8_t { begin, center, end };

class Container : public Control {
 public:
  explicit Container(std::string name = {});

  // The children that take part in layout (visible controls), in order.
  std::vector<Control*> layout_children() const;

 protected:
  virtual void _sort_children() = 0;
  void _layout_children() final;

 private:
  bool _in_sort = false;
  bool _sort_pending = false;
};

}  // namespace engine
