#pragma once
// Gathers the draw lists of one frame, in drawing order, into one vertex buffer and as few
// draw calls as the state allows: consecutive runs that share texture, material, blend mode
// and clip rectangle become one batch. Reused frame after frame (begin() keeps capacity).

#include "engine/render/blend_mode.h"
#include "engine/render/draw_list.h"
#include "engine/render/geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Material;
class Texture;

// What a material's vertex stage reads of a vertex besides the vertex itself: where it lies
// in the coordinates of the item whose material it draws with, and that item's origin on its
// canvas (see Shader).
struct StageVertex {
  float lx, ly;
  float ix, iy;
};

// How an item's vertices reach a vertex stage: from the item's coordinates to those of the
// item whose material it draws with (itself, or the ancestor it inherits the material from),
// that item's origin on the canvas, and the canvas's transform into target pixels.
struct StageFrame {
  Transform2D to_owner;
  Vec2 owner_pos;
  Transform2D canvas_to_target;
};

struct Batch {
  Texture* texture = nullptr;    // null: plain colour
  Material* material = nullptr;  // null: the built-in shader, mixed
  BlendMode blend = BlendMode::mix;
  bool clipped = false;
  Rect2i clip;  // target pixels, top-left origin
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  // For a material with a vertex stage: its canvas's transform into target pixels (batches of
  // different canvases do not join).
  Transform2D canvas_to_target;
};

class Batcher {
 public:
  void begin();
  // Appends a list drawn with `transform` into target coordinates, every colour multiplied by
  // `modulate`. `material` applies where the list sets none; `clip` (target pixels) limits it.
  // Runs whose material has a vertex stage read `stage` (null: the target is the canvas and
  // the item owns its material).
  void add(const DrawList& list, const Transform2D& transform, Color modulate = Color::white(),
           Material* material = nullptr, std::optional<Rect2> clip = std::nullopt,
           const StageFrame* stage = nullptr);
  // The same with the colour already packed (Color::to_rgba8) and the clip already in target
  // pixels (null: none), as the canvas renderer hands them over for every item.
  void add_packed(const DrawList& list, const Transform2D& transform, uint32_t modulate, Material* material,
                  const Rect2i* clip, const StageFrame* stage = nullptr);
  // One rectangle as DrawList::single_quad gives it, the colour and clip as for add_packed.
  void add_quad(const DrawList::Quad& quad, const Transform2D& transform, uint32_t modulate,
                Material* material, const Rect2i* clip, const StageFrame* stage = nullptr);
  // The same for an item drawn with no material (nor one of its list's): what the canvas
  // renderer hands over for most sprites.
  void add_plain_quad(Texture* texture, const Rect2& rect, const Rect2& uv, uint32_t color,
                      const Transform2D& transform, uint32_t modulate, const Rect2i* clip) {
    if (clip && clip->empty()) return;
    if (_batches.empty() || _break || !joins_plain(texture, clip))
      open_batch(texture, nullptr, BlendMode::mix, clip, Transform2D{});
    _break = false;
    write_quad(rect, uv, color, transform, modulate);
  }
  // Another rectangle for the batch the last add_plain_quad wrote into, when nothing was added
  // or broken since and this one has the same texture and clip: the walk over a run of sprites
  // of one atlas hands each one over without asking again.
  void add_joined_quad(const Rect2& rect, const Rect2& uv, uint32_t color, const Transform2D& transform,
                       uint32_t modulate) {
    write_quad(rect, uv, color, transform, modulate);
  }
  // A clip rectangle of target coordinates as the pixels it limits drawing to.
  static Rect2i clip_pixels(Rect2 rect);

  // What is added next starts a batch of its own, even where it could join the last one, so
  // that the batches up to here can be taken apart from the ones after (see append).
  void break_run() { _break = true; }
  // Appends batches [first, first + count) of `from`, whose vertices were all appended to this
  // one at `vertex_base` beforehand (append_vertices), joining the last batch where they agree.
  void append(const Batcher& from, size_t first, size_t count, uint32_t vertex_base);
  // Appends the vertices of `from` (with what its vertex stages read) that batches appended
  // later refer to; their first index here.
  uint32_t append_vertices(const Batcher& from);
  void swap(Batcher& other) noexcept;

  std::span<const Vertex> vertices() const { return _vertices.span(); }
  // One entry per vertex up to the last one a vertex stage reads; entries of vertices that no
  // vertex stage reads hold nothing meaningful. Empty when no batch has a vertex stage.
  std::span<const StageVertex> stage_vertices() const { return _stage.span(); }
  std::span<const uint32_t> indices() const { return _indices.span(); }
  const std::vector<Batch>& batches() const { return _batches; }
  size_t triangle_count() const { return _indices.size() / 3; }

