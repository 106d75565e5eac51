#pragma once
// Control is the base of every interface element: a canvas item with a rectangle in its parent
// control's coordinates. Outside a container its rectangle follows anchors (fractions of the
// parent's size) plus offsets in pixels, and when its minimum size does not fit it grows in the
// chosen direction; inside a container the container places it, reading its minimum size and size
// flags. Minimum sizes are measured at once after any change (update_minimum_size) and stay
// readable at once all the way up. Placing children is deferred: a change marks its container, and
// each marked container lays out once, at the end of the frame, before drawing, or as soon as
// anybody reads a rectangle it decides (get_rect and friends), so readers never see a stale place
// and a build of N children costs in proportion to N. A container's minimum_size_changed is
// emitted when that deferred layout runs.
//
// It also carries the mouse filter and focus mode the UiRoot dispatch reads, a tooltip (text, or a
// panel built only when about to show), a scale around a pivot for the whole subtree, clipping,
// theme lookup (own overrides, then the nearest ancestor's theme, then the fallback theme), drag
// and drop hooks, and its signals.
//
// Lifetime: owned by its parent like every node. Add and remove children through the Control
// methods (add_child, make_child, remove_child, move_child) so that layout hears of it; children
// added through a Node pointer are noticed when they enter the tree. Anything kept for later
// (tooltips, focus, drags) holds Weak handles. Main thread only.
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/platform/cursor.h"
#include "engine/platform/input_event.h"
#include "engine/render/canvas_item.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"
#include "engine/text/font.h"
#include "engine/ui/frame_box.h"
#include "engine/ui/theme.h"

#include <algorithm>
#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Theme;
class UiRoot;

enum class Side : uint8_t { left, top, right, bottom };
// stop: takes mouse events and ends them here; pass: takes them and hands unhandled ones to the
// parent; ignore: never the target (its children still can be).
enum class MouseFilter : uint8_t { stop, pass, ignore };
// none: never focused; click: focused by a press or by code; all: also reached by Tab.
enum class FocusMode : uint8_t { none, click, all };
// Which way a control anchored outside a container grows when its minimum size is larger than
// its anchored rectangle: toward the begin edge (left/up), the end edge (right/down), or both.
enum class GrowDirection : uint8_t { begin, end, both };
enum class ClipContents { no, yes };
// Anchor presets: the point of the parent a control is held to (see set_dock).
enum class Dock : uint8_t {
  top_left,
  top_right,
  bottom_left,
  bottom_right,
  top_center,
  bottom_center,
  center,
  full,
};

// How a container sizes a child along each axis: FILL takes the whole cell, EXPAND asks for a
// share of the spare room (in proportion to the stretch ratio); without FILL the child keeps its
// minimum size at the cell's begin, centre or end.
enum SizeFlags : uint8_t {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

// What happened to a control, for subclasses (see _ui_event).
enum class UiEvent : uint8_t {
  mouse_entered,
  mouse_exited,
  focus_entered,
  focus_exited,
  theme_changed,
  resized,
  visibility_changed,
  // The mouse button held on this control stopped reaching it (a drag began, the control was
  // hidden): forget a half-made press.
  capture_lost,
};

class Control;

// What a drag carries and how it looks under the pointer: a picture at a size and opacity, or a
// control of the caller's, built when the drag starts (shown instead of the picture).
struct DragData {
  std::any payload;
  std::shared_ptr<Texture> preview_texture;
  Vec2 preview_size;
  float preview_opacity = 0.8f;
  std::function<std::unique_ptr<Control>()> preview_builder;
  Weak<Node> source;  // the control the drag came from
};

class Control : public CanvasItem {
 public:
  explicit Control(std::string name = {});
  ~Control() override;

  // --- tree: use these so layout hears of children ---
  Node* add_child(std::unique_ptr<Node> child);
  template <class T, class... A>
  T* make_child(A&&... args) {
    return static_cast<T*>(add_child(std::make_unique<T>(std::forward<A>(args)...)));
  }
  std::unique_ptr<Node> remove_child(Node* child);
  void move_child(Node* child, std::size_t index);
  // Removes and frees every child at once (not from a handler of one of those children: free the
  // child with queue_free there).
  void clear_children();
  Control* get_parent_control() const;
  // The root this control dispatches through; null when it is under none.
  UiRoot* get_ui_root() const;

