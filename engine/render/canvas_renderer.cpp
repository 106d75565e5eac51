#include "engine/render/canvas_renderer.h"

#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/renderer.h"

#include <algorithm>

namespace engine {

Camera2D* CanvasRenderer::find_camera(Node* node) const {
  for (const auto& child : node->children()) {
    Node* c = child.get();
    if (auto* cam = dynamic_cast<Camera2D*>(c); cam && cam->current() && cam->is_visible_in_tree())
      return cam;
    if (dynamic_cast<CanvasLayer*>(c) || dynamic_cast<OffscreenCanvas*>(c)) continue;
    if (Camera2D* found = find_camera(c)) return found;
  }
  return nullptr;
}

void CanvasRenderer::collect(Node* root, Transform2D view) {
  for (size_t i = 0; i < _bucket_count; ++i) _buckets[i].entries.clear();
  _bucket_count = 0;
  _order.clear();
  if (_buckets.empty()) _buckets.emplace_back();
  _buckets[0].layer = 0;
  _buckets[0].view = view;
  _buckets[0].mixed_z = false;
  _bucket_count = 1;
  Context ctx{Transform2D{}, Color::white(), nullptr, std::nullopt, 0, 0};
  if (auto* item = dynamic_cast<CanvasItem*>(root)) {
    visit(item, ctx);
  } else {
    visit_children(root, ctx, false);
  }
}

void CanvasRenderer::visit(Node* node, const Context& ctx) {
  if (auto* item = dynamic_cast<CanvasItem*>(node)) {
    if (!item->visible()) return;
    Context c;
    c.transform = ctx.transform * item->transform();
    c.modulate = ctx.modulate * item->modulate();
    c.material =
        item->material() ? item->material().get() : (item->use_parent_material() ? ctx.material : nullptr);
    c.z = item->z_mode() == ZMode::relative ? ctx.z + item->z_index() : item->z_index();
    c.z = std::clamp(c.z, CanvasItem::Z_MIN, CanvasItem::Z_MAX);
    c.bucket = ctx.bucket;
    c.clip = ctx.clip;
    Bucket& b = _buckets[ctx.bucket];
    if (item->clip_rect()) {
      Rect2 r = (b.view * c.transform).xform_bounds(*item->clip_rect());
      c.clip = c.clip ? c.clip->intersection(r) : r;
    }
    const DrawList& list = item->draw_list();
    if (!list.empty()) {
      if (!b.entries.empty() && b.entries.back().z != c.z) b.mixed_z = true;
      b.entries.push_back({item, c.transform, c.modulate * item->self_modulate(), c.material, c.clip, c.z});
    }
    visit_children(node, c, item->y_sort());
    return;
  }
  if (auto* layer = dynamic_cast<CanvasLayer*>(node)) {
    if (!layer->visible()) return;
    Transform2D view = layer->transform();
    if (layer->follow_camera() == FollowCamera::yes && _camera)
      view = view * _camera->view_transform(_screen);
    if (_buckets.size() <= _bucket_count) _buckets.emplace_back();
    Bucket& b = _buckets[_bucket_count];
    b.layer = layer->layer();
    b.view = view;
    b.mixed_z = false;
    b.entries.clear();
    Context c{Transform2D{}, Color::white(), nullptr, std::nullopt, 0, _bucket_count};
    ++_bucket_count;
    visit_children(node, c, false);
    return;
  }
  if (auto* canvas = dynamic_cast<OffscreenCanvas*>(node)) {
    if (!_nested) _offscreen.push_back(canvas);
    return;
  }
  visit_children(node, ctx, false);
}

void CanvasRenderer::visit_children(Node* node, const Context& ctx, bool y_sort) {
  const auto& children = node->children();
  if (!y_sort || children.size() < 2) {
    for (const auto& child : children) visit(child.get(), ctx);
    return;
  }
  // Sort by y where the child will stand; stable, so ties keep their order (the later in front).
  size_t start = _sort_scratch.size();
  for (const auto& child : children) {
    float y = 0.0f;
    if (auto* item = dynamic_cast<CanvasItem*>(child.get())) y = (ctx.transform * item->transform()).ty;
    _sort_scratch.emplace_back(y, child.get());
  }
  std::stable_sort(_sort_scratch.begin() + std::ptrdiff_t(start), _sort_scratch.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Node*> ordered;
  ordered.reserve(children.size());
  for (size_t i = start; i < _sort_scratch.size(); ++i) ordered.push_back(_sort_scratch[i].second);
  _sort_scratch.resize(start);
  for (Node* child : ordered) visit(child, ctx);
}

void CanvasRenderer::emit(Batcher& out) {
  std::stable_sort(_buckets.begin(), _buckets.begin() + std::ptrdiff_t(_bucket_count),
                   [](const Bucket& a, const Bucket& b) { return a.layer < b.layer; });
  for (size_t i = 0; i < _bucket_count; ++i) {
    Bucket& b = _buckets[i];
    if (b.mixed_z) {
      std::stable_sort(b.entries.begin(), b.entries.end(),
                       [](const Entry& x, const Entry& y) { return x.z < y.z; });
    }
    bool identity = b.view == Transform2D{};
    for (const Entry& e : b.entries) {
      const DrawList& list = e.item->draw_list();
      out.add(list, identity ? e.transform : b.view * e.transform, e.modulate, e.material, e.clip);
      _order.push_back(e.item);
    }
  }
}

void CanvasRenderer::build(Node* root, Vec2 screen_size, Batcher& out) {
  _screen = screen_size;
  _offscreen.clear();
  _camera = root ? find_camera(root) : nullptr;
  out.begin();
  if (!root) return;
  collect(root, _camera ? _camera->view_transform(screen_size) : Transform2D{});
  emit(out);
}

void CanvasRenderer::draw(Node* root, Renderer& renderer, Vec2 screen_size, std::optional<Color> clear) {
  build(root, screen_size, _main_batch);
  // Offscreen canvases found while building: each is its own small canvas, drawn first.
  std::vector<OffscreenCanvas*> canvases = _offscreen;
  std::vector<CanvasItem*> main_order = _order;
  Camera2D* camera = _camera;
  _nested = true;
  for (OffscreenCanvas* canvas : canvases) {
    if (!canvas->wants_draw()) continue;
    _screen = canvas->target()->size();
    _camera = find_camera(canvas);
    Transform2D view = canvas->view_transform();
    if (_camera) view = view * _camera->view_transform(_screen);
    _sub_batch.begin();
    collect(canvas, view);
    emit(_sub_batch);
    renderer.render(_sub_batch, canvas->target().get(), {}, canvas->clear_color());
    canvas->mark_drawn();
  }
  _nested = false;
  _camera = camera;
  _screen = screen_size;
  renderer.render(_main_batch, nullptr, screen_size, clear);
  _order = std::move(main_order);
  _offscreen = std::move(canvases);
}

}  // namespace engine
