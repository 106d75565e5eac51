/*
 * Gives controls their geometry, focus and themed look, and puts layout off until it is needed. A
 * change marks a control and queues it; the queue is flushed before drawing, or earlier when a
 * geometry read finds stale state. A flush measures minimum sizes from the deepest control up,
 * then places controls from the top down, because sizes depend on children and places on parents.
 * One queue serves all controls, and its busy count and flushing flag stop reads made during
 * layout from starting another flush. Handlers may destroy the control that notifies them, which
 * is why weak handles are checked after emitting.
 */
#include "engine/ui/control.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/theme.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

// Empty entries that lookups of unknown names end at, so callers always get a value.
const FrameBox& no_frame() {
  static const FrameBox f = FrameBox::none();
  return f;
}

// Themes from the nearest one up: the subtree's, then the fallback.
template <class Fn>
auto for_each_theme(const Control* c, Fn fn) -> decltype(fn(static_cast<const Theme&>(*Theme::fallback()))) {
  // A theme for which fn finds nothing does not end the search, so a subtree's theme may define a
  // few entries and leave the rest to themes further up. Nodes that are not controls are passed
  // over.
  for (const Node* n = c; n; n = n->get_parent()) {
    if (auto* ctl = dynamic_cast<const Control*>(n)) {
      if (ctl->theme())
        if (auto r = fn(*ctl->theme())) return r;
    }
  }
  return fn(*Theme::fallback());
}

// Controls with deferred layout work, in the order they were marked. A flush settles them by
// depth, parents first, so a container is placed before its children are, and repeats a few rounds
// for children that change their minimum when placed (wrapped text).
struct LayoutQueue {
  std::vector<Weak<Control>> items;
  int busy = 0;  // layout or measuring in progress: reads do not flush
  bool flushing = false;
  bool hooked = false;
};

LayoutQueue& layout_queue() {
  static auto* q = new LayoutQueue;
  return *q;
}

constexpr int MAX_LAYOUT_ROUNDS = 8;

int depth_of(const Node* n) {
  int d = 0;
  for (const Node* p = n->get_parent(); p; p = p->get_parent()) ++d;
  return d;
}

}  // namespace

// A count rather than a flag, because scopes nest: placing a container measures its children, and
// each measurement opens a scope of its own.
Control::LayoutScope::LayoutScope() { ++layout_queue().busy; }
Control::LayoutScope::~LayoutScope() { --layout_queue().busy; }

Control::Control(std::string name) : CanvasItem(std::move(name)) {}

Control::~Control() = default;

// ---------------------------------------------------------------------------------------------
// Tree

Node* Control::add_child(std::unique_ptr<Node> child) {
  if (!child) return nullptr;
  auto* ctl = dynamic_cast<Control*>(child.get());
  // Set before Node::add_child, so that an _enter_tree running inside that call does not run
  // _on_child_added a second time.
  if (ctl) ctl->_known_to_parent = true;
  Node* added = Node::add_child(std::move(child));
  if (added) _on_child_added(added);
  return added;
}

void Control::_on_child_added(Node* child) {
  auto* ctl = dynamic_cast<Control*>(child);
  if (!ctl) return;
  ctl->_leaving = false;
  // The flags are cleared and the cache is filled directly, so the first measurement under this
  // parent counts as the starting value and emits no minimum_size_changed.
  ctl->_min_dirty = false;
  ctl->_min_signal_pending = false;
  ctl->_min_cache = ctl->_measure();
  if (_places_children) {
    _queue_layout();
  } else {
    ctl->_apply_anchors();
  }
}

std::unique_ptr<Node> Control::remove_child(Node* child) {
  std::unique_ptr<Node> out = Node::remove_child(child);
  if (!out) return out;
  if (auto* ctl = dynamic_cast<Control*>(out.get())) {
    // Cleared so that _enter_tree notices the control if it is later added again through a Node
    // pointer.
    ctl->_known_to_parent = false;
    ctl->_leaving = false;
  }
  if (_places_children) _queue_layout();
  return out;
}

void Control::move_child(Node* child, std::size_t index) {
  Node::move_child(child, index);
  if (_places_children) _queue_layout();  // a grid's columns follow the order
}

void Control::clear_children() {
  // Takes children from the end, destroying each one as `gone` leaves scope. Layout is queued once
  // after the loop rather than once per child, as remove_child would do.
  while (child_count() > 0) {
    Node* c = child_at(child_count() - 1);
    std::unique_ptr<Node> gone = Node::remove_child(c);
  }
  if (_places_children) _queue_layout();
  queue_redraw();
}

