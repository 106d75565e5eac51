#include "engine/render/canvas_item.h"

#include "engine/render/canvas_layer.h"

#include <algorithm>

namespace engine {

CanvasItem::CanvasItem(std::string name) : Node(std::move(name)) {}

Transform2D CanvasItem::global_transform() const {
  Transform2D t = transform();
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    if (dynamic_cast<CanvasLayer*>(p)) break;
    if (auto* item = dynamic_cast<CanvasItem*>(p)) t = item->transform() * t;
  }
  return t;
}

bool CanvasItem::is_visible_in_tree() const {
  if (!_visible) return false;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    if (auto* item = dynamic_cast<CanvasItem*>(p); item && !item->visible()) return false;
    if (auto* layer = dynamic_cast<CanvasLayer*>(p); layer && !layer->visible()) return false;
  }
  return true;
}

void CanvasItem::set_z_index(int z) { _z_index = std::clamp(z, Z_MIN, Z_MAX); }

int CanvasItem::effective_z() const {
  int z = _z_index;
  if (_z_mode == ZMode::absolute) return z;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    if (dynamic_cast<CanvasLayer*>(p)) break;
    auto* item = dynamic_cast<CanvasItem*>(p);
    if (!item) continue;
    z += item->z_index();
    if (item->z_mode() == ZMode::absolute) break;
  }
  return std::clamp(z, Z_MIN, Z_MAX);
}

const DrawList& CanvasItem::draw_list() {
  if (_dirty) {
    _list.clear();
    _dirty = false;
    _draw(_list);
  }
  return _list;
}

}  // namespace engine
