#pragma once
// PeddlerWindow is the homestead merchant's list of wares (seeds, saplings, tools, stations,
// furniture, decorations, garden goods and land, each section in that order) with prices, and the
// player's stored homestead goods that the peddler buys. Buying and selling are the socket events
// "plot_buy" {id, qty} and "plot_sell" {k, qty}; their acknowledgement carries `ok`, `msg` or
// `error` and, as a rule, the whole new payload, which then replaces `d` (the title stays).
//
// One purchase or sale is outstanding at a time: while it waits every "Buy" and "Sell" button is
// disabled. The wait also ends when the connection drops or the acknowledgement does not come in
// time, and the window then says so; an acknowledgement that is no record still redraws.
//
// Lifetime: a window on UI's stack under the key "peddler", freed on closing; acknowledgements
// that arrive after that are dropped. Closing sends nothing. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/acked_request.h"

#include "engine/core/signal.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class PeddlerWindow : public GameWindow, public PayloadWindow {
 public:
  static constexpr std::array<std::string_view, 8> CATS{"Seeds",     "Saplings", "Tools",  "Stations",
                                                        "Furniture", "Decor",    "Garden", "Land"};
  static constexpr float WIDTH_PX = 640.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr std::int64_t STACK_MAX = 99;
  static constexpr std::int64_t STACK_START = 5;
  static constexpr const char* DEFAULT_NAME = "Rur the Peddler";
  static constexpr const char* BUY_FAILED_TEXT = "Couldn't buy that.";
  static constexpr const char* SELL_FAILED_TEXT = "Couldn't sell that.";

  PeddlerWindow();
  ~PeddlerWindow() override;

  PeddlerWindow* setup(const engine::Json& payload);
  void _render();
  // `index` into the payload's `items` / `sell`.
  void _buy(std::size_t index);
  void _sell(std::size_t index);
  void _send(const std::string& event, const std::string& id, std::int64_t qty);
  void status(const std::string& text, bool success);

  // ---- rules ----
  // The sections: each category of CATS that has wares, with the wares' places in `items`.
  static std::vector<std::pair<std::string_view, std::vector<std::size_t>>> sections(const engine::Json& items);
  // The most of a stack ware that `gold` buys at `price`: 1 to 99.
  static std::int64_t stack_most(std::int64_t price, std::int64_t gold);

  bool busy() const { return requests.busy(); }
  AckedRequest requests;
  std::string status_text;
  bool status_success = true;

  // What the last render built (tests and pictures).
  const std::vector<engine::Button*>& buy_buttons() const { return _buy_buttons; }
  const std::vector<engine::Button*>& sell_buttons() const { return _sell_buttons; }
  engine::Label* gold_label() const { return _gold; }
  engine::Control* list() const { return _list; }

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  engine::Control* _ware_row(const engine::Json& ware, std::size_t index);
  engine::Control* _sell_row(const engine::Json& entry, std::size_t index);

  engine::Control* _list = nullptr;
  engine::Label* _status = nullptr;
  engine::Label* _gold = nullptr;
  std::vector<engine::Button*> _buy_buttons;
  std::vector<engine::Button*> _sell_buttons;
  engine::ScopedConnection _net_conn;
};

}  // namespace nadrel
