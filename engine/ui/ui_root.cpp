/*
 * Takes input events to trees of controls and keeps the hover, focus, pop-ups, tooltips and drags
 * of each tree. Events enter through route, which offers them to the visible roots from the top
 * down; handle_input converts the pointer position, finds the control under it, and _deliver
 * climbs from there through the parents. A press that a control takes makes it the capture, which
 * then gets motion and releases until no button is held. Handlers may free controls or even the
 * root, so Weak handles are kept and read again after calls out. The root registry, the creation
 * counter and the cursor are shared by all roots.
 */
#include "engine/ui/ui_root.h"

#include "engine/core/scene_tree.h"
#include "engine/render/canvas_layer.h"
#include "engine/text/text_layout.h"
#include "engine/ui/text_painter.h"
#include "engine/ui/theme.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The handles are weak, so being listed does not keep a root alive. A destroyed root leaves an
// expired entry until the next root is constructed, so every reader has to check for null.
std::vector<Weak<UiRoot>>& registry() {
  static std::vector<Weak<UiRoot>> roots;
  return roots;
}
// Grows with each root constructed; among roots on the same layer the later one counts as higher.
uint64_t next_order = 1;

// One state for all roots, as they share one pointer. The shape is the last one chosen, kept so
// that the sink is told only of changes.
struct CursorState {
  CursorShape shape = CursorShape::arrow;
  std::function<void(CursorShape)> sink;
};
CursorState& cursor_state() {
  static CursorState state;
  return state;
}

// The themed panel a plain text tooltip shows in.
class TooltipBubble : public Control {
 public:
  static constexpr float MAX_WIDTH_PX = 360.0f;

  explicit TooltipBubble(std::string text) : Control("tooltip"), _text(std::move(text)) {
    set_mouse_filter(MouseFilter::ignore);
  }
  std::string_view theme_kind() const override { return "tooltip"; }

 protected:
  Vec2 _get_minimum_size() const override {
    // The size depends on the wrapped text, so measuring builds the layout on demand; the cast
    // lets this const query fill the cache.
    const_cast<TooltipBubble*>(this)->_build();
    const FrameBox& f = theme_frame("panel");
    // Rounded up so the panel is never narrower than its text: a layout 100.3 wide takes 101 plus
    // the margins.
    return Vec2{std::ceil(_layout.width()), std::ceil(_layout.height())} + f.margin_size();
  }
  void _ui_event(UiEvent what) override {
    // The layout was built with the old theme's font and size. The next measurement, such as the
    // size check in _process, builds it again; _draw only paints what is there.
    if (what == UiEvent::theme_changed) _built = false;
  }
  void _draw(DrawList& list) override {
    const FrameBox& f = theme_frame("panel");
    f.draw(list, {{0, 0}, get_size()});
    TextStyle style;
    Color c = theme_color("font_color");
    style.color = {c.r, c.g, c.b, c.a};
    TextPainter::shared().draw(list, _layout, {f.margin_left(), f.margin_top()}, style);
  }

 private:
  void _build() {
    if (_built) return;
    LayoutOptions o;
    o.max_width = MAX_WIDTH_PX;
    o.wrap = TextWrap::word;
    _layout = TextLayout::build(_text, theme_font(), theme_font_size(), o);
    _built = true;
  }
  std::string _text;
  TextLayout _layout;
  bool _built = false;
};

// Marks the control that would take the drop, above everything else.
class DropMarker : public Control {
 public:
  DropMarker() : Control("drop_marker") { set_mouse_filter(MouseFilter::ignore); }
  std::string_view theme_kind() const override { return "root"; }

 protected:
  void _draw(DrawList& list) override {
    FrameBox::flat(theme_color("drop_ok_color"), {}, 4).draw(list, {{0, 0}, get_size()});
  }
};

// What follows the pointer during a drag.
class DragGhost : public Control {
 public:
  explicit DragGhost(std::shared_ptr<Texture> tex, Vec2 size, float opacity)
      : Control("drag_preview"), _tex(std::move(tex)), _opacity(opacity) {
    set_mouse_filter(MouseFilter::ignore);
    set_custom_minimum_size(size);
  }

 protected:
  void _draw(DrawList& list) override {
    if (!_tex || _tex->width() <= 0 || _tex->height() <= 0) return;
    // Keep the picture's aspect, centred in the preview size.
    Vec2 s = get_size();
    // A 200x100 picture in a 64x64 preview gives k = 0.32 and is drawn 64x32 at (0, 16).
    float k = std::min(s.x / float(_tex->width()), s.y / float(_tex->height()));
    Vec2 d{float(_tex->width()) * k, float(_tex->height()) * k};
    list.add_texture_rect(_tex, {(s - d) * 0.5f, d}, Color(1, 1, 1, _opacity));
  }

 private:
  std::shared_ptr<Texture> _tex;
  float _opacity;
};

}  // namespace

