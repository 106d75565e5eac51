#include "engine/render/canvas_renderer.h"

#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/node_kinds.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_globals.h"
#include "engine/render/texture.h"

#include <cstring>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace engine {

namespace {

// Whether a rectangle of an item's coordinates, moved into target pixels by `t`, reaches into
// `area`. Touching an edge is not reaching in: such a drawing covers no pixel of the area.
[[gnu::always_inline]] inline bool reaches(const Transform2D& t, const Rect2& r, const Rect2& area) {
  float x0, y0, x1, y1;
  if (t.b == 0.0f && t.c == 0.0f) {
    float ax = t.a * r.position.x + t.tx, bx = t.a * (r.position.x + r.size.x) + t.tx;
    float ay = t.d * r.position.y + t.ty, by = t.d * (r.position.y + r.size.y) + t.ty;
    x0 = std::min(ax, bx), x1 = std::max(ax, bx);
    y0 = std::min(ay, by), y1 = std::max(ay, by);
  } else {
    Rect2 b = t.xform_bounds(r);
    x0 = b.position.x, y0 = b.position.y, x1 = b.end().x, y1 = b.end().y;
  }
  // Written so that NaN anywhere keeps the item (drawing it is the safe side).
  return !(x1 <= area.position.x || y1 <= area.position.y || x0 >= area.end().x || y0 >= area.end().y);
}

// Asks for the transform and the slot of an item a few entries ahead of the walk: the nodes lie
// apart, and slots made one after another lie in order but reused ones may lie anywhere.
constexpr size_t PREFETCH_AHEAD = 4;
template <class Entry>
inline void prefetch_item(const Entry& e) {
  __builtin_prefetch(e.state);
  __builtin_prefetch(&static_cast<const CanvasItem*>(e.node)->transform());
}

// Chain from a node up to (and including) `top`.
void chain_to(Node* node, Node* top, std::vector<Node*>& out) {
  out.clear();
  for (Node* n = node; n; n = n->get_parent()) {
    out.push_back(n);
    if (n == top) break;
  }
}

// Whether a comes before b in a walk of the tree below `top` (parents before children).
bool precedes(Node* a, Node* b, Node* top) {
  std::vector<Node*> ca, cb;
  chain_to(a, top, ca);
  chain_to(b, top, cb);
  size_t i = ca.size(), j = cb.size();
  while (i > 0 && j > 0 && ca[i - 1] == cb[j - 1]) --i, --j;
  if (i == 0) return true;  // a is an ancestor of b
  if (j == 0) return false;
  return ca[i - 1]->index_in_parent() < cb[j - 1]->index_in_parent();
}

bool same_batches(const std::vector<Batch>& a, const std::vector<Batch>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Batch &x = a[i], &y = b[i];
    if (x.texture != y.texture || x.material != y.material || x.blend != y.blend || x.clipped != y.clipped ||
        x.first_index != y.first_index || x.index_count != y.index_count)
      return false;
    if (x.clipped && !(x.clip == y.clip)) return false;
    if (!(x.canvas_to_target == y.canvas_to_target)) return false;
  }
  return true;
}

template <class A, class B>
bool same_bytes(const A& a, const B& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

void stamp_value(const ShaderValue& v, std::vector<uint64_t>& out) {
  if (const auto* t = std::get_if<std::shared_ptr<Texture>>(&v)) out.push_back(*t ? (*t)->content_stamp() : 0);
}

}  // namespace

CanvasRenderer::CanvasRenderer()
    : _main_batch(std::make_shared<Batcher>()), _shown_batch(std::make_shared<Batcher>()) {}

CanvasRenderer::~CanvasRenderer() = default;

void CanvasRenderer::stamp_inputs(const Batcher& batch, std::vector<uint64_t>& out) {
  out.clear();
  const ShaderGlobals& globals = ShaderGlobals::instance();
  Texture* last_texture = nullptr;
  Material* last_material = nullptr;
  for (const Batch& b : batch.batches()) {
    if (b.texture && b.texture != last_texture) out.push_back(b.texture->content_stamp());
    last_texture = b.texture;
    if (!b.material || b.material == last_material) continue;
    last_material = b.material;
    const Material& m = *b.material;
    out.push_back(m.stamp());
    for (const auto& [name, value] : m.params()) stamp_value(value, out);
    // What the material leaves to the globals, the "time" that animates a shader included.
    if (const auto& shader = m.shader()) {
      for (const std::string& name : shader->declared_uniforms()) {
        if (m.param(name)) continue;
        out.push_back(globals.stamp(name));
        if (const ShaderValue* v = globals.get(name)) stamp_value(*v, out);
      }
    }
  }
}

