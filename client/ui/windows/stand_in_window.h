#pragma once
// StandInWindow holds the place of a window of the item, trade, social and account sets until that
// window is built: a GameWindow with the window's title and "Not available yet.", made through the
// same `setup` arguments and answering the same hooks as the real one, so the windows host's
// toggling, replacing, refilling and the game-start reward sequence already work. It keeps the
// calls it took (for tests and status displays) and, for the shop, the inn and the blacksmith,
// answers the server's prompt on closing as those windows do.
//
// Lifetime: a window on UI's stack, as every GameWindow. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"

#include "engine/platform/json.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

class StandInWindow : public GameWindow,
                      public PayloadWindow,
                      public RefillWindow,
                      public RefreshWindow,
                      public MailWindow {
 public:
  static constexpr const char* BODY_TEXT = "Not available yet.";
  static constexpr float WIDTH_PX = 420.0f;

  // The title the window under a key shows (the key itself for one the table does not know).
  static std::string title_for(std::string_view key);

  explicit StandInWindow(std::string key);

  // Builds the window for `args` (the payload, the travel flag, the reply body, or null) and
  // returns it.
  StandInWindow* setup(const engine::Json& args);

  void fill(const engine::Json& payload) override;
  void server_closed() override;
  void refresh() override;
  void _load(bool keep_status = false) override;

  const std::string key;
  engine::Json args;
  // "setup", "fill", "server_closed", "refresh", "_load true" ... in order.
  std::vector<std::string> calls;

 private:
  bool _server_closed = false;
};

}  // namespace nadrel
