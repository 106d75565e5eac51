#pragma once
// A node that draws in 2D: a transform (position, rotation, scale, skew) relative to its
// parent item, colour modulation for itself and its children, visibility, a z index (relative
// to the parent's or absolute), y-sorting of its children, a material and an optional clip
// rectangle. What it draws is recorded by _draw() into a draw list that is kept until
// queue_redraw() asks for a new one, so an item that does not change costs no recording.
// The bounds of that drawing (or a rectangle the item states beforehand) let the canvas
// renderer skip an item that lies wholly outside the view: it then adds nothing to the frame.
// Owned by its parent like every node; main thread only.

#include "engine/core/node.h"
#include "engine/render/canvas_changes.h"
#include "engine/render/color.h"
#include "engine/render/draw_list.h"
#include "engine/render/geometry.h"
#include "engine/render/material.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace engine {

enum class ZMode : uint8_t { relative, absolute };
enum class Culling : uint8_t { by_bounds, off };
enum class ViewTracking { off, on };

// Where the target lies for an item while the canvas renderer walks it this frame.
struct CanvasView {
  Transform2D to_target;  // the item's coordinates to target pixels
  Vec2 target_size;       // pixels of the window or render target drawn into
  // The box around the part of the target the item can reach (inside its clips), in the
  // item's own coordinates and in those of its canvas layer (the world, for the main canvas
  // under a camera).
  Rect2 local_rect;
  Rect2 canvas_rect;
};

// What the canvas walk reads of an item every frame besides its transform, kept beside that of
// every other item rather than in the node: the walk then reads the node's transform (the line
// that moving it writes) and a dense array, instead of a few cache lines scattered over each
// node. Slots are handed out when an item is made and taken back when it goes; a slot's memory
// never moves (blocks of BLOCK slots, never freed). Main thread only, as every node.
struct alignas(64) CanvasItemState {
  enum Flag : uint16_t {
    VISIBLE = 1 << 0,
    DIRTY = 1 << 1,  // a redraw is queued
    Y_SORT = 1 << 2,
    USE_PARENT_MATERIAL = 1 << 3,
    TRACK_VIEW = 1 << 4,
    HAS_DRAWING = 1 << 5,  // the recorded list is not empty
    Z_RELATIVE = 1 << 6,
    CULL = 1 << 7,          // Culling::by_bounds
    TINTED = 1 << 8,        // modulate is not white
    SELF_TINTED = 1 << 9,   // self modulate is not white
    HAS_CLIP = 1 << 10,
    HAS_SUBTREE = 1 << 11,  // a subtree box is stated
    HAS_HINT = 1 << 12,     // `bounds` is the stated hint
    SINGLE_QUAD = 1 << 13,  // the recorded list is one rectangle, the one below
    HAS_MATERIAL = 1 << 14,
  };
  // The stated hint, else the bounds of the recorded drawing.
  Rect2 bounds;
  // The recorded rectangle (see DrawList::Quad).
  Rect2 rect;
  Rect2 uv;
  Texture* texture = nullptr;
  uint32_t color = 0;
  uint16_t flags = VISIBLE | DIRTY | Z_RELATIVE | CULL;
  int16_t z_index = 0;  // within Z_MIN..Z_MAX

  DrawList::Quad quad() const { return {rect, uv, color, texture}; }

  bool has(uint16_t f) const { return (flags & f) != 0; }
  void set(uint16_t f, bool on) { flags = uint16_t(on ? flags | f : flags & ~f); }
};

class CanvasItemSlots {
 public:
  static constexpr uint32_t BLOCK_BITS = 12;
  static constexpr uint32_t BLOCK = 1u << BLOCK_BITS;
  static constexpr uint32_t MAX_BLOCKS = 1u << 14;

  static CanvasItemState& state(uint32_t slot) { return _states[slot >> BLOCK_BITS][slot & (BLOCK - 1)]; }
  // A slot holding a fresh state.
  static uint32_t acquire();
  static void release(uint32_t slot);

