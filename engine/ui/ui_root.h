#pragma once
// UiRoot is the top of one interface tree (a page, an overlay layer): a control that fills the
// viewport it is given, turns input events into control events, and owns the state that spans
// controls: hover, keyboard focus, the control a held mouse button belongs to, tooltips, pop-ups
// and drag and drop.
//
// Input reaches roots in the "interface" stage of dispatch: install() makes route() the interface
// handler, and route() offers each event to the visible roots, topmost first (higher canvas layer,
// then the later made), until one consumes it. Within a root, mouse events go to the topmost
// control under the pointer that does not ignore the mouse and bubble to parents through controls
// that pass; keys and text go to the focused control and bubble to its parents; Tab and Shift+Tab
// move focus; Escape closes the topmost pop-up. What no control takes goes on to the unhandled stage.
//
// Lifetime: a node like any other (put it in a scene tree so that tooltips, deferred focus and
// redraws after an atlas restart run). Pop-ups and tooltips are its children. Main thread only.
#include "engine/core/signal.h"
#include "engine/platform/input.h"
#include "engine/ui/control.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class UiRoot : public Control {
 public:
  // Pointer travel that turns a press into a drag.
  static constexpr float DRAG_THRESHOLD_PX = 6.0f;
  static constexpr double TOOLTIP_DELAY_S = 0.5;
  static constexpr float TOOLTIP_OFFSET_PX = 16.0f;

  explicit UiRoot(std::string name = "ui_root");
  ~UiRoot() override;

  // The viewport size, in this root's coordinates; the root fills it.
  void set_viewport_size(Vec2 size);

  // Makes route() the interface handler of `input`.
  static void install(Input& input);
  // Offers an event to every live root, topmost first.
  static Consumed route(const InputEvent& event);
  // The pointer's shape after the last mouse event: that of the hovered control in the topmost
  // root that has one, else the arrow.
  static CursorShape cursor_shape();
  // Told whenever that shape changes (the app sets the system pointer from it).
  static void set_cursor_sink(std::function<void(CursorShape)> sink);
  // Offers an event to this root only; positions are window pixels.
  Consumed handle_input(const InputEvent& event);

  Control* focus_owner() const { return _focus.get(); }
  // Moves keyboard focus (null clears it), telling both controls.
  void set_focus_owner(Control* c);
  // The next / previous control that Tab reaches after `from` (wrapping), or null.
  Control* find_next_focus(Control* from, bool backward) const;
  Control* hovered() const { return _hover.get(); }
  // A plain text tooltip panel as the roots show one (themed "tooltip", takes no pointer).
  static std::unique_ptr<Control> text_tooltip(std::string text);
  // The control under the pointer after the last mouse event, in the topmost root that has one.
  static Control* hovered_control();
  // The topmost control under a point of this root, as the mouse would find it.
  Control* control_at(Vec2 root_point) const;

  // Pop-ups: shown above everything else, at `at` kept `margin_px` inside the root; any press
  // outside the topmost one closes it without consuming the press; Escape closes it too.
  Control* show_popup(std::unique_ptr<Control> popup, Vec2 at, float margin_px = 6.0f);
  void close_popup(Control* popup);
  void close_all_popups();
  Control* top_popup() const;
  // Emitted after a pop-up was closed (it is freed at the end of the frame).
  Signal<Control*> popup_closed;

  // Tooltips.
  Control* tooltip() const { return _tooltip_ctl.get(); }
  void hide_tooltip();
  // Whether any live root shows a pop-up now (tooltips wait until none does).
  static bool any_popup_open();

  // Drag and drop.
  bool is_dragging() const { return _drag.has_value(); }
  const DragData* drag_data() const { return _drag ? &*_drag : nullptr; }
  // Starts a drag now, as if the pointer had dragged `data` from its source.
  void start_drag(DragData data);
  // Drop accepted (true) or cancelled (false).
  Signal<bool> drag_ended;

  std::string_view theme_kind() const override { return "root"; }

 protected:
  void _process(double delta_s) override;
  void _enter_tree() override;

 private:
  friend class Control;
  struct Delivery {
    Consumed consumed = Consumed::no;
    Control* handler = nullptr;
  };

  Vec2 _window_to_root(Vec2 p) const;
  // The visible roots in the tree, topmost first (higher canvas layer, then later made).
  static std::vector<UiRoot*> _ordered_roots();
  Delivery _deliver(Control* target, const InputEvent& event, Vec2 root_pos, bool mouse);
  InputEvent _localise(const InputEvent& event, Control* c, Vec2 root_pos) const;
  Control* _hit(Node* node, Vec2 local) const;
  void _update_hover(Control* now);
  void _clear_pointer_state();
  Consumed _on_mouse_button(const InputEvent& event, Vec2 pos);
  Consumed _on_mouse_motion(const InputEvent& event, Vec2 pos);
  Consumed _on_key(const InputEvent& event);
  void _update_drag(Vec2 pos);
  void _finish_drag(Vec2 pos, bool drop);
  Control* _drop_target_at(Vec2 pos, Vec2& local) const;
  void _show_tooltip();
  void _place_tooltip(Control* t = nullptr);
  void _accept_event() { _accepted = true; }
  void _control_leaving(Control* c);
  void _control_hidden(Control* c);
  void _redraw_all(Node* n);
  int _layer_number() const;

  Weak<Control> _focus;
  Weak<Control> _hover;
  Weak<Control> _capture;  // receives motion and release while a button is held
  Weak<Control> _press_source;
  Vec2 _press_pos;
  bool _drag_checked = false;
  std::optional<DragData> _drag;
  Weak<Control> _drag_ghost;
  Weak<Control> _drop_hover;
  Weak<Control> _drop_marker;
  bool _drop_ok = false;
  std::vector<Weak<Control>> _popups;
  Weak<Control> _tooltip_ctl;
  Weak<Control> _tooltip_for;
  double _hover_time_s = 0.0;
  Vec2 _mouse;
  bool _accepted = false;
  uint64_t _text_generation = 0;
  uint64_t _order = 0;
};

}  // namespace engine