bool CanvasRenderer::same_picture(const Batcher& batch, Vec2 screen_size, const std::optional<Color>& clear) const {
  if (!_shown || screen_size.x != _shown_size.x || screen_size.y != _shown_size.y) return false;
  if (clear.has_value() != _shown_clear.has_value() || (clear && !(*clear == *_shown_clear))) return false;
  const Batcher& shown = *_shown_batch;
  return same_batches(batch.batches(), shown.batches()) && same_bytes(batch.indices(), shown.indices()) &&
         same_bytes(batch.vertices(), shown.vertices()) &&
         same_bytes(batch.stage_vertices(), shown.stage_vertices()) && _stamps == _shown_stamps;
}

Camera2D* CanvasRenderer::find_camera(Node* root) const {
  // The first current, visible camera below root (not root itself) in tree order that no
  // canvas layer or offscreen canvas separates from it.
  Camera2D* best = nullptr;
  for (Camera2D* cam : Camera2D::all()) {
    if (!cam->current() || cam == root) continue;
    bool below = false;
    for (Node* p = cam->get_parent(); p; p = p->get_parent()) {
      if (p == root) {
        below = true;
        break;
      }
      if (p->kind_bits() & (node_kind::CANVAS_LAYER | node_kind::OFFSCREEN_CANVAS)) break;
    }
    if (!below || !cam->is_visible_in_tree()) continue;
    if (!best || precedes(cam, best, root)) best = cam;
  }
  return best;
}

CanvasRenderer::Bucket& CanvasRenderer::open_bucket(int layer, const Transform2D& view) {
  if (_buckets.size() <= _bucket_count) _buckets.emplace_back();
  Bucket& b = _buckets[_bucket_count++];
  b.layer = layer;
  b.view = view;
  b.identity = view == Transform2D{};
  b.mixed_z = false;
  b.batch.begin();
  b.order.clear();
  b.segments.clear();
  return b;
}

const CanvasRenderer::FlatTree& CanvasRenderer::flatten(Node* root) {
  FlatTree* tree = nullptr;
  for (FlatTree& t : _flat) {
    if (t.root == root) {
      tree = &t;
      break;
    }
  }
  if (!tree) {
    if (_flat.size() < MAX_FLAT_TREES) {
      tree = &_flat.emplace_back();
    } else {
      tree = &*std::min_element(_flat.begin(), _flat.end(),
                                [](const FlatTree& a, const FlatTree& b) { return a.used < b.used; });
    }
    tree->root = root;
    tree->stamp = 0;  // no node has this stamp
  }
  tree->used = _builds;
  if (tree->stamp == root->structure_stamp()) return *tree;
  tree->stamp = root->structure_stamp();
  std::vector<FlatNode>& nodes = tree->nodes;
  nodes.clear();
  const auto add = [&nodes](auto& self, Node* n) -> void {
    const size_t at = nodes.size();
    const uint32_t kind = n->kind_bits();
    auto* item = (kind & node_kind::CANVAS_ITEM) ? static_cast<CanvasItem*>(n) : nullptr;
    nodes.push_back({n, item ? item->_state : nullptr, kind, 0});
    for (const auto& child : n->children()) self(self, child.get());
    nodes[at].end = uint32_t(nodes.size());
  };
  add(add, root);
  return *tree;
}

bool CanvasRenderer::tree_changed() const { return _walk_root->structure_stamp() != _walk_stamp; }

void CanvasRenderer::collect(Node* root, Transform2D view) {
  ++_builds;
  // A walk that user code stopped by changing the tree starts again once over the new tree.
  for (int attempt = 0; attempt < 2; ++attempt) {
    _bucket_count = 0;
    _order.clear();
    _offscreen.clear();
    _visited = 0;
    _culled = 0;
    _skipped = 0;
    open_bucket(0, view);
    _clips.clear();
    const FlatTree& tree = flatten(root);
    _walk_root = root;
    _walk_stamp = tree.stamp;
    _walk_stopped = false;
    Context ctx{Transform2D{}, Color::white(), nullptr, nullptr, std::nullopt, -1, 0, 0};
    // Below a root that is no item (a canvas, a layer, a plain node) its children are walked.
    const uint32_t first = (root->kind_bits() & node_kind::CANVAS_ITEM) ? 0 : 1;
    walk(tree.nodes.data(), first, uint32_t(tree.nodes.size()), ctx);
    if (!_walk_stopped) break;
  }
}