Control* Control::as_control(const Weak<Node>& w) { return dynamic_cast<Control*>(w.get()); }

Control* Control::get_parent_control() const { return dynamic_cast<Control*>(get_parent()); }

UiRoot* Control::get_ui_root() const {
  for (Node* n = const_cast<Control*>(this); n; n = n->get_parent()) {
    if (auto* r = dynamic_cast<UiRoot*>(n)) return r;
  }
  return nullptr;
}

void Control::_enter_tree() {
  _leaving = false;
  // A child added through a Node pointer: make layout hear of it now.
  if (!_known_to_parent) {
    _known_to_parent = true;
    if (auto* p = get_parent_control()) p->_on_child_added(this);
  }
}

void Control::_exit_tree() {
  // Marked first, so that lays_out leaves this control out from here on. A parent that is itself
  // leaving is not queued below, since its own layout no longer matters.
  _leaving = true;
  if (UiRoot* root = get_ui_root()) root->_control_leaving(this);
  Control* p = get_parent_control();
  if (p && !p->_leaving && p->_places_children) p->_queue_layout();
  _known_to_parent = false;
}

bool Control::lays_out(const Node* child) {
  auto* c = dynamic_cast<const Control*>(child);
  return c && c->visible() && !c->_leaving;
}

// ---------------------------------------------------------------------------------------------
// Geometry

Vec2 Control::_parent_size() const {
  if (auto* p = get_parent_control()) return p->get_size();
  return _rect.size;
}

void Control::_update_canvas_transform() {
  // Shifts the position so that the pivot point stays put while scaling. At x 100 with pivot 50
  // and scale 2, the origin moves to 50, and the pivot lands on 50 + 50 * 2 = 150, where it was
  // unscaled.
  CanvasItem::set_position(_rect.position + _pivot - _pivot * _ui_scale);
  CanvasItem::set_scale(_ui_scale);
  if (_clip_contents) set_clip_rect(Rect2{{0, 0}, _rect.size});
}

// Stores a rectangle raised to the minimum size and leaves the anchor offsets alone. A plain move
// updates just the transform; a new size also redraws, notifies and places the children again.
void Control::_set_rect_internal(Rect2 r) {
  const Vec2 min = get_minimum_size();
  r.size.x = std::max({r.size.x, min.x, 0.0f});
  r.size.y = std::max({r.size.y, min.y, 0.0f});
  const bool resized_now = r.size != _rect.size;
  const bool moved = r.position != _rect.position;
  // Stored before the event and the signal go out, so handlers read the new geometry, and before
  // the children are placed against it.
  _rect = r;
  if (moved || resized_now) _update_canvas_transform();
  if (!resized_now) return;
  queue_redraw();
  Weak<Control> self(this);
  _ui_event(UiEvent::resized);
  if (!self) return;
  resized.emit();
  if (!self) return;
  _layout_children();
}

// Works out the rectangle from the parent's size: an edge lies at its anchor fraction times that
// size, plus its offset. In a parent 800 wide, anchors 0 and 1 with offsets 10 and -10 put the
// left edge at 10 and the right edge at 790.
void Control::_apply_anchors() {
  Control* p = get_parent_control();
  if (!p || p->_places_children) {
    // Top-level controls (and the root) only keep their size at least at the minimum.
    _fit_dirty = false;
    if (!p) _set_rect_internal(_rect);
    return;
  }
  // Not taken while layout or a flush is running: there the rectangle is worked out at once from
  // the parent's current size.
  if (_pending_layouts != 0 && layout_queue().busy == 0 && !layout_queue().flushing &&
      (p->_layout_dirty || p->_rect_stale())) {
    // The parent is still to be placed: place this control after it, in the same flush.
    _fit_dirty = true;
    _enqueue_layout();
    return;
  }
  _fit_dirty = false;
  const Vec2 ps = p->_rect.size;
  float l = _anchor[0] * ps.x + _offset[0];
  float t = _anchor[1] * ps.y + _offset[1];
  float r = _anchor[2] * ps.x + _offset[2];
  float b = _anchor[3] * ps.y + _offset[3];
  // Widens a span shorter than the minimum in the chosen direction. Edges 100 and 140 with a
  // minimum of 60 become 100 to 160 for end, 80 to 140 for begin, and 90 to 150 for both.
  auto grow = [](float& begin, float& end, float min, GrowDirection g) {
    float w = end - begin;
    if (w >= min) return;
    switch (g) {
      case GrowDirection::end:
        end = begin + min;
        break;
      case GrowDirection::begin:
        begin = end - min;
        break;
      case GrowDirection::both: {
        float extra = (min - w) * 0.5f;
        begin -= extra;
        end = begin + min;
        break;
      }
    }
  };
  const Vec2 min = get_minimum_size();
  grow(l, r, min.x, _grow_h);
  grow(t, b, min.y, _grow_v);
  _set_rect_internal({l, t, r - l, b - t});
}