  // --- geometry, in the parent control's coordinates (deferred layout that decides them runs first) ---
  Vec2 get_position() const {
    _sync_geometry();
    return _rect.position;
  }
  Vec2 get_size() const {
    _sync_geometry();
    return _rect.size;
  }
  Rect2 get_rect() const {
    _sync_geometry();
    return _rect;
  }
  // Moves and sizes the control (never below its minimum size); offsets follow, so the anchored
  // layout keeps the new place.
  void set_position(Vec2 p);
  void set_size(Vec2 s);
  void set_rect(Rect2 r);
  // The rectangle in the UiRoot's coordinates (scales of ancestors applied).
  Rect2 get_root_rect() const;
  // From this control's coordinates to its UiRoot's, and back.
  Transform2D transform_to_root() const;
  Vec2 to_local(Vec2 root_point) const { return transform_to_root().inverse().xform(root_point); }

  void set_anchor(Side side, float fraction);
  float anchor(Side side) const { return _anchor[int(side)]; }
  void set_offset(Side side, float px);
  float offset(Side side) const { return _offset[int(side)]; }
  void set_anchors(float left, float top, float right, float bottom);
  void set_offsets(float left, float top, float right, float bottom);
  // Holds the control to a point of its parent, `margin` in from the edges, growing away from them
  // ("full": all four edges, margin on every side).
  void set_dock(Dock where, Vec2 margin = {});
  void set_full_rect(float margin = 0) { set_dock(Dock::full, {margin, margin}); }
  void set_grow(GrowDirection horizontal, GrowDirection vertical);
  GrowDirection grow_horizontal() const { return _grow_h; }
  GrowDirection grow_vertical() const { return _grow_v; }

  // --- minimum size ---
  void set_custom_minimum_size(Vec2 s);
  Vec2 custom_minimum_size() const { return _custom_min; }
  // The larger of the custom and the measured minimum, per axis; a container whose children
  // changed measures again on this call.
  Vec2 get_minimum_size() const {
    if (_min_dirty) _refresh_min();
    return _min_cache;
  }
  // The width this control would take if it could, never below its minimum width: a wrapping
  // label's text on one line, a column's widest such child. Containers that do not stretch a child
  // to its cell give it up to this much of the cell, so wrapping text breaks only where it must.
  float get_preferred_width() const { return std::max(get_minimum_size().x, _get_preferred_width()); }
  // Measures again now; when the result changed, emits minimum_size_changed and lets the parent
  // place its children again.
  void update_minimum_size();
  // Measures and places this whole subtree again (after bulk changes; benchmarks).
  void relayout();
  // Runs every deferred layout now (the end of each frame and the canvas renderer do it anyway).
  static void flush_layout();
  // Controls waiting for deferred layout.
  static std::size_t pending_layouts() { return _pending_layouts; }

  // --- size flags ---
  void set_h_size_flags(uint8_t flags);
  void set_v_size_flags(uint8_t flags);
  uint8_t h_size_flags() const { return _h_flags; }
  uint8_t v_size_flags() const { return _v_flags; }
  void set_stretch_ratio(float ratio);
  float stretch_ratio() const { return _stretch; }

  // --- look ---
  // The scale applies around the pivot (in this control's coordinates) to the whole subtree.
  void set_scale(Vec2 s);
  Vec2 scale() const { return _ui_scale; }
  void set_pivot_offset(Vec2 p);
  Vec2 pivot_offset() const { return _pivot; }
  void set_clip_contents(ClipContents clip);
  bool clips_contents() const { return _clip_contents; }
  // Hiding takes the control out of its container's layout, out of hit testing and out of focus.
  // Call it on the Control (CanvasItem::set_visible alone does not tell layout).
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }

  // --- input ---
  void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
  MouseFilter mouse_filter() const { return _mouse_filter; }
  // Sets the filter of this control and every control below it (labels over buttons, previews).
  void set_mouse_filter_recursive(MouseFilter f);
  void set_focus_mode(FocusMode m);
  FocusMode focus_mode() const { return _focus_mode; }
  // The pointer's shape while over this control; `inherit` (the default) takes the parent's.
  void set_cursor_shape(CursorShape shape) { _cursor_shape = shape; }
  CursorShape cursor_shape() const { return _cursor_shape; }
  // The shape that shows over this control: its own, else the nearest parent control's, else
  // the arrow.
  CursorShape effective_cursor_shape() const;
  // Takes keyboard focus now (nothing for FocusMode::none or outside a UiRoot).
  void grab_focus();
  // Takes focus at the end of the frame, if this control still exists and is visible then.
  void grab_focus_deferred();
  void release_focus();
  bool has_focus() const;
  // Where arrow keys (a side) and Tab / Shift+Tab move focus from here; unset means the next
  // focusable control in tree order (Tab) or nowhere (arrows).
  void set_focus_neighbor(Side side, Control* c) { _neighbors[int(side)] = Weak<Node>(c); }
  Control* focus_neighbor(Side side) const { return as_control(_neighbors[int(side)]); }
  void set_focus_next(Control* c) { _focus_next = Weak<Node>(c); }
  void set_focus_previous(Control* c) { _focus_prev = Weak<Node>(c); }
  Control* focus_next() const { return as_control(_focus_next); }
  Control* focus_previous() const { return as_control(_focus_prev); }
  bool is_hovered() const { return _hovered; }
  // Inside a _gui_input or gui_input handler: the event was handled, dispatch ends here.
  void accept_event();
  // Whether a point of this control's coordinates is on it (the rectangle by default).
  virtual bool has_point(Vec2 local) const;

  // --- tooltips ---
  void set_tooltip_text(std::string text) { _tooltip = std::move(text); }
  const std::string& tooltip_text() const { return _tooltip; }
  // A panel of the caller's, built only when the tooltip is about to show.
  void set_tooltip_builder(std::function<std::unique_ptr<Control>()> build) {
    _tooltip_builder = std::move(build);
  }
  // The tooltip text for a point (per-entry tooltips override it); empty: none.
  virtual std::string tooltip_text_at(Vec2 local) const;
  // The custom tooltip panel for a point, or null (then the text is shown in the themed panel).
  virtual std::unique_ptr<Control> make_tooltip(Vec2 local) const;
  bool has_tooltip_builder() const { return bool(_tooltip_builder); }

  // --- drag and drop (or override the _drag hooks) ---
  using DragSourceFn = std::function<std::optional<DragData>(Vec2 local)>;
  using CanDropFn = std::function<bool(Vec2 local, const DragData&)>;
  using DropFn = std::function<void(Vec2 local, const DragData&)>;
  void set_drag_source(DragSourceFn fn) { _drag_source = std::move(fn); }
  void set_drop_target(CanDropFn can_drop, DropFn drop) {
    _can_drop = std::move(can_drop);
    _drop = std::move(drop);
  }
  virtual std::optional<DragData> get_drag_data(Vec2 local);
  virtual bool can_drop_data(Vec2 local, const DragData& data) const;
  virtual void drop_data(Vec2 local, const DragData& data);

  // --- theme ---
  void set_theme(std::shared_ptr<Theme> theme);
  const std::shared_ptr<Theme>& theme() const { return _theme; }
  // The widget kind entries are looked up under ("button", "label", ...).
  virtual std::string_view theme_kind() const { return "control"; }
  // A look variation tried before the kind ("primary_button", "flat_button"); empty for none.
  void set_theme_variation(std::string kind);
  const std::string& theme_variation() const { return _variation; }
  const FrameBox& theme_frame(std::string_view name) const;
  Color theme_color(std::string_view name) const;
  float theme_constant(std::string_view name) const;
  Font theme_font(std::string_view name = "font") const;
  float theme_font_size(std::string_view name = "font_size") const;
  void set_frame_override(std::string_view name, FrameBox frame);
  void set_color_override(std::string_view name, Color color);
  void set_constant_override(std::string_view name, float value);
  void set_font_override(std::string_view name, Font font);
  void set_font_size_override(std::string_view name, float size_px);
  void clear_theme_overrides();
  // Tells this subtree that the theme (or an override) changed: measures and redraws again.
  void notify_theme_changed();

  // --- signals ---
  Signal<> resized;
  Signal<> minimum_size_changed;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> visibility_changed;
  Signal<> size_flags_changed;
  // Every event that reaches this control, in its coordinates, before the control's own handling;
  // a handler that calls accept_event() keeps it from the control (a caller catching Tab).
  Signal<const InputEvent&> gui_input;

 protected:
  // Held while code places or measures controls: reads of geometry inside take what is there
  // instead of starting deferred layout.
  struct LayoutScope {
    LayoutScope();
    ~LayoutScope();
    LayoutScope(const LayoutScope&) = delete;
    LayoutScope& operator=(const LayoutScope&) = delete;
  };

  // Runs deferred layout first when it may still change this control or its children: for state
  // that placing sets besides rectangles (a scroll offset, rows of a flow).
  void settle_layout() const;