bool CanvasRenderer::plain_leaf(const FlatNode& f, uint32_t i, const Context& ctx) {
  constexpr uint16_t mask = CanvasItemState::VISIBLE | CanvasItemState::DIRTY | CanvasItemState::TRACK_VIEW |
                            CanvasItemState::TINTED | CanvasItemState::SELF_TINTED | CanvasItemState::HAS_CLIP |
                            CanvasItemState::HAS_SUBTREE | CanvasItemState::SINGLE_QUAD |
                            CanvasItemState::HAS_MATERIAL;
  constexpr uint16_t plain = CanvasItemState::VISIBLE | CanvasItemState::SINGLE_QUAD;
  if (!(f.kind & node_kind::CANVAS_ITEM) || f.end != i + 1) return false;
  const CanvasItemState& s = *f.state;
  return (s.flags & mask) == plain && (!ctx.material || !s.has(CanvasItemState::USE_PARENT_MATERIAL));
}

uint32_t CanvasRenderer::walk_plain_leaves(const FlatNode* nodes, uint32_t i, uint32_t end, const Context& ctx) {
  // What visit_item and add_item would do for each, with what the leaves share worked out once:
  // where they go, their colour and clip, their z while it stays the same, and the batch while
  // they keep to one texture.
  Bucket& b = _buckets[ctx.bucket];
  const Transform2D parent = ctx.transform;
  const bool parent_moves_only = parent.a == 1.0f && parent.b == 0.0f && parent.c == 0.0f && parent.d == 1.0f;
  const bool identity = b.identity;
  const Transform2D view = b.view;
  const bool white = ctx.modulate == Color::white();
  const uint32_t modulate = white ? 0xffffffffu : ctx.modulate.to_rgba8();
  const Rect2 target{{}, _screen};
  const Rect2 area = ctx.clip ? ctx.clip->intersection(target) : target;
  const Rect2i* clip = ctx.clip_index >= 0 ? &_clips[size_t(ctx.clip_index)] : nullptr;
  // Listed in the draw order, not drawn: a clear colour or an empty clip.
  const bool hidden = (!white && ctx.modulate.a <= 0.0f) || (clip && clip->empty());
  // The z of the last leaf's z index and mode, and the segment's.
  int32_t z_key = -1;
  int z = 0;
  bool segment_open = !b.segments.empty();
  int segment_z = segment_open ? b.segments.back().z : 0;
  // The texture of the batch the last leaf went into, while nothing came between.
  const Texture* joined = nullptr;
  bool joined_known = false;
  size_t visited = 0, culled = 0;
  for (; i < end && plain_leaf(nodes[i], i, ctx); ++i) {
    if (i + PREFETCH_AHEAD < end && (nodes[i + PREFETCH_AHEAD].kind & node_kind::CANVAS_ITEM))
      prefetch_item(nodes[i + PREFETCH_AHEAD]);
    const FlatNode& f = nodes[i];
    const CanvasItemState& s = *f.state;
    auto* item = static_cast<CanvasItem*>(f.node);
    Transform2D t = item->_xform;
    if (parent_moves_only)
      t.tx += parent.tx, t.ty += parent.ty;
    else
      t = parent * t;
    const Transform2D full = identity ? t : view * t;
    if (s.has(CanvasItemState::HAS_HINT) && (s.bounds.size.x == 0.0f || s.bounds.size.y == 0.0f)) continue;
    ++visited;
    if (s.has(CanvasItemState::CULL) && !reaches(full, s.bounds, area)) {
      ++culled;
      continue;
    }
    const int32_t key = int32_t(uint16_t(s.z_index)) | (s.has(CanvasItemState::Z_RELATIVE) ? 0x10000 : 0);
    if (key != z_key) {
      z_key = key;
      z = s.has(CanvasItemState::Z_RELATIVE) ? std::clamp(ctx.z + s.z_index, CanvasItem::Z_MIN, CanvasItem::Z_MAX)
                                             : int(s.z_index);
    }
    if (!segment_open || segment_z != z) {
      open_segment(b, z);
      segment_open = true;
      segment_z = z;
      joined_known = false;
    }
    b.order.push_back(item);
    if (hidden) continue;
    if (joined_known && s.texture == joined) {
      b.batch.add_joined_quad(s.rect, s.uv, s.color, full, modulate);
    } else {
      b.batch.add_plain_quad(s.texture, s.rect, s.uv, s.color, full, modulate, clip);
      joined = s.texture;
      joined_known = true;
    }
  }
  _visited += visited;
  _culled += culled;
  return i;
}

