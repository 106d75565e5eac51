#pragma once
// ChatDock is the page's place for chat. For now it is a stand-in that keeps the few facts the
// main shell and the HUD ask of it: whether it is folded (stored in the setting "hide_world_chat"),
// whether its input has the keyboard focus, the activity lines it was given, and how much of the
// screen's bottom-left corner it covers.
//
// Lifetime: made by the main shell inside the page's frame at every build of the page, freed
// with the page. UI holds it by a weak handle.
#include "engine/ui/control.h"

#include <string>
#include <vector>

namespace nadrel {

class ChatDock : public engine::Control {
 public:
  static constexpr float STRIP_H = 34.0f;
  static constexpr float STRIP_W = 118.0f;
  static constexpr float DOCK_H = 200.0f;
  static constexpr float DOCK_W = 420.0f;
  static constexpr float MARGIN = 10.0f;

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
  // Appends a line of rich text to the Activity tab.
  void activity(const std::string& line) { _activity.push_back(line); }
  // Pixels the dock covers above the bottom edge and from the left edge (0 while hidden).
  float cover_height() const;
  float cover_width() const;
  engine::Control* input() const { return _input; }

 protected:
  void _enter_tree() override;

 private:
  engine::Control* _input = nullptr;
  std::vector<std::string> _activity;
  bool _folded = false;
};

}  // namespace nadrel
