#pragma once
// What the windows host asks of the windows it opens, beyond what every GameWindow offers
// (`setup`, `on_close`, `close`). A window class derives from the hooks it has; the host finds them
// with a dynamic cast, so a window without a hook simply does not take that call.
//
//   PayloadWindow   the server payload the window shows, as `d` (the town shop: the host writes a
//                   new `gold` into it, shown at the window's next redraw)
//   RefillWindow    `fill` redraws an open window from a new payload; `server_closed` closes it
//                   without telling the server (the inn)
//   RefreshWindow   `refresh` reloads and redraws (friends, guild)
//   MailWindow      `_load(keep_status)` reloads the letters, keeping the status line when true
//
// Lifetime: interfaces only; the windows are owned by UI's stack like every other window.
#include "engine/platform/json.h"

namespace nadrel {

class PayloadWindow {
 public:
  virtual ~PayloadWindow() = default;
  engine::Json d = engine::Json::object();
};

class RefillWindow {
 public:
  virtual ~RefillWindow() = default;
  virtual void fill(const engine::Json& payload) = 0;
  virtual void server_closed() = 0;
};

class RefreshWindow {
 public:
  virtual ~RefreshWindow() = default;
  virtual void refresh() = 0;
};

class MailWindow {
 public:
  virtual ~MailWindow() = default;
  virtual void _load(bool keep_status = false) = 0;
};

}  // namespace nadrel