void CanvasRenderer::walk(const FlatNode* nodes, uint32_t begin, uint32_t end, const Context& ctx) {
  for (uint32_t i = begin; i < end && !_walk_stopped;) {
    if (i + PREFETCH_AHEAD < end && (nodes[i + PREFETCH_AHEAD].kind & node_kind::CANVAS_ITEM))
      prefetch_item(nodes[i + PREFETCH_AHEAD]);
    const FlatNode& f = nodes[i];
    if (f.kind & node_kind::CANVAS_ITEM) {
      if (plain_leaf(f, i, ctx)) {
        i = walk_plain_leaves(nodes, i, end, ctx);
        continue;
      }
      auto* item = static_cast<CanvasItem*>(f.node);
      Context c;
      if (visit_item(item, f, ctx, c) && f.end > i + 1) {
        // With one child there is nothing to sort.
        if (f.state->has(CanvasItemState::Y_SORT) && nodes[i + 1].end < f.end)
          walk_sorted(nodes, i + 1, f.end, c);
        else
          walk(nodes, i + 1, f.end, c);
      }
      i = f.end;
    } else if (f.kind & node_kind::CANVAS_LAYER) {
      auto* layer = static_cast<CanvasLayer*>(f.node);
      if (layer->visible()) {
        Transform2D view = layer->transform();
        if (layer->follow_camera() == FollowCamera::yes && _camera) view = view * _camera->view_transform(_screen);
        const size_t index = _bucket_count;
        open_bucket(layer->layer(), view);
        const Context c{Transform2D{}, Color::white(), nullptr, nullptr, std::nullopt, -1, 0, index};
        walk(nodes, i + 1, f.end, c);
      }
      i = f.end;
    } else if (f.kind & node_kind::OFFSCREEN_CANVAS) {
      _offscreen.push_back(static_cast<OffscreenCanvas*>(f.node));
      i = f.end;
    } else {
      ++i;  // a plain node: its children follow, drawn as if they were its parent's
    }
  }
}

void CanvasRenderer::walk_sorted(const FlatNode* nodes, uint32_t begin, uint32_t end, const Context& ctx) {
  // Sort by y where the child will stand; ties keep their order (the later in front). The
  // scratch is shared by nested sorts, so it is read by index.
  const size_t start = _sort_scratch.size();
  const Transform2D& t = ctx.transform;
  uint32_t n = 0;
  for (uint32_t i = begin; i < end; i = nodes[i].end) {
    float y = 0.0f;
    if (nodes[i].kind & node_kind::CANVAS_ITEM) {
      const Transform2D& x = static_cast<CanvasItem*>(nodes[i].node)->_xform;
      y = t.b * x.tx + t.d * x.ty + t.ty;
      if (std::isnan(y)) y = std::numeric_limits<float>::infinity();
    }
    _sort_scratch.push_back({y, n++, i, nodes[i].end});
  }
  std::sort(
      _sort_scratch.begin() + std::ptrdiff_t(start), _sort_scratch.end(),
      [](const SortKey& a, const SortKey& b) { return a.y < b.y || (a.y == b.y && a.order < b.order); });
  for (size_t i = start; i < start + n && !_walk_stopped; ++i) {
    if (i + PREFETCH_AHEAD < start + n) {
      const FlatNode& ahead = nodes[_sort_scratch[i + PREFETCH_AHEAD].begin];
      if (ahead.kind & node_kind::CANVAS_ITEM) prefetch_item(ahead);
    }
    const SortKey key = _sort_scratch[i];
    walk(nodes, key.begin, key.end, ctx);
  }
  _sort_scratch.resize(start);
}