// The inverse of the edge formula in _apply_anchors: with anchor 1 in a parent 800 wide, a right
// edge at 790 is kept as offset -10. Under a container nothing is stored, because the container
// decides the place.
void Control::_update_offsets_from_rect(Rect2 r) {
  Control* p = get_parent_control();
  if (!p || p->_places_children) return;
  const Vec2 ps = p->get_size();
  _offset[0] = r.position.x - _anchor[0] * ps.x;
  _offset[1] = r.position.y - _anchor[1] * ps.y;
  _offset[2] = r.position.x + r.size.x - _anchor[2] * ps.x;
  _offset[3] = r.position.y + r.size.y - _anchor[3] * ps.y;
}

void Control::set_position(Vec2 p) { set_rect({p, _rect.size}); }

void Control::set_size(Vec2 s) { set_rect({_rect.position, s}); }

void Control::set_rect(Rect2 r) {
  // The offsets keep what was asked for, so a minimum that shrinks later gives the room back.
  _update_offsets_from_rect(r);
  _set_rect_internal(r);
}

Transform2D Control::transform_to_root() const {
  // Settles pending placement before the transforms are read; otherwise the result could describe
  // the old layout.
  _sync_geometry();
  Transform2D m = transform();
  if (dynamic_cast<const UiRoot*>(this)) return {};
  // Parents are multiplied in on the left, so a local point passes through the nearest parent
  // first. The walk stops at the UiRoot and leaves out its own transform, so the result is in the
  // root's local space.
  for (Node* n = get_parent(); n; n = n->get_parent()) {
    if (dynamic_cast<UiRoot*>(n)) break;
    if (auto* ci = dynamic_cast<CanvasItem*>(n)) m = ci->transform() * m;
  }
  return m;
}

Rect2 Control::get_root_rect() const {
  Transform2D m = transform_to_root();
  Vec2 a = m.xform({0, 0}), b = m.xform(_rect.size);
  // Two opposite corners are mapped, and min and abs put them back in order when a negative scale
  // swaps them.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void Control::set_anchor(Side side, float fraction) {
  _anchor[int(side)] = fraction;
  _apply_anchors();
}

void Control::set_offset(Side side, float px) {
  _offset[int(side)] = px;
  _apply_anchors();
}

void Control::set_anchors(float left, float top, float right, float bottom) {
  _anchor = {left, top, right, bottom};
  _apply_anchors();
}

void Control::set_offsets(float left, float top, float right, float bottom) {
  _offset = {left, top, right, bottom};
  _apply_anchors();
}

void Control::set_grow(GrowDirection horizontal, GrowDirection vertical) {
  _grow_h = horizontal;
  _grow_v = vertical;
  _apply_anchors();
}

// Apart from Dock::full, both edges of an axis get the same anchor and offset, so the control
// starts as a point and grows to its minimum size away from the docked edge. For bottom_right with
// margin 10, a parent of 800 by 600 and a minimum of 100 by 40, it spans 690 to 790 across and 550
// to 590 down. Centred axes ignore the margin.
void Control::set_dock(Dock where, Vec2 m) {
  float ax = 0, ay = 0, ox = 0, oy = 0;
  GrowDirection gh = GrowDirection::end, gv = GrowDirection::end;
  switch (where) {
    case Dock::top_left:
      ox = m.x, oy = m.y;
      break;
    case Dock::top_right:
      ax = 1, ox = -m.x, oy = m.y, gh = GrowDirection::begin;
      break;
    case Dock::bottom_left:
      ay = 1, ox = m.x, oy = -m.y, gv = GrowDirection::begin;
      break;
    case Dock::bottom_right:
      ax = 1, ay = 1, ox = -m.x, oy = -m.y, gh = GrowDirection::begin, gv = GrowDirection::begin;
      break;
    case Dock::top_center:
      ax = 0.5f, oy = m.y, gh = GrowDirection::both;
      break;
    case Dock::bottom_center:
      ax = 0.5f, ay = 1, oy = -m.y, gh = GrowDirection::both, gv = GrowDirection::begin;
      break;
    case Dock::center:
      ax = 0.5f, ay = 0.5f, gh = GrowDirection::both, gv = GrowDirection::both;
      break;
    case Dock::full:
      _anchor = {0, 0, 1, 1};
      _offset = {m.x, m.y, -m.x, -m.y};
      _grow_h = _grow_v = GrowDirection::end;
      _apply_anchors();
      return;
  }
  _anchor = {ax, ay, ax, ay};
  _offset = {ox, oy, ox, oy};
  _grow_h = gh;
  _grow_v = gv;
  _apply_anchors();
}