 private:
  static CanvasItemState* _states[MAX_BLOCKS];
};

class CanvasItem : public Node {
 public:
  static constexpr int Z_MIN = -4096;
  static constexpr int Z_MAX = 4096;

  explicit CanvasItem(std::string name = {});
  ~CanvasItem() override;

  // Items, whatever their class, are made in ItemMemory::items() (see item_memory.h).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* p, std::size_t size);
  static void operator delete(void* p, std::size_t size, std::align_val_t align);

  // The position is the transform's translation: moving touches nothing else.
  void set_position(Vec2 p) {
    if (_xform.tx == p.x && _xform.ty == p.y) return;
    _xform.tx = p.x;
    _xform.ty = p.y;
    note_canvas_change();
  }
  Vec2 position() const { return _xform.origin(); }
  void set_rotation(float radians) { _rotation = radians, update_transform(); }
  float rotation() const { return _rotation; }
  void set_scale(Vec2 s) { _scale = s, update_transform(); }
  Vec2 scale() const { return _scale; }
  // Horizontal shear in radians: x moves by tan(skew) * y.
  void set_skew(float radians) { _skew = radians, update_transform(); }
  float skew() const { return _skew; }
  const Transform2D& transform() const { return _xform; }
  // Transform into the coordinates of the canvas layer (or the canvas) the item is drawn in.
  Transform2D global_transform() const;
  Vec2 global_position() const { return global_transform().origin(); }

  // Multiplies this item and its children.
  void set_modulate(Color c) {
    _modulate = c, _state->set(CanvasItemState::TINTED, !(c == Color::white())), note_canvas_change();
  }
  Color modulate() const { return _modulate; }
  // Multiplies this item alone.
  void set_self_modulate(Color c) {
    _self_modulate = c, _state->set(CanvasItemState::SELF_TINTED, !(c == Color::white())), note_canvas_change();
  }
  Color self_modulate() const { return _self_modulate; }

  void set_visible(bool v) {
    if (visible() != v) _state->set(CanvasItemState::VISIBLE, v), note_canvas_change();
  }
  bool visible() const { return _state->has(CanvasItemState::VISIBLE); }
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible, and so is every item above it.
  bool is_visible_in_tree() const;

  // Clamped to Z_MIN..Z_MAX; with ZMode::relative the parent's z is added.
  void set_z_index(int z);
  int z_index() const { return _state->z_index; }
  void set_z_mode(ZMode mode) {
    _state->set(CanvasItemState::Z_RELATIVE, mode == ZMode::relative), note_canvas_change();
  }
  ZMode z_mode() const { return _state->has(CanvasItemState::Z_RELATIVE) ? ZMode::relative : ZMode::absolute; }
  // The z this item is sorted by, after adding the parents' relative ones.
  int effective_z() const;

  // Children draw in order of their y position (ties keep the order they were added, the
  // later in front), each child's subtree with it.
  void set_y_sort(bool enabled) { _state->set(CanvasItemState::Y_SORT, enabled), note_canvas_change(); }
  bool y_sort() const { return _state->has(CanvasItemState::Y_SORT); }

  void set_material(std::shared_ptr<Material> m) {
    _material = std::move(m), _material_ptr = _material.get();
    _state->set(CanvasItemState::HAS_MATERIAL, _material_ptr != nullptr), note_canvas_change();
  }
  const std::shared_ptr<Material>& material() const { return _material; }
  // Draw with the nearest ancestor's material instead of an own one.
  void set_use_parent_material(bool use) {
    _state->set(CanvasItemState::USE_PARENT_MATERIAL, use), note_canvas_change();
  }
  bool use_parent_material() const { return _state->has(CanvasItemState::USE_PARENT_MATERIAL); }

  // Limits this item and its children to a rectangle of its own coordinates.
  void set_clip_rect(std::optional<Rect2> rect) {
    _clip = rect, _state->set(CanvasItemState::HAS_CLIP, rect.has_value()), note_canvas_change();
  }
  const std::optional<Rect2>& clip_rect() const { return _clip; }

