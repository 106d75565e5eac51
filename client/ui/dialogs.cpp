/*
 * Builds a modal yes/no question as a child of a host control and routes its buttons through one
 * shared closure, so that a single answer comes out. The asking node is tracked by a weak handle
 * plus a flag, because the answer may arrive after that node has gone. Two paths end a dialog: a
 * button press, which may run a callback, and the owner's signals, which remove the overlay
 * without running one.
 */
#include "client/ui/dialogs.h"

#include "client/ui/game_window.h"
#include "client/ui/style.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <memory>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Node;
using engine::Weak;

bool Dialogs::owner_usable(const Weak<Node>& owner, bool had_owner) {
  // A weak handle reads null both when no owner was given and when the owner has been freed; the
  // flag tells these apart, so the first case may call back and the second may not.
  if (!had_owner) return true;
  Node* n = owner.get();
  if (!n || n->is_queued_for_deletion()) return false;
  // GameWindow::close() sets its closing flag before it runs on_close, so callbacks are refused
  // from that moment, before window_closed is emitted and before the window is queued for freeing.
  if (auto* w = dynamic_cast<GameWindow*>(n); w && w->is_closing()) return false;
  return true;
}

void Dialogs::close_with_owner(Control* dialog, const Node* owner) {
  if (!dialog || !owner) return;
  Weak<Control> d(dialog);
  // The closure holds a weak handle because a button may have removed the dialog long before the
  // owner goes.
  auto drop = [d] {
    if (Control* c = d.get()) {
      c->hide();
      c->queue_free();
    }
  };
  Node* o = const_cast<Node*>(owner);
  // A window announces its closing before it leaves the tree, so the dialog disappears with that
  // announcement. The tree_exiting connection below covers plain nodes and windows removed without
  // close().
  if (auto* w = dynamic_cast<GameWindow*>(o)) w->window_closed.connect(dialog, drop);
  o->tree_exiting.connect(dialog, drop);
}

Control* Dialogs::confirm(Control* host, const std::string& message, std::function<void()> on_ok,
                          const std::string& ok_label, Danger danger, std::function<void()> on_cancel,
                          const std::string& title, const Node* owner) {
  if (!host) return nullptr;
  auto shade = std::make_unique<engine::ColorRect>(Color{0, 0, 0, 0.6f}, "confirm");
  shade->set_mouse_filter(engine::MouseFilter::stop);
  shade->set_theme(Style::theme());
  shade->set_z_index(OVERLAY_Z);
  auto* overlay = static_cast<engine::ColorRect*>(host->add_child(std::move(shade)));
  Style::full(overlay);

  auto* center = overlay->make_child<engine::CenterContainer>();
  center->set_mouse_filter(engine::MouseFilter::ignore);
  Style::full(center);
  auto* panel = center->make_child<engine::PanelContainer>("panel");
  panel->set_custom_minimum_size({PANEL_MIN_WIDTH_PX, 0});
  if (UI* ui = UI::inst()) ui->scale_panel(panel);

  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(14);
  if (!title.empty()) col->add_child(Style::heading(title, 20));
  auto msg = Style::label(message, 15, Style::TEXT);
  msg->set_wrap(engine::TextWrap::word);
  msg->set_align(engine::TextAlign::center);
  // Gives the wrapped text a width to break against, inside the 400 px panel.
  msg->set_custom_minimum_size({MESSAGE_MIN_WIDTH_PX, 0});
  col->add_child(std::move(msg));
  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(12);
  row->set_alignment(engine::Alignment::center);

  // Both buttons share one outcome: the first press removes the overlay and answers once.
  Weak<Control> self(overlay);
  Weak<Node> who(const_cast<Node*>(owner));
  const bool had_owner = owner != nullptr;
  auto finish = [self, who, had_owner](const std::function<void()>& cb) {
    Control* o = self.get();
    // The overlay outlives the press until its queued freeing, so a second press can still arrive
    // here; it finds the overlay queued and returns without answering again.
    if (!o || o->is_queued_for_deletion()) return;
    o->hide();
    o->queue_free();
    // The overlay is hidden and queued before the callback runs, so a callback that opens another
    // dialog does not leave this one showing. With the owner closing or gone, the press still
    // removes the overlay but the answer is dropped.
    if (cb && owner_usable(who, had_owner)) cb();
  };
  row->add_child(Style::button("Cancel", [finish, on_cancel] { finish(on_cancel); }));
  auto ok = Style::button(
      ok_label, [finish, on_ok] { finish(on_ok); },
      danger == Danger::yes ? ButtonLook::plain : ButtonLook::primary);
  ok->set_name("ok");
  // A dangerous choice starts from the plain look and gets red frames for the normal and hover
  // states, with one pale text colour across three states.
  if (danger == Danger::yes) {
    ok->set_frame_override("normal", Style::box(rgb(0x3a1414), Style::DANGER, 6, 1, 10));
    ok->set_frame_override("hover", Style::box(rgb(0x5a1c1c), rgb(0xff7a7a), 6, 1, 10));
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
      ok->set_color_override(c, rgb(0xffd6d6));
  }
  row->add_child(std::move(ok));

  close_with_owner(overlay, owner);
  return overlay;
}

}  // namespace nadrel