// ---------------------------------------------------------------------------------------------
// Minimum size and layout

Vec2 Control::_measure() const {
  // Keeps geometry reads inside _get_minimum_size from starting a flush in the middle of
  // measuring.
  LayoutScope busy;
  Vec2 own = _get_minimum_size();
  return {std::max(own.x, _custom_min.x), std::max(own.y, _custom_min.y)};
}

// Measures again and queues whatever a changed minimum moves. It emits nothing itself:
// update_minimum_size and _settle do that, which lets this run in const reads without calling
// handlers.
void Control::_refresh_min() const {
  _min_dirty = false;  // first: a child that reads this minimum while being measured gets the old one
  const Vec2 before = _min_cache;
  _min_cache = _measure();
  if (before == _min_cache) return;
  // A changed minimum moves this control: its container places its children again (unless it is
  // placing them right now, and so reads the new value anyway), or it applies its own anchors.
  auto* self = const_cast<Control*>(this);
  Control* p = get_parent_control();
  if (p && p->_places_children) {
    if (!p->_placing && !_leaving) {
      p->_layout_dirty = true;
      p->_enqueue_layout();
    }
  } else {
    self->_fit_dirty = true;
    self->_enqueue_layout();
  }
}

void Control::set_custom_minimum_size(Vec2 s) {
  _custom_min = s;
  update_minimum_size();
}

void Control::update_minimum_size() {
  // While a signal is pending, the cache may already be newer than what listeners were told, so
  // the comparison starts from the reported value. If 50 was reported and the cache has since
  // become 80, the change is still announced. Clearing the flag next keeps _settle from announcing
  // it twice.
  const Vec2 before = _min_signal_pending ? _min_reported : _min_cache;
  _min_signal_pending = false;
  _refresh_min();
  const bool changed = before != _min_cache;
  Weak<Control> self(this);
  if (changed) {
    minimum_size_changed.emit();
    if (!self) return;
  }
  Control* p = get_parent_control();
  if (p && p->_places_children) {
    if (changed && !_leaving) p->_queue_layout();
    return;
  }
  // Anchored (or top-level): the rectangle may have to grow.
  if (_rect.size.x < _min_cache.x || _rect.size.y < _min_cache.y || changed) _apply_anchors();
}

void Control::_queue_layout() {
  _layout_dirty = true;
  // The minimum sizes up through the containers may change: they are measured again when read, and
  // a minimum that did change marks its own container for layout then (see _refresh_min).
  for (Control* c = this; c;) {
    if (!c->_min_dirty) {
      // The reported value is saved at the first mark and kept through later ones, so several
      // changes before a flush end in at most one signal from _settle, comparing the first value
      // with the last.
      if (!c->_min_signal_pending) {
        c->_min_reported = c->_min_cache;
        c->_min_signal_pending = true;
      }
      c->_min_dirty = true;
    }
    c->_enqueue_layout();
    Control* p = c->get_parent_control();
    // Stops below a parent that does not place its children. There, a changed minimum makes this
    // control apply its own anchors instead of disturbing the parent.
    if (!p || !p->_places_children) break;
    c = p;
  }
}

void Control::_enqueue_layout() {
  // The mark keeps a control from standing in the queue twice; take_queued clears it. The queue
  // holds weak handles, so a destroyed control needs no removal.
  if (_layout_queued) return;
  _layout_queued = true;
  LayoutQueue& q = layout_queue();
  // The hook is registered once, when the first control is queued, and serves every later flush
  // before drawing.
  if (!q.hooked) {
    q.hooked = true;
    SceneTree::add_before_draw_hook([] { Control::flush_layout(); });
  }
  q.items.emplace_back(this);
  // Mirrors the queue's length, so settle_layout can return after one comparison when nothing is
  // waiting.
  _pending_layouts = q.items.size();
}

// True when pending work may still change this control's rectangle. Ancestors count because moving
// or resizing one can carry through to this control. Its own _layout_dirty does not count, as that
// concerns the places of its children.
bool Control::_rect_stale() const {
  for (const Control* c = this;;) {
    if (c->_fit_dirty || c->_min_dirty) return true;
    const Control* p = c->get_parent_control();
    if (!p) return false;
    if (p->_layout_dirty) return true;
    c = p;
  }
}

