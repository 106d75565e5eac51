/*
 * Gives each canvas item a slot of compact state and its memory, and answers questions that depend
 * on its ancestors. The constructor acquires the slot and the destructor hands it back for reuse.
 * Drawing is recorded lazily: draw_list and drawn_bounds call record when a redraw is queued, and
 * record also copies a summary of the result into the slot.
 */
#include "engine/render/canvas_item.h"

#include "engine/render/canvas_layer.h"
#include "engine/render/item_memory.h"
#include "engine/render/node_kinds.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace engine {

CanvasItemState* CanvasItemSlots::_states[CanvasItemSlots::MAX_BLOCKS];

namespace {

static_assert(sizeof(CanvasItemState) == 64, "a slot is one cache line");

struct SlotCount {
  uint32_t made = 0;  // slots handed out at least once
  std::vector<uint32_t> free;
};

// Leaked on purpose: items with static storage may go after any other static.
SlotCount& slot_count() {
  static SlotCount* c = new SlotCount;
  return *c;
}

}  // namespace

uint32_t CanvasItemSlots::acquire() {
  SlotCount& c = slot_count();
  uint32_t slot;
  if (!c.free.empty()) {
    slot = c.free.back();
    c.free.pop_back();
  } else {
    slot = c.made;
    const uint32_t block = slot >> BLOCK_BITS;
    if (block >= MAX_BLOCKS) throw std::length_error("too many canvas items");
    // Blocks are added one at a time and not moved, so the _state pointers that items hold stay
    // valid as more slots are made.
    if (!_states[block]) _states[block] = new CanvasItemState[BLOCK];
    ++c.made;
  }
  // A reused slot still holds its last owner's values, so it is reset before it is handed out.
  state(slot) = CanvasItemState{};
  return slot;
}

void CanvasItemSlots::release(uint32_t slot) { slot_count().free.push_back(slot); }

CanvasItem::CanvasItem(std::string name)
    : Node(std::move(name)),
      _slot(CanvasItemSlots::acquire()),
      _state(&CanvasItemSlots::state(_slot)) {
  add_kind_bits(node_kind::CANVAS_ITEM);
}

CanvasItem::~CanvasItem() { CanvasItemSlots::release(_slot); }

void* CanvasItem::operator new(std::size_t size) {
  return operator new(size, std::align_val_t(alignof(std::max_align_t)));
}

void* CanvasItem::operator new(std::size_t size, std::align_val_t align) {
  if constexpr (!ItemMemory::ITEMS_IN_BLOCKS) return ::operator new(size, align);
  return ItemMemory::items().allocate(size, std::size_t(align));
}

// Must name the same alignment as the plain operator new, so that the block is released with the
// values it was allocated with.
void CanvasItem::operator delete(void* p, std::size_t size) {
  operator delete(p, size, std::align_val_t(alignof(std::max_align_t)));
}

void CanvasItem::operator delete(void* p, std::size_t size, std::align_val_t align) {
  if constexpr (!ItemMemory::ITEMS_IN_BLOCKS) {
    ::operator delete(p, align);
    return;
  }
  ItemMemory::items().release(p, size, std::size_t(align));
}

Transform2D CanvasItem::global_transform() const {
  Transform2D t = transform();
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    // A canvas layer or an offscreen canvas is where the item's canvas begins.
    if (kind & (node_kind::CANVAS_LAYER | node_kind::OFFSCREEN_CANVAS)) break;
    // The parent's transform goes on the left because it applies after the child's; nodes of other
    // kinds in between add nothing.
    if (kind & node_kind::CANVAS_ITEM) t = static_cast<CanvasItem*>(p)->transform() * t;
  }
  return t;
}

// Unlike global_transform, the walk does not stop at a canvas layer: a hidden ancestor beyond it
// hides the item too.
bool CanvasItem::is_visible_in_tree() const {
  if (!visible()) return false;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    if ((kind & node_kind::CANVAS_ITEM) && !static_cast<CanvasItem*>(p)->visible()) return false;
    if ((kind & node_kind::CANVAS_LAYER) && !static_cast<CanvasLayer*>(p)->visible()) return false;
  }
  return true;
}

void CanvasItem::set_z_index(int z) {
  // Clamped before narrowing, since 70000 cast straight to 16 bits would wrap to 4464.
  _state->z_index = int16_t(std::clamp(z, Z_MIN, Z_MAX));
  note_canvas_change();
}

int CanvasItem::effective_z() const {
  int z = z_index();
  if (z_mode() == ZMode::absolute) return z;
  for (Node* p = get_parent(); p; p = p->get_parent()) {
    uint32_t kind = p->kind_bits();
    if (kind & node_kind::CANVAS_LAYER) break;
    if (!(kind & node_kind::CANVAS_ITEM)) continue;
    auto* item = static_cast<CanvasItem*>(p);
    z += item->z_index();
    // An absolute ancestor's own z still counts, but nothing above it does: z 2 under an absolute
    // 5 under a 10 gives 7.
    if (item->z_mode() == ZMode::absolute) break;
  }
  return std::clamp(z, Z_MIN, Z_MAX);
}

void CanvasItem::record() {
  _list.clear();
  // Cleared before _draw, so that a flag set while drawing is not wiped and leads to another
  // recording.
  _state->flags &= uint16_t(~CanvasItemState::DIRTY);
  _draw(_list);
  _bounds = _list.bounds();
  // _draw may have stated a hint: the slot's bounds follow whichever holds.
  CanvasItemState& s = *_state;
  if (!_hint) s.bounds = _bounds;
  s.set(CanvasItemState::HAS_DRAWING, !_list.empty());
  const DrawList::Quad* q = _list.single_quad();
  s.set(CanvasItemState::SINGLE_QUAD, q != nullptr);
  // Without a single quad these fields keep their old values, so SINGLE_QUAD must be checked
  // before reading them.
  if (q) s.rect = q->rect, s.uv = q->uv, s.color = q->color, s.texture = q->texture;
}

const DrawList& CanvasItem::draw_list() {
  if (redraw_queued()) record();
  return _list;
}

Rect2 CanvasItem::drawn_bounds() {
  // A hint answers at once, without recording a queued redraw.
  if (_hint) return *_hint;
  if (redraw_queued()) record();
  return _bounds;
}

}  // namespace engine
