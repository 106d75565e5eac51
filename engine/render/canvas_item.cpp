#include "engine/render/canvas_item.h"

#include "engine/render/canvas_layer.h"
#include "engine/render/node_kinds.h"

#include <algorithm>

namespace engine {

CanvasItem::CanvasItem(std::string name) : Node(std::move(name)) { add_kind_bits(node_kind::CANVAS_ITEM); }

Transform2D CanvasItem::global_transform() const {
  Transform2D t = transform();
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    // A canvas layer or an offscreen canvas is where the item's canvas begins.
    if (kind & (node_kind::CANVAS_LAYER | node_kind::OFFSCREEN_CANVAS)) break;
    if (kind & node_kind::CANVAS_ITEM) t = static_cast<CanvasItem*>(p)->transform() * t;
  }
  return t;
}

bool CanvasItem::is_visible_in_tree() const {
  if (!_visible) return false;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    if ((kind & node_kind::CANVAS_ITEM) && !static_cast<CanvasItem*>(p)->visible()) return false;
    if ((kind & node_kind::CANVAS_LAYER) && !static_cast<CanvasLayer*>(p)->visible()) return false;
  }
  return true;
}

void CanvasItem::set_z_index(int z) {
  _z_index = std::clamp(z, Z_MIN, Z_MAX);
  note_canvas_change();
}

int CanvasItem::effective_z() const {
  int z = _z_index;
  if (_z_mode == ZMode::absolute) return z;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    if (kind & node_kind::CANVAS_LAYER) break;
    if (!(kind & node_kind::CANVAS_ITEM)) continue;
    auto* item = static_cast<CanvasItem*>(p);
    z += item->z_index();
    if (item->z_mode() == ZMode::absolute) break;
  }
  return std::clamp(z, Z_MIN, Z_MAX);
}

void CanvasItem::record() {
  _list.clear();
  _dirty = false;
  _draw(_list);
  _bounds = _list.bounds();
  _has_drawing = !_list.empty();
}

const DrawList& CanvasItem::draw_list() {
  if (_dirty) record();
  return _list;
}

Rect2 CanvasItem::drawn_bounds() {
  if (_hint) return *_hint;
  if (_dirty) record();
  return _bounds;
}

}  // namespace engine