void Control::settle_layout() const {
  if (_pending_layouts == 0) return;
  const LayoutQueue& q = layout_queue();
  if (q.busy != 0 || q.flushing) return;
  // Also flushes when this control's children are still to be placed, for callers that go on to
  // read them.
  if (_layout_dirty || _rect_stale()) flush_layout();
}

void Control::_sync_geometry_slow() const {
  const LayoutQueue& q = layout_queue();
  if (q.busy != 0 || q.flushing) return;
  // Tests the rectangle alone: children waiting to be placed do not affect this control's own
  // geometry, so they are no reason to flush.
  if (_rect_stale()) flush_layout();
}

namespace {

using LayoutOrder = std::vector<std::pair<int, Weak<Control>>>;

// Moves the queued controls into `order`, each once.
void take_queued(LayoutQueue& q, LayoutOrder& order, const std::function<void(Control*)>& unmark) {
  std::vector<Weak<Control>> batch;
  // Empties the queue before the marks are cleared, so a control queued from here on joins a fresh
  // batch. Controls freed in the meantime are dropped.
  batch.swap(q.items);
  for (const Weak<Control>& w : batch) {
    if (Control* c = w.get()) {
      unmark(c);
      order.emplace_back(depth_of(c), w);
    }
  }
}

// Confines an exception to the control that threw it. If it escaped, flush_layout would leave
// `flushing` set, and later flushes would return at once.
template <class Fn>
void guarded_layout(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log_error(std::string("uncaught exception in layout: ") + e.what(), __FILE__, __LINE__, __func__);
  } catch (...) {
    log_error("uncaught exception in layout", __FILE__, __LINE__, __func__);
  }
}

}  // namespace

void Control::flush_layout() {
  LayoutQueue& q = layout_queue();
  // A call made from inside a flush returns here; what it wanted placed is in the queue and is
  // taken up by a later round.
  if (q.flushing || q.items.empty()) return;
  q.flushing = true;
  // Written here because _layout_queued is a member, which the free function take_queued reaches
  // through this callback.
  auto unmark = [](Control* c) { c->_layout_queued = false; };
  for (int round = 0; round < MAX_LAYOUT_ROUNDS && !q.items.empty(); ++round) {
    LayoutOrder order;
    take_queued(q, order, unmark);
    _pending_layouts = 0;
    // Minimum sizes first, deepest first; a minimum that changed marks what it moves, and those
    // controls join this round.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : order) {
      if (Control* c = entry.second.get(); c && c->_min_dirty) guarded_layout([&] { c->_refresh_min(); });
    }
    // A control queued again by the measuring above can now stand in `order` twice. Its second
    // _settle finds the flags cleared and does just what has been marked since.
    take_queued(q, order, unmark);
    _pending_layouts = 0;
    // Then places, parents first, so that each container is placed before it places its children.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order) {
      if (Control* c = entry.second.get()) guarded_layout([&] { c->_settle(); });
    }
  }
  // What still asks for layout after the last round (a child that never settles) waits for the
  // next flush instead of looping here.
  _pending_layouts = q.items.size();
  q.flushing = false;
}

// Brings one control up to date in order of dependence: its minimum, the signal about it, its own
// rectangle, then its children. The flags are cleared before the step they stand for, so work
// marked by a handler meanwhile is not lost.
void Control::_settle() {
  Weak<Control> self(this);
  if (_min_dirty) _refresh_min();
  if (_min_signal_pending) {
    _min_signal_pending = false;
    // A minimum that went from 50 to 80 and back to 50 before this point emits nothing.
    if (_min_cache != _min_reported) {
      minimum_size_changed.emit();
      if (!self) return;
    }
  }
  if (_fit_dirty) {
    _fit_dirty = false;
    _apply_anchors();
    if (!self) return;
  }
  if (_layout_dirty) _layout_children();
}

// Places the children of a plain control by their anchors; containers override this with their own
// placement.
void Control::_layout_children() {
  _layout_dirty = false;
  if (_places_children) return;
  LayoutScope busy;
  // A child's resize handler can change this control's size and lead back here. The inner call
  // just asks for another pass, and the outer loop makes at most four, so handlers that keep
  // resizing cannot hold it forever.
  if (_sorting) {
    _sort_again = true;
    return;
  }
  _sorting = true;
  for (int pass = 0; pass < 4; ++pass) {
    _sort_again = false;
    for (std::size_t i = 0; i < child_count(); ++i) {
      if (auto* c = dynamic_cast<Control*>(child_at(i))) c->_apply_anchors();
    }
    if (!_sort_again) break;
  }
  _sorting = false;
}