UiRoot::UiRoot(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::ignore);
  _order = next_order++;
  auto& r = registry();
  // Sweeping out the handles of destroyed roots here keeps the registry from growing as roots come
  // and go.
  std::erase_if(r, [](const Weak<UiRoot>& w) { return w.expired(); });
  r.push_back(Weak<UiRoot>(this));
}

UiRoot::~UiRoot() { retire_id(); }

void UiRoot::set_viewport_size(Vec2 size) {
  // The frame loop hands the window's size every frame: nothing to do while it stays.
  const Rect2 r{{0, 0}, size};
  if (get_rect() == r) return;
  set_rect(r);
}

void UiRoot::_enter_tree() {
  Control::_enter_tree();
  // _process times the tooltips and watches the glyph atlas, so the root has to be processed every
  // frame.
  set_process(true);
  _text_generation = TextPainter::shared().generation();
}

void UiRoot::install(Input& input) {
  // The handler is bound to no particular root, so one call serves all of them, including roots
  // made later.
  input.set_interface_handler([](const InputEvent& e) { return UiRoot::route(e); });
}

int UiRoot::_layer_number() const {
  // The nearest layer above the root decides; a root outside any layer counts as layer 0.
  for (Node* n = get_parent(); n; n = n->get_parent()) {
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) return l->layer();
  }
  return 0;
}

// Topmost first: higher layers, then later roots. With A and B made in that order on layer 0 and C
// on layer 1, the result is C, B, A. The plain pointers hold only until a handler runs.
std::vector<UiRoot*> UiRoot::_ordered_roots() {
  std::vector<UiRoot*> roots;
  for (auto& w : registry()) {
    UiRoot* r = w.get();
    if (r && r->is_inside_tree() && r->is_visible_in_tree()) roots.push_back(r);
  }
  std::sort(roots.begin(), roots.end(), [](UiRoot* a, UiRoot* b) {
    int la = a->_layer_number(), lb = b->_layer_number();
    if (la != lb) return la > lb;
    return a->_order > b->_order;
  });
  return roots;
}

Control* UiRoot::hovered_control() {
  for (UiRoot* r : _ordered_roots())
    if (Control* h = r->hovered()) return h;
  return nullptr;
}

Consumed UiRoot::route(const InputEvent& event) {
  const std::vector<UiRoot*> roots = _ordered_roots();
  // A handler in one root may destroy another, so the order is kept as weak handles and each is
  // checked when its turn comes.
  std::vector<Weak<UiRoot>> order(roots.begin(), roots.end());
  bool taken = false;
  for (auto& w : order) {
    UiRoot* r = w.get();
    if (!r) continue;
    if (taken) {
      // The pointer is over a higher root: nothing down here is hovered any more.
      if (event.type == InputEventType::mouse_motion) r->_update_hover(nullptr);
      continue;
    }
    if (r->handle_input(event) == Consumed::yes) taken = true;
  }
  // Chosen after delivery, when the handlers have run and the hover is settled. The highest root
  // with a hovered control decides, and with none it is the arrow.
  if (event.type == InputEventType::mouse_motion || event.type == InputEventType::mouse_button) {
    CursorShape shape = CursorShape::arrow;
    for (auto& w : order) {
      UiRoot* r = w.get();
      if (!r) continue;
      if (Control* h = r->hovered()) {
        shape = h->effective_cursor_shape();
        break;
      }
    }
    CursorState& cursor = cursor_state();
    if (shape != cursor.shape) {
      cursor.shape = shape;
      if (cursor.sink) cursor.sink(shape);
    }
  }
  return taken ? Consumed::yes : Consumed::no;
}

CursorShape UiRoot::cursor_shape() { return cursor_state().shape; }

// The new sink is not called with the present shape, only from the next change on; cursor_shape()
// gives the present one.
void UiRoot::set_cursor_sink(std::function<void(CursorShape)> sink) {
  cursor_state().sink = std::move(sink);
}

Vec2 UiRoot::_window_to_root(Vec2 p) const {
  // Builds the root-to-window transform, with the nearest layer's transform applied last, and
  // inverts it. Under a layer shifted by (100, 0), with the root itself at the origin, window
  // point (130, 20) becomes (30, 20).
  Transform2D m = global_transform();
  for (Node* n = get_parent(); n; n = n->get_parent()) {
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) {
      m = l->transform() * m;
      break;
    }
  }
  return m.inverse().xform(p);
}

