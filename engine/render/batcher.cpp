#include "engine/render/batcher.h"

#include "engine/render/material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

Rect2i to_pixels(Rect2 r) {
  int x0 = int(std::floor(r.position.x + 0.5f)), y0 = int(std::floor(r.position.y + 0.5f));
  int x1 = int(std::floor(r.end().x + 0.5f)), y1 = int(std::floor(r.end().y + 0.5f));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Rect2i intersect(const Rect2i& a, const Rect2i& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

inline uint32_t modulate_color(uint32_t c, uint32_t m) {
  uint8_t a[4], b[4];
  std::memcpy(a, &c, 4);
  std::memcpy(b, &m, 4);
  for (int i = 0; i < 4; ++i) a[i] = uint8_t((unsigned(a[i]) * unsigned(b[i]) + 127) / 255);
  uint32_t out;
  std::memcpy(&out, a, 4);
  return out;
}

}  // namespace

void Batcher::begin() {
  _vertices.clear();
  _indices.clear();
  _batches.clear();
}

void Batcher::add(const DrawList& list, const Transform2D& transform, Color modulate, Material* material,
                  std::optional<Rect2> clip) {
  if (list.empty() || modulate.a <= 0.0f) return;
  _clip_stack.clear();
  std::optional<Rect2i> current;
  if (clip) current = to_pixels(*clip);
  Material* active = material;
  bool white = modulate == Color::white();
  uint32_t m = white ? 0xffffffffu : modulate.to_rgba8();
  white = m == 0xffffffffu;
  for (const DrawList::Command& c : list.commands()) {
    switch (c.kind) {
      case DrawList::Kind::geometry:
        if (current && current->empty()) break;
        append_run(list, c, transform, m, white, active, current);
        break;
      case DrawList::Kind::push_clip: {
        _clip_stack.push_back(current);
        Rect2i r = to_pixels(transform.xform_bounds(c.clip));
        current = current ? intersect(*current, r) : r;
        break;
      }
      case DrawList::Kind::pop_clip:
        if (!_clip_stack.empty()) {
          current = _clip_stack.back();
          _clip_stack.pop_back();
        }
        break;
      case DrawList::Kind::set_material:
        active = c.material ? c.material.get() : material;
        break;
    }
  }
}

void Batcher::append_run(const DrawList& list, const DrawList::Command& c, const Transform2D& t, uint32_t m,
                         bool white, Material* material, const std::optional<Rect2i>& clip) {
  if (c.index_count == 0) return;
  BlendMode blend = material ? material->blend_mode() : BlendMode::mix;
  Texture* texture = c.texture.get();
  uint32_t base = uint32_t(_vertices.size());
  bool merge = false;
  if (!_batches.empty()) {
    const Batch& b = _batches.back();
    merge = b.texture == texture && b.material == material && b.blend == blend &&
            b.clipped == clip.has_value() && (!clip || b.clip == *clip);
  }
  if (!merge) {
    Batch b;
    b.texture = texture;
    b.material = material;
    b.blend = blend;
    b.clipped = clip.has_value();
    if (clip) b.clip = *clip;
    b.first_index = uint32_t(_indices.size());
    _batches.push_back(b);
  }
  const Vertex* src = list.vertices().data() + c.first_vertex;
  size_t old_size = _vertices.size();
  _vertices.resize(old_size + c.vertex_count);
  Vertex* dst = _vertices.data() + old_size;
  const uint32_t n = c.vertex_count;
  if (white) {
    for (uint32_t i = 0; i < n; ++i) {
      const Vertex& s = src[i];
      dst[i] = {t.a * s.x + t.c * s.y + t.tx, t.b * s.x + t.d * s.y + t.ty, s.u, s.v, s.color};
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const Vertex& s = src[i];
      dst[i] = {t.a * s.x + t.c * s.y + t.tx, t.b * s.x + t.d * s.y + t.ty, s.u, s.v,
                modulate_color(s.color, m)};
    }
  }
  const uint32_t* idx = list.indices().data() + c.first_index;
  size_t old_idx = _indices.size();
  _indices.resize(old_idx + c.index_count);
  uint32_t* out = _indices.data() + old_idx;
  for (uint32_t i = 0; i < c.index_count; ++i) out[i] = idx[i] + base;
  _batches.back().index_count += c.index_count;
}

}  // namespace engine