// Lays out the whole subtree at once, whatever the dirty flags say: it settles queued work,
// measures again, places this control, then places everything below it.
void Control::relayout() {
  flush_layout();
  _relayout_pass();
  if (Control* p = get_parent_control(); p && p->_places_children)
    p->_layout_children();
  else
    _apply_anchors();
  _force_layout();
}

// Walks down even where sizes stay the same, because _set_rect_internal places children only after
// a change of size.
void Control::_force_layout() {
  _layout_children();
  for (std::size_t i = 0; i < child_count(); ++i) {
    if (auto* c = dynamic_cast<Control*>(child_at(i))) c->_force_layout();
  }
}

// Children are measured before their parent, whose minimum may be built from theirs.
void Control::_relayout_pass() {
  for (std::size_t i = 0; i < child_count(); ++i) {
    if (auto* c = dynamic_cast<Control*>(child_at(i))) c->_relayout_pass();
  }
  _refresh_min();
}

void Control::fit_child_in_rect(Control* child, Rect2 cell) {
  if (!child) return;
  // Across a cell the child does not fill, it takes up to the width it would like (a wrapping
  // label keeps its words whole where the cell has room).
  const Vec2 min{child->get_preferred_width(), child->get_minimum_size().y};
  Rect2 r = cell;
  // SIZE_FILL keeps the whole cell. Otherwise the child takes the smaller of the cell and its
  // wanted size, set at the start unless a flag says otherwise. In a cell 200 wide, a child
  // wanting 80 sits at 0 by default, at 60 with SIZE_SHRINK_CENTER and at 120 with
  // SIZE_SHRINK_END.
  auto place = [](float& pos, float& size, float min_size, uint8_t flags) {
    if (flags & SIZE_FILL) return;
    float s = std::min(size, min_size);
    if (flags & SIZE_SHRINK_END)
      pos += size - s;
    else if (flags & SIZE_SHRINK_CENTER)
      pos += std::floor((size - s) * 0.5f);
    size = s;
  };
  place(r.position.x, r.size.x, min.x, child->h_size_flags());
  place(r.position.y, r.size.y, min.y, child->v_size_flags());
  // A cell smaller than the child's minimum is overrun, since the size is raised to the minimum
  // again here.
  child->_set_rect_internal(r);
}

void Control::set_h_size_flags(uint8_t flags) {
  _h_flags = flags;
  size_flags_changed.emit();
  if (Control* p = get_parent_control(); p && p->_places_children) p->_queue_layout();
}

void Control::set_v_size_flags(uint8_t flags) {
  _v_flags = flags;
  size_flags_changed.emit();
  if (Control* p = get_parent_control(); p && p->_places_children) p->_queue_layout();
}

void Control::set_stretch_ratio(float ratio) {
  // A negative ratio counts as 0.
  _stretch = std::max(0.0f, ratio);
  if (Control* p = get_parent_control(); p && p->_places_children) p->_queue_layout();
}

// ---------------------------------------------------------------------------------------------
// Look

void Control::set_scale(Vec2 s) {
  _ui_scale = s;
  // Scale affects the transform alone; the rectangle and the layout around it stay as they were.
  _update_canvas_transform();
}

void Control::set_pivot_offset(Vec2 p) {
  _pivot = p;
  _update_canvas_transform();
}

void Control::set_clip_contents(ClipContents clip) {
  _clip_contents = clip == ClipContents::yes;
  if (_clip_contents)
    set_clip_rect(Rect2{{0, 0}, _rect.size});
  else
    set_clip_rect(std::nullopt);
}

void Control::set_visible(bool v) {
  if (v == visible()) return;
  CanvasItem::set_visible(v);
  Weak<Control> self(this);
  if (!v) {
    if (UiRoot* root = get_ui_root()) root->_control_hidden(this);
  }
  if (!self) return;
  _ui_event(UiEvent::visibility_changed);
  visibility_changed.emit();
  if (!self) return;
  // A container places its children again either way, because a hidden child gives up its room. An
  // anchored control needs a new rectangle only on being shown.
  Control* p = get_parent_control();
  if (p && p->_places_children)
    p->_queue_layout();
  else if (v)
    _apply_anchors();
}

void Control::set_mouse_filter_recursive(MouseFilter f) {
  _mouse_filter = f;
  for (std::size_t i = 0; i < child_count(); ++i) {
    if (auto* c = dynamic_cast<Control*>(child_at(i))) c->set_mouse_filter_recursive(f);
  }
}

// ---------------------------------------------------------------------------------------------
// Focus and input