Consumed UiRoot::handle_input(const InputEvent& event) {
  flush_layout();  // hit tests read where controls are now
  switch (event.type) {
    case InputEventType::mouse_button:
      return _on_mouse_button(event, _window_to_root({event.x, event.y}));
    case InputEventType::mouse_motion:
      return _on_mouse_motion(event, _window_to_root({event.x, event.y}));
    case InputEventType::mouse_wheel: {
      Vec2 pos = _window_to_root({event.x, event.y});
      // Scrolling can move the content the tooltip speaks of, so it goes before the wheel is
      // delivered.
      hide_tooltip();
      Control* target = control_at(pos);
      if (!target) return Consumed::no;
      return _deliver(target, event, pos, true).consumed;
    }
    case InputEventType::key:
    case InputEventType::text:
      return _on_key(event);
    default:
      return Consumed::no;
  }
}

// ---------------------------------------------------------------------------------------------
// Hit testing and delivery

Control* UiRoot::_hit(Node* node, Vec2 local) const {
  // Depth first, with the last child tried first because later siblings lie on top, and children
  // before the control that holds them. A hidden or leaving node rules out its whole subtree,
  // while a control that ignores the mouse still lets its children be hit. The root itself is
  // never returned.
  auto* ci = dynamic_cast<CanvasItem*>(node);
  if (ci && !ci->visible()) return nullptr;
  auto* ctl = dynamic_cast<Control*>(node);
  if (ctl && ctl->_leaving) return nullptr;
  // Only a clipping control cuts its children off at its edge; otherwise a child reaching outside
  // its parent can still be hit there.
  if (ctl && ctl->clips_contents() && !ctl->has_point(local)) return nullptr;
  for (std::size_t i = node->child_count(); i-- > 0;) {
    Node* child = node->child_at(i);
    auto* cci = dynamic_cast<CanvasItem*>(child);
    // A child that is not a canvas item has no transform to carry the point through, so it is
    // skipped with everything below it.
    if (!cci) continue;
    Vec2 child_local = cci->transform().inverse().xform(local);
    if (Control* hit = _hit(child, child_local)) return hit;
  }
  if (ctl && ctl != this && ctl->mouse_filter() != MouseFilter::ignore && ctl->has_point(local)) return ctl;
  return nullptr;
}

Control* UiRoot::control_at(Vec2 root_point) const { return _hit(const_cast<UiRoot*>(this), root_point); }

InputEvent UiRoot::_localise(const InputEvent& event, Control* c, Vec2 root_pos) const {
  InputEvent e = event;
  Transform2D inv = c->transform_to_root().inverse();
  Vec2 p = inv.xform(root_pos);
  e.x = p.x;
  e.y = p.y;
  // A movement has no origin, so only scale and rotation apply to it. For a control at (50, 20)
  // scaled by 2, root point (70, 40) becomes (10, 10) and a movement of (4, 0) becomes (2, 0).
  Vec2 rel = inv.basis_xform({event.rel_x, event.rel_y});
  e.rel_x = rel.x;
  e.rel_y = rel.y;
  return e;
}

UiRoot::Delivery UiRoot::_deliver(Control* target, const InputEvent& event, Vec2 root_pos, bool mouse) {
  // Each control on the way up gets the signal first and its own _gui_input only if no listener
  // accepted. The result names the control that ended the climb, or null when there is none left
  // to hold a capture.
  Weak<Control> c(target);
  Weak<UiRoot> self(this);
  bool stopped = false;
  while (Control* ctl = c.get()) {
    if (ctl == this) break;
    if (mouse && ctl->mouse_filter() == MouseFilter::ignore) {
      c = Weak<Control>(ctl->get_parent_control());
      continue;
    }
    InputEvent local = mouse ? _localise(event, ctl, root_pos) : event;
    // A handler may set off another delivery in this root. Saving the flag and putting it back
    // keeps the inner answer from overwriting the outer one.
    const bool outer = _accepted;
    _accepted = false;
    ctl->gui_input.emit(local);
    // The root itself was destroyed by the handler: no member may be touched from here on, so
    // leave at once and report the event as taken.
    if (!self) return {Consumed::yes, nullptr};
    if (!_accepted && c.get()) c.get()->_gui_input(local);
    if (!self) return {Consumed::yes, nullptr};
    const bool taken = _accepted;
    _accepted = outer;
    Control* still = c.get();
    if (taken) return {Consumed::yes, still};
    // The control was freed by its own handler. Its parents can no longer be reached through it,
    // and the event has evidently had its effect, so it counts as taken.
    if (!still) return {Consumed::yes, nullptr};
    // A stop control ends pointer events even when it accepted nothing, and is then reported as
    // the handler. Keys do not look at the filter and climb on.
    if (mouse && still->mouse_filter() == MouseFilter::stop) {
      // The wheel goes on up to a scroll area holding the control (a list of buttons scrolls),
      // but still counts as taken: nothing under the panel sees it.
      if (event.type != InputEventType::mouse_wheel) return {Consumed::yes, still};
      stopped = true;
    }
    c = Weak<Control>(still->get_parent_control());
  }
  return {stopped ? Consumed::yes : Consumed::no, nullptr};
}

