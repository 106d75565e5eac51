#pragma once
// Dialogs builds the yes/no confirmation overlay: a shade over its host that stops the mouse, with
// a centred panel holding an optional title, the message and the "Cancel" and OK buttons. It is
// not a window on UI's stack: Escape and clicks on the shade leave it; only its buttons end it.
//
// A confirmation often answers for the window that asked. Given an owner, the overlay closes with
// that owner (a GameWindow closing, or any node leaving the tree) and its callbacks never run once
// the owner is closing or gone.
//
// Lifetime: static functions only. The overlay is a child of its host and lives until one of its
// buttons is pressed, its owner goes, or its host is freed.
#include "client/ui/ui.h"

#include <functional>
#include <string>

namespace engine {
class Control;
class Node;
}  // namespace engine

namespace nadrel {

class Dialogs {
 public:
  Dialogs() = delete;

  static constexpr int OVERLAY_Z = 100;
  static constexpr float PANEL_MIN_WIDTH_PX = 400.0f;
  static constexpr float MESSAGE_MIN_WIDTH_PX = 360.0f;

  static engine::Control* confirm(engine::Control* host, const std::string& message,
                                  std::function<void()> on_ok, const std::string& ok_label = "OK",
                                  Danger danger = Danger::no, std::function<void()> on_cancel = {},
                                  const std::string& title = "", const engine::Node* owner = nullptr);

  // Whether a dialog opened for `owner` may still call back into it: a null owner always may; a
  // live one unless it is queued for freeing or is a window that is closing.
  static bool owner_usable(const engine::Weak<engine::Node>& owner, bool had_owner);
  // Frees `dialog` (at the end of the frame) when `owner` closes or leaves the tree.
  static void close_with_owner(engine::Control* dialog, const engine::Node* owner);
};

}  // namespace nadrel