void Control::set_focus_mode(FocusMode m) {
  _focus_mode = m;
  // A control that can no longer take focus must not keep it.
  if (m == FocusMode::none && has_focus()) release_focus();
}

void Control::grab_focus() {
  if (_focus_mode == FocusMode::none) return;
  if (UiRoot* root = get_ui_root()) root->set_focus_owner(this);
}

void Control::grab_focus_deferred() {
  SceneTree* tree = get_tree();
  // Outside a tree there is no scheduler to wait on, so the request is dropped.
  if (!tree) return;
  tree->scheduler().end_of_frame(this, [this] {
    // A control already on its way out (queued, hidden) must not take focus from a live one.
    if (is_visible_in_tree() && !is_queued_for_deletion()) grab_focus();
  });
}

void Control::release_focus() {
  // The owner is checked first, so a control without focus cannot clear another's.
  if (UiRoot* root = get_ui_root(); root && root->focus_owner() == this) root->set_focus_owner(nullptr);
}

bool Control::has_focus() const {
  UiRoot* root = get_ui_root();
  return root && root->focus_owner() == this;
}

void Control::accept_event() {
  if (UiRoot* root = get_ui_root()) root->_accept_event();
}

bool Control::has_point(Vec2 local) const { return Rect2{{0, 0}, _rect.size}.has_point(local); }

std::string Control::tooltip_text_at(Vec2 local) const {
  (void)local;
  return _tooltip;
}

std::unique_ptr<Control> Control::make_tooltip(Vec2 local) const {
  (void)local;
  return _tooltip_builder ? _tooltip_builder() : nullptr;
}

std::optional<DragData> Control::get_drag_data(Vec2 local) {
  if (_drag_source) return _drag_source(local);
  return std::nullopt;
}

bool Control::can_drop_data(Vec2 local, const DragData& data) const {
  // Without a handler nothing can be dropped here.
  return _can_drop ? _can_drop(local, data) : false;
}

void Control::drop_data(Vec2 local, const DragData& data) {
  if (_drop) _drop(local, data);
}

// ---------------------------------------------------------------------------------------------
// Theme

void Control::set_theme(std::shared_ptr<Theme> theme) {
  _theme = std::move(theme);
  notify_theme_changed();
}

void Control::set_theme_variation(std::string kind) {
  _variation = std::move(kind);
  notify_theme_changed();
}

// Searches theme by theme, and within a theme kind by kind, so nearness beats exactness. If the
// nearest theme has the name only under a base kind and the fallback has it under the variation,
// the nearest theme's entry wins.
template <class T, class Get>
const T* Control::_lookup(std::string_view name, Get get) const {
  // Kinds tried in order: the variation and its bases, then the control's own kind and its bases.
  std::string_view kinds[8];
  int count = 0;
  auto base_of = [this](std::string_view kind) {
    for (const Node* n = this; n; n = n->get_parent()) {
      auto* ctl = dynamic_cast<const Control*>(n);
      if (!ctl || !ctl->theme()) continue;
      // The first theme upward that names a base for the kind decides; an empty answer passes the
      // question on.
      std::string_view b = ctl->theme()->kind_base(kind);
      if (!b.empty()) return b;
    }
    return Theme::fallback()->kind_base(kind);
  };
  auto add_chain = [&](std::string_view kind) {
    // At most four kinds per chain, so bases that refer to each other in a circle still end, and
    // the two chains fit the eight slots.
    for (int guard = 0; !kind.empty() && guard < 4 && count < 8; ++guard) {
      kinds[count++] = kind;
      kind = base_of(kind);
    }
  };
  if (!_variation.empty()) add_chain(_variation);
  add_chain(theme_kind());
  return for_each_theme(this, [&](const Theme& t) -> const T* {
    for (int i = 0; i < count; ++i) {
      if (const T* v = get(t, kinds[i], name)) return v;
    }
    return nullptr;
  });
}

// An override wins over the themes, and an unknown name gives the empty frame. A reference to an
// override is invalid once clear_theme_overrides has run, so callers should not hold on to it.
const FrameBox& Control::theme_frame(std::string_view name) const {
  if (_overrides) {
    auto it = _overrides->frames.find(name);
    if (it != _overrides->frames.end()) return it->second;
  }
  const FrameBox* f = _lookup<FrameBox>(
      name, [](const Theme& t, std::string_view k, std::string_view n) { return t.frame(k, n); });
  return f ? *f : no_frame();
}