// ---------------------------------------------------------------------------------------------
// Mouse

void UiRoot::_update_hover(Control* now) {
  Control* before = _hover.get();
  if (before == now) return;
  // The new state is stored before anyone is told, so handlers that ask for the hovered control,
  // or change it again, work on current values.
  _hover = Weak<Control>(now);
  _hover_time_s = 0.0;
  if (_tooltip_for.get() != now) hide_tooltip();
  if (before) {
    before->_hovered = false;
    Weak<Control> b(before);
    before->_ui_event(UiEvent::mouse_exited);
    if (Control* still = b.get()) still->mouse_exited.emit();
  }
  // Read again rather than using the argument: the exit handlers may have freed the new control or
  // moved the hover elsewhere.
  if (Control* n = _hover.get()) {
    n->_hovered = true;
    n->_ui_event(UiEvent::mouse_entered);
    if (Control* still = _hover.get()) still->mouse_entered.emit();
  }
}

Consumed UiRoot::_on_mouse_motion(const InputEvent& event, Vec2 pos) {
  const bool moved = pos != _mouse;
  _mouse = pos;
  // Each movement starts the delay over, so a tooltip comes only once the pointer rests. With one
  // already showing the time no longer matters.
  if (moved && !_tooltip_ctl) _hover_time_s = 0.0;
  if (_drag) {
    _update_drag(pos);
    return Consumed::yes;
  }
  Control* cap = _capture.get();
  // Bit 0 of the mask is the left button. The test stops once this press has been checked, and
  // presses of other buttons are marked as checked from the start.
  if (cap && (event.button_mask & 1u) && !_drag_checked && _press_source.get()) {
    Vec2 d = pos - _press_pos;
    // The straight distance from the press counts, not the path: (3, 4) away is 5 pixels.
    if (d.length() >= DRAG_THRESHOLD_PX) {
      // Set before asking, so the controls are asked for drag data once per press, even when none
      // offers any.
      _drag_checked = true;
      // The pressed control, or the nearest ancestor that offers something to drag.
      for (Control* src = _press_source.get(); src && src != this; src = src->get_parent_control()) {
        Weak<Control> w(src);
        std::optional<DragData> data = src->get_drag_data(src->to_local(_press_pos));
        if (!w) break;
        if (data) {
          if (data->source.is_null()) data->source = w;
          // During a drag the release no longer goes to the capture holder, so it must hear now
          // that it lost the capture, or a pressed button would stay pressed.
          if (Control* c = _capture.get()) {
            _capture.reset();
            c->_ui_event(UiEvent::capture_lost);
          }
          start_drag(std::move(*data));
          _update_drag(pos);
          return Consumed::yes;
        }
        if (src->mouse_filter() == MouseFilter::stop) break;
      }
    }
  }
  _update_hover(control_at(pos));
  // The holder gets the motion wherever the pointer is, so a slider keeps following outside its
  // rectangle. It is read again because the hover handlers above may have freed it.
  if ((cap = _capture.get())) {
    InputEvent local = _localise(event, cap, pos);
    _accepted = false;
    Weak<Control> w(cap);
    cap->gui_input.emit(local);
    if (!_accepted && w.get()) w.get()->_gui_input(local);
    _accepted = false;
    return Consumed::yes;
  }
  Control* target = _hover.get();
  if (!target) return Consumed::no;
  return _deliver(target, event, pos, true).consumed;
}

