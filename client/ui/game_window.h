#pragma once
// GameWindow is the base of every modal window of the client, and small dialogs (prompts, pickers,
// notices) are plain instances of it: a dimmed full-screen layer with a centred panel that UI keeps
// scaled inside the screen, holding a title row with a close button, an optional tab strip, a body
// that scrolls, and a foot row of buttons.
//
// The window contract: a window class derives from GameWindow, offers a `setup` that calls build()
// and returns the window, and its opener hands it to UI::open with the window's key.
//
// Lifetime: from construction (or build) until close(), which runs on_close once, takes the window
// off UI's stack and frees it at the end of the frame; a closed window must not be touched again.
// Work that waited for a server reply checks a Weak<GameWindow> before using it. Main thread only.
#include "client/ui/style.h"

#include "engine/core/signal.h"
#include "engine/render/color.h"
#include "engine/ui/control.h"
#include "engine/ui/frame_box.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class FlowContainer;
class Label;
class PanelContainer;
class ScrollContainer;
}  // namespace engine

namespace nadrel {

enum class BodyScroll { no, yes };

class GameWindow : public engine::Control {
 public:
  static constexpr float DEFAULT_WIDTH_PX = 640.0f;
  // Room the title, tabs, margins and foot take from a window's height.
  static constexpr float CHROME_PX = 140.0f;

  // With a width above 0 the window is built at once (small dialogs); window classes construct
  // with no arguments and call build() in their setup.
  explicit GameWindow(std::string title = "", float width = 0, float height = 0,
                      BodyScroll scroll = BodyScroll::yes);
  ~GameWindow() override;

  // Width and height are the panel's minimum size; height 0 means as tall as the content (up to
  // the screen, then the body scrolls). Without a scroll area the body sits straight in the panel.
  void build(std::string title = "", float width = DEFAULT_WIDTH_PX, float height = 0,
             BodyScroll scroll = BodyScroll::yes);
  bool is_built() const { return panel != nullptr; }

  void set_title(const std::string& t);
  engine::Button* add_foot_button(std::string text, std::function<void()> cb,
                                  ButtonLook look = ButtonLook::plain);
  // Shows the foot row for content of the window's own (add_foot_button shows it too).
  void show_foot();
  // Removes the foot's buttons and hides the foot row.
  void clear_foot();
  void set_tabs(std::vector<std::string> names, std::function<void(int)> cb, int start = 0);
  void show_tab(int i);
  int current_tab() const { return _tab; }
  const std::vector<engine::Button*>& tab_buttons() const { return _tab_buttons; }
  static engine::FrameBox _tab_box(bool on, bool hover = false);
  void clear_body();
  void close();
  bool is_closing() const { return _closing; }

  // A key/value row: the key dim and at least 140 px wide, the value in `vcol`.
  static std::unique_ptr<engine::Control> kv(const std::string& k, const std::string& v,
                                             engine::Color vcol = Style::TEXT_BRIGHT);
  // A section caption: upper case, 11 px, in the accent colour.
  static std::unique_ptr<engine::Label> section(const std::string& text);

  engine::PanelContainer* panel = nullptr;
  engine::Control* head = nullptr;
  engine::Label* title_label = nullptr;
  engine::Button* close_button = nullptr;
  engine::FlowContainer* tab_row = nullptr;
  engine::BoxContainer* body = nullptr;
  engine::BoxContainer* foot = nullptr;
  engine::ScrollContainer* scroll = nullptr;  // null when built without one

  bool esc_closes = true;
  bool blocks_world = true;
  std::function<void()> on_close;

  // Emitted once as the window closes, after on_close (dialogs it opened close with it).
  engine::Signal<> window_closed;

 private:
  engine::Control* _tab_wrap = nullptr;
  engine::Control* _foot_wrap = nullptr;
  std::vector<engine::Button*> _tab_buttons;
  std::vector<std::string> _tab_names;
  std::function<void(int)> _tab_cb;
  int _tab = -1;
  bool _closing = false;
};

}  // namespace nadrel