Color Control::theme_color(std::string_view name) const {
  if (_overrides) {
    auto it = _overrides->colors.find(name);
    if (it != _overrides->colors.end()) return it->second;
  }
  const Color* c = _lookup<Color>(
      name, [](const Theme& t, std::string_view k, std::string_view n) { return t.color(k, n); });
  // White stands in for an unknown name, so what uses it still shows.
  return c ? *c : Color::white();
}

float Control::theme_constant(std::string_view name) const {
  if (_overrides) {
    auto it = _overrides->constants.find(name);
    if (it != _overrides->constants.end()) return it->second;
  }
  const float* c = _lookup<float>(
      name, [](const Theme& t, std::string_view k, std::string_view n) { return t.constant(k, n); });
  // An unknown name gives 0, so a size or gap built on it collapses.
  return c ? *c : 0.0f;
}

Font Control::theme_font(std::string_view name) const {
  if (_overrides) {
    auto it = _overrides->fonts.find(name);
    if (it != _overrides->fonts.end()) return it->second;
  }
  const Font* f = _lookup<Font>(
      name, [](const Theme& t, std::string_view k, std::string_view n) { return t.font(k, n); });
  if (f) return *f;
  // No theme has the named font, so the nearest default font is used, and an empty Font if there
  // is none.
  const Font* d = for_each_theme(this, [](const Theme& t) { return t.default_font(); });
  return d ? *d : Font();
}

float Control::theme_font_size(std::string_view name) const {
  if (_overrides) {
    auto it = _overrides->font_sizes.find(name);
    if (it != _overrides->font_sizes.end()) return it->second;
  }
  const float* s = _lookup<float>(
      name, [](const Theme& t, std::string_view k, std::string_view n) { return t.font_size(k, n); });
  if (s) return *s;
  // Written out instead of using for_each_theme, which looks for a non-null result: a default size
  // is a plain number, and 0 or less means the theme sets none.
  for (const Node* n = this; n; n = n->get_parent()) {
    auto* ctl = dynamic_cast<const Control*>(n);
    if (ctl && ctl->theme() && ctl->theme()->default_font_size() > 0)
      return ctl->theme()->default_font_size();
  }
  float d = Theme::fallback()->default_font_size();
  return d > 0 ? d : 15.0f;
}

void Control::set_frame_override(std::string_view name, FrameBox frame) {
  if (!_overrides) _overrides = std::make_unique<Overrides>();
  _overrides->frames.insert_or_assign(std::string(name), std::move(frame));
  // Children do not read this control's overrides, so it alone is measured and redrawn.
  update_minimum_size();
  queue_redraw();
}

void Control::set_color_override(std::string_view name, Color color) {
  if (!_overrides) _overrides = std::make_unique<Overrides>();
  _overrides->colors.insert_or_assign(std::string(name), color);
  // A colour does not change the minimum size, so a redraw is enough; the other overrides lead to
  // a new measurement.
  queue_redraw();
}

void Control::set_constant_override(std::string_view name, float value) {
  if (!_overrides) _overrides = std::make_unique<Overrides>();
  _overrides->constants.insert_or_assign(std::string(name), value);
  notify_theme_changed();
}

void Control::set_font_override(std::string_view name, Font font) {
  if (!_overrides) _overrides = std::make_unique<Overrides>();
  _overrides->fonts.insert_or_assign(std::string(name), std::move(font));
  notify_theme_changed();
}

void Control::set_font_size_override(std::string_view name, float size_px) {
  if (!_overrides) _overrides = std::make_unique<Overrides>();
  _overrides->font_sizes.insert_or_assign(std::string(name), size_px);
  notify_theme_changed();
}

void Control::clear_theme_overrides() {
  _overrides.reset();
  notify_theme_changed();
}

// Children go first, so their minimum sizes are renewed before this control measures itself from
// them. Its own event comes before that measurement too, so what a handler refreshes is already
// counted.
void Control::notify_theme_changed() {
  Weak<Control> self(this);
  for (std::size_t i = 0; i < child_count(); ++i) {
    if (auto* c = dynamic_cast<Control*>(child_at(i))) c->notify_theme_changed();
  }
  if (!self) return;
  _ui_event(UiEvent::theme_changed);
  queue_redraw();
  update_minimum_size();
}

// The nearest control with a shape of its own decides. Unlike the theme search, the walk ends at
// the first node that is not a control.
CursorShape Control::effective_cursor_shape() const {
  for (const Node* n = this; n; n = n->get_parent()) {
    const auto* c = dynamic_cast<const Control*>(n);
    if (!c) break;
    if (c->_cursor_shape != CursorShape::inherit) return c->_cursor_shape;
  }
  return CursorShape::arrow;
}

}  // namespace engine