void CanvasRenderer::open_segment(Bucket& bucket, int z) {
  if (!bucket.segments.empty()) {
    if (bucket.segments.back().z > z) bucket.mixed_z = true;
    bucket.batch.break_run();
  }
  bucket.segments.push_back({z, uint32_t(bucket.batch.batches().size()), uint32_t(bucket.order.size())});
}

[[gnu::always_inline]] inline void CanvasRenderer::add_item(Bucket& bucket, CanvasItem* item,
                                                             const CanvasItemState& s, const Transform2D& full,
                                                             const Context& c) {
  if (bucket.segments.empty() || bucket.segments.back().z != c.z) open_segment(bucket, c.z);
  bucket.order.push_back(item);
  const Color m = s.has(CanvasItemState::SELF_TINTED) ? c.modulate * item->_self_modulate : c.modulate;
  const bool white = m == Color::white();
  if (!white && m.a <= 0.0f) return;  // listed, not drawn
  const uint32_t modulate = white ? 0xffffffffu : m.to_rgba8();
  const Rect2i* clip = c.clip_index >= 0 ? &_clips[size_t(c.clip_index)] : nullptr;
  const DrawList::Quad single = s.quad();
  const DrawList::Quad* q = s.has(CanvasItemState::SINGLE_QUAD) ? &single : nullptr;
  // What a vertex stage reads: for the item's material, or for one its list switches to.
  StageFrame frame;
  const StageFrame* stage = nullptr;
  if ((c.material && c.material->has_vertex_stage()) || (!q && item->_list.commands().size() > 1)) {
    const bool own = !c.owner || c.owner == &c.transform;
    frame.to_owner = own ? Transform2D{} : c.owner->inverse() * c.transform;
    frame.owner_pos = own ? c.transform.origin() : c.owner->origin();
    frame.canvas_to_target = bucket.identity ? Transform2D{} : bucket.view;
    stage = &frame;
  }
  if (q)
    bucket.batch.add_quad(*q, full, modulate, c.material, clip, stage);
  else
    bucket.batch.add_packed(item->_list, full, modulate, c.material, clip, stage);
}

bool CanvasRenderer::visit_item(CanvasItem* item, const FlatNode& f, const Context& ctx, Context& c) {
  // Of a plain item the walk reads its transform and its slot; the rest of the node only for
  // what a flag says is set.
  const CanvasItemState& s = *f.state;
  if (!s.has(CanvasItemState::VISIBLE)) return false;
  c.transform = ctx.transform * item->_xform;
  c.modulate = s.has(CanvasItemState::TINTED) ? ctx.modulate * item->_modulate : ctx.modulate;
  if (s.has(CanvasItemState::HAS_MATERIAL)) {
    c.material = item->_material_ptr;
    c.owner = &c.transform;
  } else if (s.has(CanvasItemState::USE_PARENT_MATERIAL)) {
    c.material = ctx.material;
    c.owner = ctx.owner;
  } else {
    c.material = nullptr;
    c.owner = nullptr;
  }
  c.z = s.has(CanvasItemState::Z_RELATIVE) ? std::clamp(ctx.z + s.z_index, CanvasItem::Z_MIN, CanvasItem::Z_MAX)
                                           : int(s.z_index);
  c.bucket = ctx.bucket;
  c.clip = ctx.clip;
  c.clip_index = ctx.clip_index;
  const Bucket& b = _buckets[ctx.bucket];
  const Transform2D full = b.identity ? c.transform : b.view * c.transform;
  if (s.has(CanvasItemState::HAS_CLIP)) {
    Rect2 r = full.xform_bounds(*item->_clip);
    c.clip = c.clip ? c.clip->intersection(r) : r;
    c.clip_index = int32_t(_clips.size());
    _clips.push_back(Batcher::clip_pixels(*c.clip));
  }
  const Rect2 target{{}, _screen};
  const bool cull = s.has(CanvasItemState::CULL);
  if (cull && s.has(CanvasItemState::HAS_SUBTREE) &&
      !reaches(full, *item->_subtree, c.clip ? c.clip->intersection(target) : target)) {
    ++_skipped;
    return false;
  }
  // What the item's own code runs here must leave the tree as it is; if it does not, the walk
  // stops rather than read nodes that may be gone.
  const auto stop_if_changed = [this] {
    if (!tree_changed()) return false;
    _walk_stopped = true;
    return true;
  };
  if (s.has(CanvasItemState::TRACK_VIEW)) {
    const Rect2 area = c.clip ? c.clip->intersection(target) : target;
    CanvasView view;
    view.to_target = full;
    view.target_size = _screen;
    view.local_rect = full.inverse().xform_bounds(area);
    view.canvas_rect = b.identity ? area : b.view.inverse().xform_bounds(area);
    item->_view = view;
    item->_view_changed(view);
    if (stop_if_changed()) return false;
  }
  // Its own drawing: an item that states its bounds is recorded only when it can be seen.
  bool draws;
  if (s.has(CanvasItemState::HAS_HINT)) {
    draws = s.bounds.size.x != 0.0f && s.bounds.size.y != 0.0f;
  } else {
    if (s.has(CanvasItemState::DIRTY)) {
      item->record();
      if (stop_if_changed()) return false;
    }
    draws = s.has(CanvasItemState::HAS_DRAWING);
  }
  if (draws) {
    ++_visited;
    if (cull && !reaches(full, s.bounds, c.clip ? c.clip->intersection(target) : target)) {
      ++_culled;
    } else {
      if (s.has(CanvasItemState::DIRTY)) {
        item->record();
        if (stop_if_changed()) return false;
      }
      if (s.has(CanvasItemState::HAS_DRAWING)) add_item(_buckets[ctx.bucket], item, s, full, c);
    }
  }
  return true;
}