Consumed UiRoot::_on_mouse_button(const InputEvent& event, Vec2 pos) {
  _mouse = pos;
  if (event.pressed) {
    hide_tooltip();
    // A press outside the topmost pop-up closes it; the press itself goes on as usual.
    while (Control* p = top_popup()) {
      // Stops at the first pop-up that holds the point: with a submenu open over its menu, a press
      // in the menu closes only the submenu.
      Vec2 local = p->to_local(pos);
      if (p->has_point(local)) break;
      close_popup(p);
    }
    // Any further press during a drag cancels it without a drop, and the press goes no further.
    if (_drag) {
      _finish_drag(pos, false);
      return Consumed::yes;
    }
    if (Control* cap = _capture.get()) {
      // Another button while one is held: the holder gets it too.
      return _deliver(cap, event, pos, true).consumed;
    }
    // Handlers run from here on (hover, pressed, focus) may free the target: it is reached only
    // through its handle after each of them.
    Control* target = control_at(pos);
    Weak<Control> target_handle(target);
    _update_hover(target);
    auto t_alive = [&](Control*) { return target_handle.get() != nullptr; };
    if (target && !t_alive(target)) return Consumed::yes;
    if (!target) {
      // A left press on empty space takes the focus away but is not consumed, so whatever lies
      // below the interface still gets it.
      if (event.button == MOUSE_LEFT) set_focus_owner(nullptr);
      return Consumed::no;
    }
    if (event.button == MOUSE_LEFT) {
      std::vector<Weak<Control>> path;
      for (Control* c = target; c && c != this; c = c->get_parent_control()) path.push_back(Weak<Control>(c));
      // The path runs from the target outwards, so counting down tells outer parents first. For
      // button, row, panel: the panel hears of the row, the row of the button, and last the root
      // of the panel.
      for (std::size_t i = path.size(); i-- > 1;) {
        Control* parent = path[i].get();
        Control* child = path[i - 1].get();
        if (parent && child) parent->_child_pressed(child);
      }
      if (!path.empty() && path.back().get()) this->_child_pressed(path.back().get());
      if (!t_alive(target)) return Consumed::yes;
    }
    // Focus goes to the nearest control that accepts it, starting at the target and looking no
    // further up than the first stop control.
    for (Control* c = target_handle.get(); c && c != this; c = c->get_parent_control()) {
      if (c->focus_mode() != FocusMode::none) {
        c->grab_focus();
        break;
      }
      if (c->mouse_filter() == MouseFilter::stop) break;
    }
    // Taking focus tells the control that loses it, whose handler may free the target.
    Control* now = target_handle.get();
    if (!now) return Consumed::yes;
    Delivery d = _deliver(now, event, pos, true);
    // No handler means nobody took the press or the taker is gone, so there is nothing to capture.
    if (d.handler && d.consumed == Consumed::yes) {
      _capture = Weak<Control>(d.handler);
      // The innermost pressed control is kept apart from the capture holder, so the search for
      // drag data starts at what was pressed even if a parent took the event.
      _press_source = target_handle.get() ? target_handle : Weak<Control>(d.handler);
      _press_pos = pos;
      _drag_checked = event.button != MOUSE_LEFT;
    }
    return d.consumed;
  }
  // Release.
  if (_drag) {
    // Only letting go of the left button drops; releases of other buttons are swallowed while the
    // drag goes on.
    if ((event.button_mask & 1u) == 0) _finish_drag(pos, true);
    return Consumed::yes;
  }
  if (Control* cap = _capture.get()) {
    Weak<Control> w(cap);
    InputEvent local = _localise(event, cap, pos);
    _accepted = false;
    cap->gui_input.emit(local);
    if (!_accepted && w.get()) w.get()->_gui_input(local);
    _accepted = false;
    // The mask holds the buttons still down. With left and right held, releasing one keeps the
    // capture until the other is up as well.
    if (event.button_mask == 0) {
      _capture.reset();
      _press_source.reset();
    }
    _update_hover(control_at(pos));
    return Consumed::yes;
  }
  Control* target = control_at(pos);
  if (!target) return Consumed::no;
  return _deliver(target, event, pos, true).consumed;
}

// ---------------------------------------------------------------------------------------------
// Keys and focus

Consumed UiRoot::_on_key(const InputEvent& event) {
  Control* f = _focus.get();
  // A control hidden along with an ancestor must not go on receiving keys, so the focus is dropped
  // before delivery.
  if (f && !f->is_visible_in_tree()) {
    set_focus_owner(nullptr);
    f = nullptr;
  }
  // The focused control and its parents come first; Escape, Tab and the arrows steer the interface
  // only when none of them took the key. A text field can thus keep the arrows for its caret.
  if (f) {
    if (_deliver(f, event, {}, false).consumed == Consumed::yes) return Consumed::yes;
  }
  if (event.type != InputEventType::key || !event.pressed) return Consumed::no;
  // Repeats are left out, or holding Escape would close a whole stack of pop-ups one after
  // another.
  if (event.logical == SDLK_ESCAPE && !event.repeat) {
    if (Control* p = top_popup()) {
      close_popup(p);
      return Consumed::yes;
    }
    return Consumed::no;
  }
  if (event.logical == SDLK_TAB && f) {
    const bool back = event.modifiers & MOD_SHIFT;
    // A neighbour set on the control wins over tree order. Tab counts as taken even when there is
    // nowhere to go, but without a focused control it is passed on.
    Control* next = back ? f->focus_previous() : f->focus_next();
    if (!next) next = find_next_focus(f, back);
    if (next) next->grab_focus();
    return Consumed::yes;
  }
  if (f && (event.modifiers & (MOD_CTRL | MOD_ALT)) == 0) {
    Side side;
    switch (event.logical) {
      case SDLK_LEFT:
        side = Side::left;
        break;
      case SDLK_RIGHT:
        side = Side::right;
        break;
      case SDLK_UP:
        side = Side::top;
        break;
      case SDLK_DOWN:
        side = Side::bottom;
        break;
      default:
        return Consumed::no;
    }
    // Unlike Tab, an arrow with no neighbour on that side is not taken, so others can use it.
    if (Control* n = f->focus_neighbor(side)) {
      n->grab_focus();
      return Consumed::yes;
    }
  }
  return Consumed::no;
}