  // Asks for _draw to run again before the next frame is drawn.
  void queue_redraw() { _state->flags |= CanvasItemState::DIRTY, note_canvas_change(); }
  bool redraw_queued() const { return _state->has(CanvasItemState::DIRTY); }
  // The recorded drawing, made again first when a redraw was queued.
  const DrawList& draw_list();
  // The box around what the item draws, in its own coordinates (its children not included):
  // the rectangle it stated with set_bounds_hint, else the bounds of its recorded drawing
  // (recorded first when needed). Empty when it draws nothing.
  Rect2 drawn_bounds();

  // States a box, in the item's coordinates, that holds its drawing and that of its whole
  // subtree (a character entity knows its cell): when the box lies outside the view the walk
  // skips the subtree without visiting it, so its items hear no view and record nothing.
  void set_subtree_bounds(std::optional<Rect2> bounds) {
    _subtree = bounds, _state->set(CanvasItemState::HAS_SUBTREE, bounds.has_value()), note_canvas_change();
  }
  const std::optional<Rect2>& subtree_bounds() const { return _subtree; }

  // With Culling::off the item draws even when its bounds lie outside the view.
  void set_culling(Culling culling) {
    _state->set(CanvasItemState::CULL, culling == Culling::by_bounds), note_canvas_change();
  }
  Culling culling() const { return _state->has(CanvasItemState::CULL) ? Culling::by_bounds : Culling::off; }

  // With ViewTracking::on the canvas renderer hands the item its view every frame it reaches
  // it (visible, in a canvas being drawn), through _view_changed, before reading its drawing;
  // view() keeps the last one, so _draw can cut its drawing to what can be seen.
  void set_view_tracking(ViewTracking tracking) {
    _state->set(CanvasItemState::TRACK_VIEW, tracking == ViewTracking::on), note_canvas_change();
  }
  const CanvasView& view() const { return _view; }

 protected:
  // Records what the item draws, in its own coordinates. Runs while the canvas renderer walks
  // the tree: it must not add, remove or move nodes.
  virtual void _draw(DrawList& list) { (void)list; }
  // With view tracking on: this frame's view, before the drawing is read. May queue_redraw()
  // (the drawing is then recorded right after) or show and hide children; must not add,
  // remove or move nodes.
  virtual void _view_changed(const CanvasView& view) { (void)view; }
  // States beforehand the box the drawing will cover (empty: nothing), so that an item off
  // screen is not even recorded; nothing returns to bounds taken from the recorded drawing.
  // The item keeps it true whenever what it draws changes.
  void set_bounds_hint(std::optional<Rect2> bounds) {
    _hint = bounds;
    _state->set(CanvasItemState::HAS_HINT, bounds.has_value());
    _state->bounds = bounds ? *bounds : _bounds;
    note_canvas_change();
  }

 private:
  friend class CanvasRenderer;

  void update_transform() {
    _xform = Transform2D::from_parts(position(), _rotation, _scale, _skew);
    note_canvas_change();
  }
  void record();

  // What the canvas walk reads every frame: the transform, starting a cache line, and the
  // item's slot (see CanvasItemSlots).
  alignas(64) Transform2D _xform;
  uint32_t _slot;
  CanvasItemState* _state;
  std::optional<Rect2> _hint;
  DrawList _list;
  Color _modulate = Color::white();
  Color _self_modulate = Color::white();
  std::optional<Rect2> _clip;
  std::optional<Rect2> _subtree;
  Rect2 _bounds;  // of _list, once recorded
  std::shared_ptr<Material> _material;
  Material* _material_ptr = nullptr;  // _material's
  float _rotation = 0.0f;
  Vec2 _scale{1.0f, 1.0f};
  float _skew = 0.0f;
  CanvasView _view;
};

}  // namespace engine