 private:
  // A growable array of plain values for the vertex and index buffers: what it adds is left
  // unset (every element is written right after), and adding costs one comparison.
  template <class T>
  class PodArray {
   public:
    PodArray() = default;
    PodArray(const PodArray& other) { *this = other; }
    PodArray& operator=(const PodArray& other) {
      if (this != &other) {
        resize(other._size);
        if (_size) std::memcpy(_data, other._data, _size * sizeof(T));
      }
      return *this;
    }
    ~PodArray() { std::free(_data); }

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    T* data() { return _data; }
    const T* data() const { return _data; }
    std::span<const T> span() const { return {_data, _size}; }
    void clear() { _size = 0; }
    void resize(size_t n) {
      if (n > _capacity) reserve_for(n);
      _size = n;
    }
    // Room for n more elements at the end; their first.
    T* extend(size_t n) {
      if (_size + n > _capacity) [[unlikely]]
        reserve_for(_size + n);
      T* p = _data + _size;
      _size += n;
      return p;
    }
    void swap(PodArray& other) noexcept {
      std::swap(_data, other._data);
      std::swap(_size, other._size);
      std::swap(_capacity, other._capacity);
    }

   private:
    static_assert(std::is_trivially_copyable_v<T>);
    [[gnu::noinline]] void reserve_for(size_t n) {
      const size_t capacity = std::max({n, _capacity * 2, size_t(64)});
      void* p = std::realloc(_data, capacity * sizeof(T));
      if (!p) throw std::bad_alloc();
      _data = static_cast<T*>(p);
      _capacity = capacity;
    }

    T* _data = nullptr;
    size_t _size = 0;
    size_t _capacity = 0;
  };

  void append_run(const DrawList& list, const DrawList::Command& c, const Transform2D& t, uint32_t modulate,
                  Material* material, const std::optional<Rect2i>& clip, const StageFrame* stage);
  bool joins_plain(Texture* texture, const Rect2i* clip) const {
    const Batch& b = _batches.back();
    return b.texture == texture && !b.material && b.blend == BlendMode::mix && b.clipped == (clip != nullptr) &&
           (!clip || b.clip == *clip);
  }
  // The quad's four corners and two triangles, into the last batch.
  [[gnu::always_inline]] void write_quad(const Rect2& rect, const Rect2& uv, uint32_t rgba, const Transform2D& t, uint32_t modulate) {
    const uint32_t color = modulate == 0xffffffffu ? rgba : modulate_color(rgba, modulate);
    const float x0 = rect.position.x, y0 = rect.position.y, x1 = x0 + rect.size.x, y1 = y0 + rect.size.y;
    const float u0 = uv.position.x, v0 = uv.position.y, u1 = u0 + uv.size.x, v1 = v0 + uv.size.y;
    const uint32_t base = uint32_t(_vertices.size());
    Vertex* d = _vertices.extend(4);
    if (t.b == 0.0f && t.c == 0.0f) {
      // Neither turned nor sheared, as most are: two x and two y.
      const float l = t.a * x0 + t.tx, r = t.a * x1 + t.tx, top = t.d * y0 + t.ty, bottom = t.d * y1 + t.ty;
      d[0] = {l, top, u0, v0, color};
      d[1] = {r, top, u1, v0, color};
      d[2] = {r, bottom, u1, v1, color};
      d[3] = {l, bottom, u0, v1, color};
    } else {
      d[0] = {t.a * x0 + t.c * y0 + t.tx, t.b * x0 + t.d * y0 + t.ty, u0, v0, color};
      d[1] = {t.a * x1 + t.c * y0 + t.tx, t.b * x1 + t.d * y0 + t.ty, u1, v0, color};
      d[2] = {t.a * x1 + t.c * y1 + t.tx, t.b * x1 + t.d * y1 + t.ty, u1, v1, color};
      d[3] = {t.a * x0 + t.c * y1 + t.tx, t.b * x0 + t.d * y1 + t.ty, u0, v1, color};
    }
    uint32_t* i = _indices.extend(6);
    i[0] = base, i[1] = base + 1, i[2] = base + 2, i[3] = base, i[4] = base + 2, i[5] = base + 3;
    _batches.back().index_count += 6;
  }
  // Each channel of c times that of m (RGBA8 both), rounded.
  static uint32_t modulate_color(uint32_t c, uint32_t m) {
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) {
      const unsigned a = (c >> k) & 0xffu, b = (m >> k) & 0xffu;
      out |= ((a * b + 127) / 255) << k;
    }
    return out;
  }
  // Whether the next run may join the last batch.
  bool joins(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
             const Transform2D& canvas_to_target) const;
  void open_batch(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
                  const Transform2D& canvas_to_target);
  // Writes what the vertex stage reads for the `n` vertices from `base`, whose positions in
  // the item's coordinates `local(i)` gives.
  template <class Local>
  void write_stage(uint32_t base, uint32_t n, const StageFrame& f, Local local);

  PodArray<Vertex> _vertices;
  PodArray<uint32_t> _indices;
  PodArray<StageVertex> _stage;
  std::vector<Batch> _batches;
  std::vector<std::optional<Rect2i>> _clip_stack;
  bool _break = false;
};

}  // namespace engine