void UiRoot::set_focus_owner(Control* c) {
  // A control that cannot have focus, or that belongs to another root, leaves the focus as it is;
  // null clears it.
  if (c && (c->focus_mode() == FocusMode::none || c->get_ui_root() != this)) return;
  Control* before = _focus.get();
  if (before == c) return;
  // Stored first, so that a handler of the exit event sees the new owner and may choose yet
  // another one.
  _focus = Weak<Control>(c);
  if (before) {
    Weak<Control> b(before);
    before->_ui_event(UiEvent::focus_exited);
    before->queue_redraw();
    if (Control* still = b.get()) still->focus_exited.emit();
  }
  // Only the control that holds the focus after the exit handlers ran is told that it entered.
  if (Control* now = _focus.get()) {
    now->_ui_event(UiEvent::focus_entered);
    now->queue_redraw();
    if (Control* still = _focus.get()) still->focus_entered.emit();
  }
}

Control* UiRoot::find_next_focus(Control* from, bool backward) const {
  std::vector<Control*> all;
  // Collects in tree order, parents before their children. A hidden item is left out with its
  // whole subtree.
  auto walk = [&](auto&& self, Node* n) -> void {
    auto* ci = dynamic_cast<CanvasItem*>(n);
    if (ci && !ci->visible()) return;
    if (auto* c = dynamic_cast<Control*>(n);
        c && c != this && !c->_leaving && c->focus_mode() == FocusMode::all)
      all.push_back(c);
    for (std::size_t i = 0; i < n->child_count(); ++i) self(self, n->child_at(i));
  };
  walk(walk, const_cast<UiRoot*>(this));
  if (all.empty()) return nullptr;
  auto it = std::find(all.begin(), all.end(), from);
  // With no place in the list to continue from, Tab starts at the first control and Shift+Tab at
  // the last.
  if (it == all.end()) return backward ? all.back() : all.front();
  std::ptrdiff_t i = it - all.begin();
  std::ptrdiff_t n = std::ptrdiff_t(all.size());
  // Wraps at both ends. In C++ the remainder of -1 is negative, hence the added n: of 3 controls,
  // going back from index 0 gives (-1 + 3) % 3 = 2, and forward from 2 gives 0.
  return all[std::size_t(((backward ? i - 1 : i + 1) % n + n) % n)];
}

// ---------------------------------------------------------------------------------------------
// Pop-ups

Control* UiRoot::show_popup(std::unique_ptr<Control> popup, Vec2 at, float margin_px) {
  if (!popup) return nullptr;
  Control* p = static_cast<Control*>(add_child(std::move(popup)));
  if (!p) return nullptr;
  p->set_anchors(0, 0, 0, 0);
  Vec2 s = p->get_minimum_size();
  Vec2 room = get_size();
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. With a room of 800 and a margin of 8, a pop-up 200 wide stays within 8 to 592, and
  // one 900 wide starts at 8.
  float x = std::clamp(at.x, margin_px, std::max(margin_px, room.x - s.x - margin_px));
  float y = std::clamp(at.y, margin_px, std::max(margin_px, room.y - s.y - margin_px));
  p->set_rect({{x, y}, s});
  _popups.push_back(Weak<Control>(p));
  // No tooltip stays over a pop-up, whichever root it belongs to.
  for (auto& w : registry())
    if (UiRoot* r = w.get()) r->hide_tooltip();
  return p;
}

Control* UiRoot::top_popup() const {
  // The newest is at the end. Entries that are hidden, leaving or waiting for deletion may still
  // be listed and are passed over.
  for (auto it = _popups.rbegin(); it != _popups.rend(); ++it) {
    Control* p = it->get();
    if (p && p->visible() && !p->_leaving && !p->is_queued_for_deletion()) return p;
  }
  return nullptr;
}

void UiRoot::close_popup(Control* popup) {
  if (!popup) return;
  auto it =
      std::find_if(_popups.begin(), _popups.end(), [&](const Weak<Control>& w) { return w.get() == popup; });
  if (it == _popups.end()) return;
  // Taken off the list before hiding, so a handler that closes the same pop-up again finds nothing
  // and returns.
  _popups.erase(it);
  Weak<Control> w(popup);
  popup->hide();
  if (Control* p = w.get()) {
    // Deletion is queued, not immediate, so listeners of popup_closed still get a live control.
    p->queue_free();
    popup_closed.emit(p);
  }
}

void UiRoot::close_all_popups() {
  while (Control* p = top_popup()) close_popup(p);
  // Drops the entries top_popup passes over, such as hidden or already freed ones.
  _popups.clear();
}

// ---------------------------------------------------------------------------------------------
// Tooltips

void UiRoot::hide_tooltip() {
  if (Control* t = _tooltip_ctl.get()) {
    t->hide();
    t->queue_free();
  }
  _tooltip_ctl.reset();
  _tooltip_for.reset();
}

