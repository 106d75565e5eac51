#pragma once
// Gathers the draw lists of one frame, in drawing order, into one vertex buffer and as few
// draw calls as the state allows: consecutive runs that share texture, material, blend mode
// and clip rectangle become one batch. Reused frame after frame (begin() keeps capacity).

#include "engine/render/blend_mode.h"
#include "engine/render/draw_list.h"
#include "engine/render/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

  std::span<const Vertex> vertices() const { return _vertices; }
  // One entry per vertex up to the last one a vertex stage reads; entries of vertices that no
  // vertex stage reads hold nothing meaningful. Empty when no batch has a vertex stage.
  std::span<const StageVertex> stage_vertices() const { return _stage; }
  std::span<const uint32_t> indices() const { return _indices; }
  const std::vector<Batch>& batches() const { return _batches; }
  size_t triangle_count() const { return _indices.size() / 3; }

 private:
  // Growing the buffers leaves the new elements unset: every one is written right after.
  template <class T>
  struct Uninitialized : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = Uninitialized<U>;
    };
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
  };

  void append_run(const DrawList& list, const DrawList::Command& c, const Transform2D& t, uint32_t modulate,
                  Material* material, const std::optional<Rect2i>& clip, const StageFrame* stage);
  // Whether the next run may join the last batch.
  bool joins(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
             const Transform2D& canvas_to_target) const;
  void open_batch(Texture* texture, Material* material, BlendMode blend, const Rect2i* clip,
                  const Transform2D& canvas_to_target);
  // Writes what the vertex stage reads for the `n` vertices from `base`, whose positions in
  // the item's coordinates `local(i)` gives.
  template <class Local>
  void write_stage(uint32_t base, uint32_t n, const StageFrame& f, Local local);

  std::vector<Vertex, Uninitialized<Vertex>> _vertices;
  std::vector<uint32_t, Uninitialized<uint32_t>> _indices;
  std::vector<StageVertex, Uninitialized<StageVertex>> _stage;
  std::vector<Batch> _batches;
  std::vector<std::optional<Rect2i>> _clip_stack;
  bool _break = false;
};

}  // namespace engine
