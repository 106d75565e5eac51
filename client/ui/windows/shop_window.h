#pragma once
// ShopWindow is a town merchant's counter: the merchant's stock with prices on the left, the
// player's sellable items on the right, the player's gold in the foot. The player buys one piece
// or a number of a stackable good, sells one item or stack, or picks several items and sells them
// together. Each purchase or sale is a socket event; its acknowledgement carries the new gold,
// stock and sellable items, which replace the window's payload `d`.
//
// The server's prompt stands while the shop is open: closing the window answers it with the empty
// choice, once. The windows host clears that answer when the server closes the window, or when a
// new "open_shop" replaces it. The merchant sets the prices: the price the window sends is only
// what it showed. A sellable entry without an integer `index` is shown but sells nothing. Selling
// a selection names its valuable items (legendary, epic and mythic ones, and enhanced gear) in the
// confirmation.
//
// Lifetime: a window on UI's stack under the key "shop", freed on closing; acknowledgements that
// arrive after that are dropped. Main thread only.
#include "client/net/socketio.h"
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/items.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class ItemCell;

class ShopWindow : public GameWindow, public PayloadWindow {
 public:
  static constexpr float WIDTH_PX = 1000.0f;
  static constexpr float HEIGHT_PX = 620.0f;
  static constexpr int STOCK_CELL_PX = 44;
  static constexpr int SELL_CELL_PX = 54;
  static constexpr int SELL_COLUMNS = 7;
  static constexpr std::int64_t BUY_MAX = 50;
  static constexpr std::size_t VALUABLES_LISTED = 6;
  static constexpr std::array<std::string_view, 8> STACK{"potion", "mp_potion", "antidote", "phoenix",
                                                         "elixir", "gem",       "key",      "consumable"};
  static constexpr const char* SELLS_FOR_HEX = "#f0c46a";
  static constexpr const char* NO_GOLD_TEXT = "Not enough gold.";
  static constexpr const char* NOTHING_TEXT = "Nothing to sell.";
  static constexpr const char* PERMANENT_TEXT = "This action is permanent.";

  // Sends one event with its acknowledgement (Game::emit unless tests set another).
  using Sender = std::function<void(const std::string&, const engine::Json&, SocketIO::AckFn)>;

  ShopWindow();
  ~ShopWindow() override;

  ShopWindow* setup(const engine::Json& payload);
  void _render();

  void _buy_item(int index, const ItemRecord& entry);
  void _sell_item(int index);
  void _sell_selected();
  void _toggle_select();
  void _select_all();
  void _clear();
  void _pick(int index);
  // Applies an acknowledgement: a refusal shows in red and changes nothing.
  void _apply(const engine::Json& ack, const std::string& success);
  void status(const std::string& text, bool success = true);

  // ---- rules ----
  static bool stackable(std::string_view item_type);
  // The most of a stackable good that `gold` buys at `price` (at least 1 a piece), up to 50.
  static std::int64_t buy_most(std::int64_t price, std::int64_t gold);
  struct Selection {
    std::vector<int> places;  // into my_items, ascending, inside the list
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::vector<std::string> valuable;
  };
  static Selection selection(const engine::Json& my_items, const std::set<int>& picked);
  static bool valuable(const ItemRecord& entry);
  static std::string info_text(bool select_mode, const Selection& s);
  static std::string sell_selected_text(const Selection& s);
  static std::string sold_text(const engine::Json& ack, const Selection& s);

  bool select_mode = false;
  std::set<int> picked;
  std::string status_text;
  bool status_success = true;
  Sender sender;
  // Answers the server's prompt on closing (Game::send_choice unless tests set another).
  std::function<void(const std::string&)> answer;

  // What the last render built (tests and pictures).
  const std::vector<engine::Button*>& price_buttons() const { return _price_buttons; }
  const std::vector<ItemCell*>& sell_cells() const { return _sell_cells; }
  engine::Button* select_button() const { return _select; }
  engine::Button* sell_button() const { return _sell; }
  engine::Button* all_button() const { return _all; }
  engine::Button* clear_button() const { return _clear_btn; }
  engine::Label* info_label() const { return _info; }
  engine::Label* gold_label() const { return _gold; }

 private:
  void _emit(const std::string& event, engine::Json data, std::string success);
  void _qty(const std::string& action, const std::string& name, std::int64_t most, std::int64_t price, bool selling,
            std::function<void(std::int64_t)> then);
  const engine::Json& _list(const char* key) const;

  engine::Control* _stock_box = nullptr;
  engine::Control* _sell_box = nullptr;
  engine::Button* _select = nullptr;
  engine::Button* _sell = nullptr;
  engine::Button* _all = nullptr;
  engine::Button* _clear_btn = nullptr;
  engine::Label* _info = nullptr;
  engine::Label* _status = nullptr;
  engine::Label* _gold = nullptr;
  std::vector<engine::Button*> _price_buttons;
  std::vector<ItemCell*> _sell_cells;
};

}  // namespace nadrel