std::unique_ptr<Control> UiRoot::text_tooltip(std::string text) {
  return std::make_unique<TooltipBubble>(std::move(text));
}

void UiRoot::_show_tooltip() {
  Control* h = _hover.get();
  // No tooltip appears while a button is held on a control or something is dragged.
  if (!h || _drag || _capture.get()) return;
  Vec2 local = h->to_local(_mouse);
  // A panel built by the control wins over its text; with neither, nothing is shown.
  std::unique_ptr<Control> panel = h->make_tooltip(local);
  if (!panel) {
    std::string text = h->tooltip_text_at(local);
    if (text.empty()) return;
    panel = std::make_unique<TooltipBubble>(std::move(text));
  }
  // If the panel could be hit it would take the hover from its own control, and that change would
  // hide it again.
  panel->set_mouse_filter_recursive(MouseFilter::ignore);
  Control* t = static_cast<Control*>(add_child(std::move(panel)));
  if (!t) return;
  t->set_anchors(0, 0, 0, 0);
  // Measured only after joining the tree, since the theme it measures with is inherited from its
  // ancestors.
  t->set_rect({{0, 0}, t->get_minimum_size()});
  _tooltip_ctl = Weak<Control>(t);
  _tooltip_for = Weak<Control>(h);
  _place_tooltip(t);
}

void UiRoot::_place_tooltip(Control* t) {
  if (!t) t = _tooltip_ctl.get();
  if (!t) return;
  // Below and right of the pointer; above it or left of it where that would leave the screen,
  // and never past an edge (a tooltip wider than the screen starts at its left edge).
  const Vec2 s = t->get_minimum_size();
  const Vec2 room = get_size();
  float x = _mouse.x + TOOLTIP_OFFSET_PX, y = _mouse.y + TOOLTIP_OFFSET_PX;
  if (x + s.x > room.x) x = room.x - s.x;
  // In a room 600 high with the pointer at 590, a tooltip 40 high does not fit below and goes to
  // 590 - 40 - 4 = 546.
  if (y + s.y > room.y) y = _mouse.y - s.y - 4.0f;
  // The lower limit is applied last, so a tooltip too large for the room keeps its start visible
  // and is cut at the far end.
  x = std::max(0.0f, std::min(x, room.x - s.x));
  y = std::max(0.0f, std::min(y, room.y - s.y));
  t->set_rect({{std::floor(x), std::floor(y)}, s});
}

bool UiRoot::any_popup_open() {
  for (auto& w : registry()) {
    UiRoot* r = w.get();
    if (r && r->is_inside_tree() && r->top_popup()) return true;
  }
  return false;
}

void UiRoot::_process(double delta_s) {
  uint64_t gen = TextPainter::shared().generation();
  // The atlas has started over, so text recorded earlier points at dropped pages. Each root
  // compares with its own copy of the number and redraws its own tree.
  if (gen != _text_generation) {
    _text_generation = gen;
    _redraw_all(this);
  }
  // A pop-up open on any root (a menu over the page) hides tooltips everywhere while it is open.
  if (any_popup_open()) {
    if (_tooltip_ctl) hide_tooltip();
    // The delay starts afresh once the last pop-up has closed.
    _hover_time_s = 0.0;
    return;
  }
  // A tooltip whose panel changed size (its theme took effect, its text grew) stays on screen.
  if (Control* t = _tooltip_ctl.get(); t && t->get_size() != t->get_minimum_size()) _place_tooltip(t);
  Control* h = _hover.get();
  if (!h || _tooltip_ctl || _drag || _capture.get()) return;
  // Time does not add up over a control with nothing to say, so a tip that gets its text later
  // still waits the full delay.
  if (!h->has_tooltip_builder() && h->tooltip_text_at(h->to_local(_mouse)).empty()) return;
  _hover_time_s += delta_s;
  if (_hover_time_s >= TOOLTIP_DELAY_S) _show_tooltip();
}