void CanvasRenderer::emit(Batcher& out) {
  // Layers in layer order (equal layers as they were met), each layer's segments in z order
  // (equal z as they were met).
  _bucket_order.resize(_bucket_count);
  for (size_t i = 0; i < _bucket_count; ++i) _bucket_order[i] = i;
  std::stable_sort(_bucket_order.begin(), _bucket_order.end(),
                   [this](size_t a, size_t b) { return _buckets[a].layer < _buckets[b].layer; });
  size_t filled = 0;
  for (size_t i = 0; i < _bucket_count; ++i) filled += _buckets[i].order.empty() ? 0 : 1;
  for (size_t bi : _bucket_order) {
    Bucket& b = _buckets[bi];
    if (b.order.empty()) continue;
    if (filled == 1 && b.segments.size() == 1 && out.batches().empty() && out.vertices().empty()) {
      // The frame is this one layer, already in order: its buffers become the frame's.
      out.swap(b.batch);
      _order.swap(b.order);
      continue;
    }
    const uint32_t base = out.append_vertices(b.batch);
    const size_t segments = b.segments.size();
    _segment_order.resize(segments);
    for (size_t s = 0; s < segments; ++s) _segment_order[s] = uint32_t(s);
    if (b.mixed_z) {
      std::stable_sort(_segment_order.begin(), _segment_order.end(),
                       [&b](uint32_t x, uint32_t y) { return b.segments[x].z < b.segments[y].z; });
    }
    const size_t batch_count = b.batch.batches().size();
    for (uint32_t s : _segment_order) {
      const Segment& seg = b.segments[s];
      const size_t batch_end = s + 1 < segments ? b.segments[s + 1].first_batch : batch_count;
      const size_t item_end = s + 1 < segments ? b.segments[s + 1].first_item : b.order.size();
      out.append(b.batch, seg.first_batch, batch_end - seg.first_batch, base);
      _order.insert(_order.end(), b.order.begin() + std::ptrdiff_t(seg.first_item),
                    b.order.begin() + std::ptrdiff_t(item_end));
    }
  }
}

void CanvasRenderer::build(Node* root, Vec2 screen_size, Batcher& out) {
  SceneTree::run_before_draw_hooks();  // deferred layout lands before positions are read
  _screen = screen_size;
  _offscreen.clear();
  // Copies of trees no longer drawn (a closed canvas, a root gone) are let go.
  std::erase_if(_flat, [this](const FlatTree& t) { return _builds - t.used > FLAT_TREE_IDLE_BUILDS; });
  _camera = root ? find_camera(root) : nullptr;
  out.begin();
  if (!root) {
    _order.clear();
    _visited = _culled = _skipped = 0;
    return;
  }
  collect(root, _camera ? _camera->view_transform(screen_size) : Transform2D{});
  emit(out);
}

