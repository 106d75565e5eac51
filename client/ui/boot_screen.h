#pragma once
// BootScreen is what the player sees while Boot works: one centred column with the game's name,
// the status line (in the pale accent while Boot shows a notice), a thin progress bar that only
// appears during a download, a row of Boot's buttons and the current build. It holds no logic of
// its own: it reads Boot's public state whenever Boot says `changed`, and a button only asks Boot
// to press the same entry of its row.
//
// It is an interface root of its own, because it runs before the main shell exists: start-up
// gives it the window size every frame (set_screen), like the shell's page.
//
// Lifetime: made by start-up beside the Boot it shows and freed with the switch to the main
// screen. It keeps only a weak handle to Boot, so either may go first; a Boot that is gone
// leaves the screen as it last was. Main thread only.
#include "client/boot.h"

#include "engine/core/object.h"
#include "engine/render/geometry.h"
#include "engine/ui/ui_root.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class Label;
class Node;
class ProgressBar;
}  // namespace engine

namespace nadrel {

class BootScreen : public engine::UiRoot {
 public:
  static constexpr const char* TITLE_TEXT = "NADREL";
  // Wide enough for the longest notice in two or three lines.
  static constexpr float COLUMN_WIDTH_PX = 520.0f;
  static constexpr float BAR_HEIGHT_PX = 8.0f;

  explicit BootScreen(Boot* boot);
  ~BootScreen() override;

  // The window's size in pixels; the screen fills it and the interface scale follows it.
  void set_screen(engine::Vec2 viewport);

  // The widgets, for tests and for start-up to look at; owned by the screen.
  engine::Control* column = nullptr;
  engine::Label* title = nullptr;
  engine::Label* status_label = nullptr;
  engine::ProgressBar* progress = nullptr;
  engine::BoxContainer* button_row = nullptr;
  engine::Label* build_label = nullptr;

  // The buttons shown now, in Boot's order (those being replaced are already left out).
  std::vector<engine::Button*> buttons() const;

 protected:
  void _enter_tree() override;

 private:
  void _build();
  void _refresh();
  void _refresh_buttons();

  engine::Weak<Boot> _boot;
  // What the button row was last built from: label and look of each entry.
  std::vector<std::pair<std::string, bool>> _shown_buttons;
  std::vector<engine::Weak<engine::Control>> _button_handles;
  bool _scaled = false;
};

// Puts a boot screen for `boot` under `parent` (normally the scene tree's root, beside Boot) and
// gives it the shared theme; the screen is owned by `parent`.
BootScreen* show_boot(engine::Node* parent, Boot* boot);

}  // namespace nadrel
