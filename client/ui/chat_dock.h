#pragma once
// ChatDock is the page's place for chat. For now it is a stand-in that keeps the few facts the
// main shell asks of it: whether it is folded (stored in the setting "hide_world_chat"), whether
// its input has the keyboard focus, and the activity lines it was given.
//
// Lifetime: made by the main shell inside the page's frame at every build of the page, freed
// with the page. UI holds it by a weak handle.
#include "engine/ui/control.h"

#include <string>
#include <vector>

namespace nadrel {

class ChatDock : public engine::Control {
 public:
  ChatDock();

  // Adds the activity line of a saved game.
  void saved();
  // Whether the chat input has the keyboard focus.
  bool typing() const;
  // Unfolds the dock and gives its input the focus.
  void focus();
  // Folds or unfolds the dock and stores the state.
  void toggle_hidden();
  bool folded() const { return _folded; }
  const std::vector<std::string>& activity() const { return _activity; }
  engine::Control* input() const { return _input; }

 protected:
  void _enter_tree() override;

 private:
  engine::Control* _input = nullptr;
  std::vector<std::string> _activity;
  bool _folded = false;
};

}  // namespace nadrel