void UiRoot::_redraw_all(Node* n) {
  if (auto* ci = dynamic_cast<CanvasItem*>(n)) ci->queue_redraw();
  // Goes through plain nodes as well, so canvas items below them are reached.
  for (std::size_t i = 0; i < n->child_count(); ++i) _redraw_all(n->child_at(i));
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void UiRoot::start_drag(DragData data) {
  hide_tooltip();
  _drag = std::move(data);
  Control* ghost = nullptr;
  if (_drag->preview_builder) {
    // The builder may return nothing, in which case the preview texture is used. With neither, the
    // drag runs without a ghost.
    if (std::unique_ptr<Control> custom = _drag->preview_builder()) {
      custom->set_mouse_filter_recursive(MouseFilter::ignore);
      ghost = static_cast<Control*>(add_child(std::move(custom)));
      if (ghost) {
        ghost->set_anchors(0, 0, 0, 0);
        ghost->set_rect({_mouse - ghost->get_minimum_size() * 0.5f, ghost->get_minimum_size()});
      }
    }
  }
  if (!ghost && _drag->preview_texture) {
    Vec2 size = _drag->preview_size;
    // A size that is not positive in both directions means the texture's own size.
    if (size.x <= 0 || size.y <= 0) size = _drag->preview_texture->size();
    ghost = make_child<DragGhost>(_drag->preview_texture, size, _drag->preview_opacity);
    ghost->set_anchors(0, 0, 0, 0);
    ghost->set_rect({_mouse - size * 0.5f, size});
  }
  _drag_ghost = Weak<Control>(ghost);
}

Control* UiRoot::_drop_target_at(Vec2 pos, Vec2& local) const {
  if (!_drag) return nullptr;
  // Climbs until a control accepts the data, but not past a stop control. On success the out
  // parameter holds the point in that control's own coordinates.
  for (Control* c = control_at(pos); c && c != this; c = c->get_parent_control()) {
    local = c->to_local(pos);
    if (c->can_drop_data(local, *_drag)) return c;
    if (c->mouse_filter() == MouseFilter::stop) break;
  }
  return nullptr;
}

void UiRoot::_update_drag(Vec2 pos) {
  if (Control* g = _drag_ghost.get()) g->set_position(pos - g->get_size() * 0.5f);
  Vec2 local;
  Control* target = _drop_target_at(pos, local);
  if (target != _drop_hover.get()) {
    _drop_hover = Weak<Control>(target);
    Control* marker = _drop_marker.get();
    // The marker is made for the first target and kept until the drag ends, hidden while nothing
    // under the pointer takes the drop.
    if (target && !marker) {
      marker = make_child<DropMarker>();
      marker->set_anchors(0, 0, 0, 0);
      _drop_marker = Weak<Control>(marker);
      // Under the preview, above the rest.
      if (Control* g = _drag_ghost.get()) move_child(marker, std::size_t(std::max(0, g->index_in_parent())));
    }
    if (marker) {
      marker->set_visible(target != nullptr);
      if (target) marker->set_rect(target->get_root_rect());
    }
  }
  _update_hover(control_at(pos));
}

void UiRoot::_finish_drag(Vec2 pos, bool drop) {
  if (!_drag) return;
  DragData data = std::move(*_drag);
  // All drag state is cleared before drop_data and drag_ended run, so their handlers see no drag
  // in progress.
  _drag.reset();
  if (Control* g = _drag_ghost.get()) {
    g->hide();
    g->queue_free();
  }
  _drag_ghost.reset();
  if (Control* m = _drop_marker.get()) {
    m->hide();
    m->queue_free();
  }
  _drop_marker.reset();
  _drop_hover.reset();
  _capture.reset();
  _press_source.reset();
  queue_redraw();
  bool dropped = false;
  if (drop) {
    Vec2 local;
    // Look again: the target decides on the final place of the pointer.
    _drag = std::move(data);
    Control* target = _drop_target_at(pos, local);
    // The search needs the data in its member, so it was put back just for that and is taken out
    // again before the target is called.
    data = std::move(*_drag);
    _drag.reset();
    if (target) {
      target->drop_data(local, data);
      dropped = true;
    }
  }
  // Sent for every finished drag: true only when a target was given the data, false for a cancel
  // or a drop on nothing.
  drag_ended.emit(dropped);
}

// ---------------------------------------------------------------------------------------------
// Bookkeeping

void UiRoot::_control_leaving(Control* c) {
  if (c == this) {
    // The whole root is leaving, so the handles are simply let go and no control is sent an event.
    _focus.reset();
    _hover.reset();
    _capture.reset();
    return;
  }
  if (_focus.get() == c) set_focus_owner(nullptr);
  if (_hover.get() == c) {
    // A leaving control gets no mouse_exited, only its flag is cleared. Focus goes through
    // set_focus_owner above, so its loss is announced.
    c->_hovered = false;
    _hover.reset();
  }
  if (_capture.get() == c) _capture.reset();
  if (_tooltip_for.get() == c) hide_tooltip();
}

void UiRoot::_control_hidden(Control* c) {
  // Hiding a control hides everything below it, so each test covers the control and all its
  // descendants.
  auto under = [&](Control* x) { return x && (x == c || c->is_ancestor_of(x)); };
  if (under(_focus.get())) set_focus_owner(nullptr);
  if (under(_hover.get())) _update_hover(nullptr);
  if (Control* cap = _capture.get(); under(cap)) {
    // Released before the event, so a handler that looks at the root finds no capture left.
    _capture.reset();
    cap->_ui_event(UiEvent::capture_lost);
  }
  if (under(_tooltip_for.get())) hide_tooltip();
}

}  // namespace engine