void CanvasRenderer::draw_canvas(OffscreenCanvas* canvas, Renderer& renderer, size_t depth) {
  if (!canvas->wants_draw()) return;
  if (_sub_batches.size() <= depth) _sub_batches.push_back(std::make_unique<Batcher>());
  Batcher& batch = *_sub_batches[depth];
  _screen = canvas->target()->size();
  _camera = find_camera(canvas);
  Transform2D view = canvas->view_transform();
  if (_camera) view = view * _camera->view_transform(_screen);
  _offscreen.clear();
  batch.begin();
  collect(canvas, view);
  emit(batch);
  // Canvases inside this one are drawn into their targets first, so that what this one draws
  // can sample them in the same frame (masks under a world drawn at a render scale).
  std::vector<OffscreenCanvas*> inner = std::move(_offscreen);
  _offscreen.clear();
  if (depth + 1 < MAX_CANVAS_DEPTH) {
    for (OffscreenCanvas* c : inner) draw_canvas(c, renderer, depth + 1);
  }
  renderer.render(batch, canvas->target().get(), {}, canvas->clear_color());
  canvas->mark_drawn();
}

bool CanvasRenderer::nothing_changed(Node* root, Vec2 screen_size, const std::optional<Color>& clear) {
  if (!_shown || _force_redraw || safety_redraw_due()) return false;
  if (root != _built_root || !root || root->structure_stamp() != _built_structure ||
      canvas_change_count != _built_changes)
    return false;
  if (screen_size.x != _shown_size.x || screen_size.y != _shown_size.y) return false;
  if (clear.has_value() != _shown_clear.has_value() || (clear && !(*clear == *_shown_clear))) return false;
  // The tree is as it was, so the canvases the last build found are still there.
  for (OffscreenCanvas* canvas : _offscreen)
    if (canvas->wants_draw()) return false;
  stamp_inputs(*_shown_batch, _stamps);
  return _stamps == _shown_stamps;
}

bool CanvasRenderer::draw(Node* root, Renderer& renderer, Vec2 screen_size, std::optional<Color> clear) {
  const bool skipping = _unchanged == UnchangedFrames::skip;
  if (skipping) {
    // Nothing the last build read has changed since: the frame is the picture the window
    // shows, without building it again.
    SceneTree::run_before_draw_hooks();
    if (nothing_changed(root, screen_size, clear)) {
      if (_skipped_in_row < SAFETY_REDRAW_FRAMES) ++_skipped_in_row;
      _last_skipped = true;
      renderer.keep_screen(_shown_batch, screen_size, clear);
      return false;
    }
  }
  // Taken before the build: a change made while it runs (by an item's own drawing code) is
  // seen by the next frame.
  _built_root = root;
  _built_structure = root ? root->structure_stamp() : 0;
  _built_changes = canvas_change_count;
  Batcher& batch = *_main_batch;
  build(root, screen_size, batch);
  // Offscreen canvases found while building: each is its own small canvas, drawn first.
  std::vector<OffscreenCanvas*> canvases = _offscreen;
  std::vector<CanvasItem*> main_order = std::move(_order);
  size_t visited = _visited, culled = _culled, skipped = _skipped;
  Camera2D* camera = _camera;
  for (OffscreenCanvas* canvas : canvases) draw_canvas(canvas, renderer, 0);
  _camera = camera;
  _screen = screen_size;
  _order = std::move(main_order);
  _visited = visited;
  _culled = culled;
  _skipped = skipped;
  _offscreen = std::move(canvases);
  // The stamps are read after the offscreen canvases were drawn: a canvas that drew this frame
  // has a new picture in its texture.
  if (skipping) stamp_inputs(batch, _stamps);
  if (skipping && !_force_redraw && !safety_redraw_due() && same_picture(batch, screen_size, clear)) {
    if (_skipped_in_row < SAFETY_REDRAW_FRAMES) ++_skipped_in_row;
    _last_skipped = true;
    renderer.keep_screen(_shown_batch, screen_size, clear);
    return false;
  }
  renderer.render(batch, nullptr, screen_size, clear);
  _force_redraw = false;
  _last_skipped = false;
  _skipped_in_row = 0;
  _shown = true;
  _shown_size = screen_size;
  _shown_clear = clear;
  std::swap(_main_batch, _shown_batch);
  std::swap(_stamps, _shown_stamps);
  return true;
}

}  // namespace engine
