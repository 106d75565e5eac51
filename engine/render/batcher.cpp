/*
 * Turns recorded draw lists into transformed vertices, indices and batches, merging a run into the
 * last batch when its state agrees. add packs the colour and clip for add_packed, which walks the
 * list's commands and sends quads to add_quad and triangle runs to append_run. Both take the
 * vertex base first, then ask joins, open a batch if needed and write at the ends of the shared
 * arrays, so a batch's indices stay contiguous. _stage runs parallel to _vertices by index. To
 * stitch one batcher into another, append_vertices comes first, since append needs the base it
 * returns.
 */
#include "engine/render/batcher.h"

#include "engine/render/material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Rounds the edges, not the size, so rectangles that share an edge still share it in pixels.
// Position 1.5 with width 2.2 has edges 1.5 and 3.7, which become 2 and 4, so the width is 2.
// Halves round up, and an inverted rectangle gets size 0.
Rect2i to_pixels(Rect2 r) {
  int x0 = int(std::floor(r.position.x + 0.5f)), y0 = int(std::floor(r.position.y + 0.5f));
  int x1 = int(std::floor(r.end().x + 0.5f)), y1 = int(std::floor(r.end().y + 0.5f));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Rectangles that do not overlap give size 0 rather than a negative one: x spans 0 to 10 and 20 to
// 30 give x0 = 20, x1 = 10 and w = 0.
Rect2i intersect(const Rect2i& a, const Rect2i& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The frame of an item drawn without one: the target is its canvas and it owns its material.
StageFrame plain_frame(const Transform2D& t) {
  StageFrame f;
  f.to_owner = Transform2D{};
  f.owner_pos = {t.tx, t.ty};
  f.canvas_to_target = Transform2D{};
  return f;
}

}  // namespace

void Batcher::begin() {
  _vertices.clear();
  _stage.clear();
  _indices.clear();
  _batches.clear();
  _break = false;
}

// Copied stage entries start at the same base as their vertices, which keeps the two arrays
// aligned; a gap before them stays unset, as no vertex stage reads those vertices.
uint32_t Batcher::append_vertices(const Batcher& from) {
  const size_t base = _vertices.size();
  const auto& vertices = from._vertices;
  _vertices.resize(base + vertices.size());
  // memcpy must not get a null pointer even for zero bytes, and an empty array may have no storage
  // yet.
  if (!vertices.empty()) std::memcpy(_vertices.data() + base, vertices.data(), vertices.size() * sizeof(Vertex));
  if (!from._stage.empty()) {
    _stage.resize(base + from._stage.size());
    std::memcpy(_stage.data() + base, from._stage.data(), from._stage.size() * sizeof(StageVertex));
  }
  return uint32_t(base);
}

// Only the last batch is a candidate, since joining an earlier one would change the drawing order.
// The canvas transform counts just for materials with a vertex stage.
bool Batcher::joins(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
                    const Transform2D& canvas_to_target) const {
  if (_batches.empty() || _break) return false;
  const Batch& b = _batches.back();
  return b.texture == texture && b.material == material && b.blend == blend && b.clipped == (clip != nullptr) &&
         (!clip || b.clip == *clip) &&
         (!material || !material->has_vertex_stage() || b.canvas_to_target == canvas_to_target);
}

void Batcher::open_batch(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
                         const Transform2D& canvas_to_target) {
  Batch b;
  b.texture = texture;
  b.material = material;
  b.blend = blend;
  b.clipped = clip != nullptr;
  if (clip) b.clip = *clip;
  // Taken before the run's indices are written, so the batch begins at the first of them.
  b.first_index = uint32_t(_indices.size());
  b.canvas_to_target = canvas_to_target;
  _batches.push_back(b);
}

template <class Local>
void Batcher::write_stage(uint32_t base, uint32_t n, const StageFrame& f, Local local) {
  _stage.resize(size_t(base) + n);
  StageVertex* out = _stage.data() + base;
  const Transform2D& o = f.to_owner;
  for (uint32_t i = 0; i < n; ++i) {
    const Vec2 p = local(i);
    out[i] = {o.a * p.x + o.c * p.y + o.tx, o.b * p.x + o.d * p.y + o.ty, f.owner_pos.x, f.owner_pos.y};
  }
}

void Batcher::append(const Batcher& from, size_t first, size_t count, uint32_t vertex_base) {
  for (size_t k = first; k < first + count; ++k) {
    const Batch& b = from._batches[k];
    // Skipped before _break is touched, so a pending break still applies to the next batch that
    // has indices.
    if (b.index_count == 0) continue;
    bool merge = false;
    merge = joins(b.texture, b.material, b.blend, b.clipped ? &b.clip : nullptr, b.canvas_to_target);
    _break = false;
    const size_t at = _indices.size();
    if (!merge) {
      Batch copy = b;
      copy.first_index = uint32_t(at);
      copy.index_count = 0;
      _batches.push_back(copy);
    }
    _indices.resize(at + b.index_count);
    const uint32_t* src = from._indices.data() + b.first_index;
    uint32_t* dst = _indices.data() + at;
    // Indices in from count from the start of its whole vertex array, so one base fits all its
    // batches: index 5 with vertex_base 100 becomes 105.
    for (uint32_t i = 0; i < b.index_count; ++i) dst[i] = src[i] + vertex_base;
    _batches.back().index_count += b.index_count;
  }
}

// _clip_stack stays behind because it is scratch space that add_packed clears before use.
void Batcher::swap(Batcher& other) noexcept {
  _vertices.swap(other._vertices);
  _stage.swap(other._stage);
  _indices.swap(other._indices);
  _batches.swap(other._batches);
  std::swap(_break, other._break);
}

Rect2i Batcher::clip_pixels(Rect2 rect) { return to_pixels(rect); }

void Batcher::add(const DrawList& list, const Transform2D& transform, Color modulate, Material* material,
                  std::optional<Rect2> clip, const StageFrame* stage) {
  if (list.empty() || modulate.a <= 0.0f) return;
  Rect2i pixels;
  if (clip) pixels = to_pixels(*clip);
  // White is passed as the exact value that write_quad and append_run test for to skip multiplying
  // colours.
  add_packed(list, transform, modulate == Color::white() ? 0xffffffffu : modulate.to_rgba8(), material,
             clip ? &pixels : nullptr, stage);
}

void Batcher::add_packed(const DrawList& list, const Transform2D& transform, uint32_t modulate,
                         Material* material, const Rect2i* clip, const StageFrame* stage) {
  if (const DrawList::Quad* q = list.single_quad()) {
    add_quad(*q, transform, modulate, material, clip, stage);
    return;
  }
  const auto& commands = list.commands();
  if (commands.size() == 1 && commands[0].kind == DrawList::Kind::geometry) {
    // Most items: one run of triangles.
    if (clip && clip->empty()) return;
    std::optional<Rect2i> current;
    if (clip) current = *clip;
    append_run(list, commands[0], transform, modulate, material, current, stage);
    return;
  }
  // Cleared here so that pushes an earlier list left unmatched cannot affect this one.
  _clip_stack.clear();
  std::optional<Rect2i> current;
  if (clip) current = *clip;
  Material* active = material;
  for (const DrawList::Command& c : commands) {
    switch (c.kind) {
      case DrawList::Kind::geometry:
        // Only this run is skipped: a later pop_clip may bring back a larger clip.
        if (current && current->empty()) break;
        append_run(list, c, transform, modulate, active, current, stage);
        break;
      case DrawList::Kind::push_clip: {
        // Saved even when there is no clip, so that the matching pop restores exactly that state.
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
        // A null material goes back to the one passed in for the item, not straight to the
        // built-in shader.
        active = c.material ? c.material.get() : material;
        break;
    }
  }
}

void Batcher::add_quad(const DrawList::Quad& q, const Transform2D& t, uint32_t m, Material* material,
                       const Rect2i* clip, const StageFrame* stage) {
  if (clip && clip->empty()) return;
  // The vertices add_texture_rect records, in its order, without reading them back.
  BlendMode blend = material ? material->blend_mode() : BlendMode::mix;
  // Read before write_quad grows the array, so that write_stage fills the entries of these same
  // four vertices.
  const uint32_t base = uint32_t(_vertices.size());
  const bool staged = material && material->has_vertex_stage();
  const StageFrame frame = staged && !stage ? plain_frame(t) : StageFrame{};
  const StageFrame& f = stage ? *stage : frame;
  const Transform2D& canvas = staged ? f.canvas_to_target : Transform2D{};
  const bool merge = joins(q.texture, material, blend, clip, canvas);
  _break = false;
  if (!merge) open_batch(q.texture, material, blend, clip, canvas);
  write_quad(q.rect, q.uv, q.color, t, m);
  if (staged) {
    const float x0 = q.rect.position.x, y0 = q.rect.position.y, x1 = x0 + q.rect.size.x,
                y1 = y0 + q.rect.size.y;
    const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    write_stage(base, 4, f, [&](uint32_t i) { return corners[i]; });
  }
}

void Batcher::append_run(const DrawList& list, const DrawList::Command& c, const Transform2D& t, uint32_t m,
                         Material* material, const std::optional<Rect2i>& clip, const StageFrame* stage) {
  // Returning here leaves a pending _break for the next run that really draws.
  if (c.index_count == 0) return;
  BlendMode blend = material ? material->blend_mode() : BlendMode::mix;
  Texture* texture = c.texture.get();
  uint32_t base = uint32_t(_vertices.size());
  const bool staged = material && material->has_vertex_stage();
  const StageFrame frame = staged && !stage ? plain_frame(t) : StageFrame{};
  const StageFrame& f = stage ? *stage : frame;
  const Transform2D& canvas = staged ? f.canvas_to_target : Transform2D{};
  const Rect2i* clip_px = clip ? &*clip : nullptr;
  const bool merge = joins(texture, material, blend, clip_px, canvas);
  _break = false;
  if (!merge) open_batch(texture, material, blend, clip_px, canvas);
  const Vertex* src = list.vertices().data() + c.first_vertex;
  const size_t old_size = _vertices.size();
  const uint32_t n = c.vertex_count;
  _vertices.resize(old_size + n);
  Vertex* dst = _vertices.data() + old_size;
  // Multiplying by 255 returns the same channel, (200 * 255 + 127) / 255 = 200, so this shorter
  // loop gives the same colours.
  if (m == 0xffffffffu) {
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
  // Positions come from the source list because those in _vertices are already transformed to the
  // target.
  if (staged) write_stage(base, n, f, [src](uint32_t i) { return Vec2{src[i].x, src[i].y}; });
  const uint32_t* idx = list.indices().data() + c.first_index;
  const size_t old_idx = _indices.size();
  _indices.resize(old_idx + c.index_count);
  uint32_t* out = _indices.data() + old_idx;
  // A run's indices count from its own first vertex: index 2 written after 100 vertices becomes
  // 102.
  for (uint32_t i = 0; i < c.index_count; ++i) out[i] = idx[i] + base;
  _batches.back().index_count += c.index_count;
}

}  // namespace engine