  // The control's own minimum size (text, frames, children for containers).
  virtual Vec2 _get_minimum_size() const { return {}; }
  // The width wanted beyond the minimum (see get_preferred_width); 0 wants nothing more.
  virtual float _get_preferred_width() const { return 0; }
  // Places the children; the default applies their anchors. Containers override it.
  virtual void _layout_children();
  // An event in this control's coordinates (see accept_event).
  virtual void _gui_input(const InputEvent& event) { (void)event; }
  virtual void _ui_event(UiEvent what) { (void)what; }
  // A left press is about to reach `child` (one of this control's children) or something inside
  // it; called on every ancestor of the pressed control, nearest last (free placement raises it).
  virtual void _child_pressed(Control* child) { (void)child; }
  // Whether this control places its children itself (containers), so their anchors are ignored.
  void set_places_children(bool places) { _places_children = places; }
  bool places_children() const { return _places_children; }
  // Lays a child out in a cell according to its size flags.
  void fit_child_in_rect(Control* child, Rect2 cell);
  // Whether a child takes part in layout (a visible control that is not leaving the tree).
  static bool lays_out(const Node* child);
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  friend class UiRoot;
  friend class Container;

  static Control* as_control(const Weak<Node>& w);

  void _set_rect_internal(Rect2 r);
  void _apply_anchors();
  void _update_offsets_from_rect(Rect2 r);
  void _update_canvas_transform();
  Vec2 _parent_size() const;
  // This container's children changed: it must place them again, and the minimum sizes up to the
  // first control placed by anchors may change.
  void _queue_layout();
  void _enqueue_layout();
  // Does the deferred work of this control (measure, signal, place itself, place its children).
  void _settle();
  void _refresh_min() const;
  // Whether deferred layout may still move or resize this control.
  bool _rect_stale() const;
  void _sync_geometry() const {
    if (_pending_layouts != 0) _sync_geometry_slow();
  }
  void _sync_geometry_slow() const;
  void _on_child_added(Node* child);
  Vec2 _measure() const;
  void _relayout_pass();
  void _force_layout();
  template <class T, class Get>
  const T* _lookup(std::string_view name, Get get) const;

  Rect2 _rect;
  std::array<float, 4> _anchor{0, 0, 0, 0};
  std::array<float, 4> _offset{0, 0, 0, 0};
  GrowDirection _grow_h = GrowDirection::end;
  GrowDirection _grow_v = GrowDirection::end;
  Vec2 _custom_min;
  mutable Vec2 _min_cache;
  mutable bool _min_dirty = false;   // a container's children changed: measure again when read
  bool _min_signal_pending = false;  // minimum_size_changed is owed if the size differs from _min_reported
  Vec2 _min_reported;
  bool _layout_dirty = false;  // the children must be placed again
  bool _fit_dirty = false;     // an anchored or top-level control must apply its anchors again
  bool _layout_queued = false;
  bool _placing = false;  // a container placing its children now
  static inline std::size_t _pending_layouts = 0;
  uint8_t _h_flags = SIZE_FILL;
  uint8_t _v_flags = SIZE_FILL;
  float _stretch = 1.0f;
  Vec2 _ui_scale{1.0f, 1.0f};
  Vec2 _pivot;
  bool _clip_contents = false;
  MouseFilter _mouse_filter = MouseFilter::stop;
  FocusMode _focus_mode = FocusMode::none;
  CursorShape _cursor_shape = CursorShape::inherit;
  // Weak<Node>: Weak<Control> cannot be named inside Control's own definition.
  std::array<Weak<Node>, 4> _neighbors;
  Weak<Node> _focus_next;
  Weak<Node> _focus_prev;
  bool _hovered = false;
  bool _places_children = false;
  bool _known_to_parent = false;
  bool _leaving = false;
  bool _sorting = false;
  bool _sort_again = false;
  bool _in_anchor_pass = false;
  std::string _tooltip;
  std::function<std::unique_ptr<Control>()> _tooltip_builder;
  DragSourceFn _drag_source;
  CanDropFn _can_drop;
  DropFn _drop;
  std::shared_ptr<Theme> _theme;
  std::string _variation;
  struct Overrides {
    std::map<std::string, FrameBox, std::less<>> frames;
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, float, std::less<>> constants;
    std::map<std::string, Font, std::less<>> fonts;
    std::map<std::string, float, std::less<>> font_sizes;
  };
  std::unique_ptr<Overrides> _overrides;
};

}  // namespace engine
