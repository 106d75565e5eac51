#pragma once
// BrokerWindow is the trade house: the players' market. Browse pages through the other sellers'
// listings with a search and two filters and buys a listing, or part of a listed stack through the
// quantity dialog; Sell lists an item or material of the player's inventory for a price, after a
// confirmation naming the 5 % fee; My Listings shows the player's own listings and cancels an
// active one. Every exchange is an HTTP request; the server keeps the listings, moves the goods and
// the gold, charges the fee and has the last word on every price. The window only proposes the
// price of a part of a stack (partial_cost) and the fee it shows.
//
// Browse replies are tagged: a reply that a later browse request overtook is dropped, so an older
// search never replaces a newer one. The browse, inventory and "mine" replies are dropped when
// their tab is no longer shown. Days left are counted on `clock` (the system clock unless a test
// sets another).
//
// Lifetime: a window on UI's stack under the key "broker", freed on closing; the quantity dialog
// and the confirmations close with it, and replies that arrive after that are dropped. Main thread
// only.
#include "client/ui/game_window.h"
#include "client/ui/items.h"
#include "client/ui/windows/party_records.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Button;
class DropDown;
class Label;
class NumberBox;
class TextField;
}  // namespace engine

namespace nadrel {

class ItemCell;

// One listing as the server sends it; read with defaults.
using BrokerListing = engine::Json;

class BrokerWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 900.0f;
  static constexpr float HEIGHT_PX = 640.0f;
  static constexpr int CARD_CELL_PX = 52;
  static constexpr int MINE_CELL_PX = 40;
  static constexpr std::int64_t PRICE_MAX = 9'999'999;
  static constexpr std::size_t DESCRIPTION_CHARS = 60;
  enum Tab { BROWSE = 0, SELL = 1, MINE = 2 };

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> TYPES{{
      {"", "All Types"},
      {"weapon", "Weapon"},
      {"armor", "Armor"},
      {"helm", "Helms"},
      {"ring", "Ring"},
      {"bracelet", "Bracelet"},
      {"amulet", "Amulet"},
      {"potion", "Potion"},
      {"material", "Materials"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> TIERS{{
      {"", "All Tiers"},
      {"common", "Common"},
      {"uncommon", "Uncommon"},
      {"rare", "Rare"},
      {"epic", "Epic"},
      {"mythic", "Mythic"},
      {"legendary", "Legendary"},
  }};
  static constexpr std::array<std::string_view, 10> LISTABLE{
      "weapon", "armor", "helm", "ring", "bracelet", "amulet", "potion", "elixir", "consumable", "gem"};
  static constexpr std::array<std::string_view, 8> STACKY{"potion",    "elixir",   "consumable", "material",
                                                          "mp_potion", "antidote", "phoenix",    "gem"};
  static constexpr const char* MATERIAL_PREFIX = "mat:";

  BrokerWindow();
  ~BrokerWindow() override;

  BrokerWindow* setup();
  void status(const std::string& m, bool bad = false);

  // ---- rules ----
  // The gold for n units of a listing of `total` units priced `price` in all; -1 when a part would
  // cost as much as the whole.
  static std::int64_t partial_cost(std::int64_t price, std::int64_t total, std::int64_t n);
  // The listing fee: 5 % of the total, rounded half away from zero, at least 1.
  static std::int64_t fee(std::int64_t total);
  // A price per unit: whole with thousands separators from 100, else to a tenth at most.
  static std::string fmt_each(double v);
  // Whole days left until a UTC time written year first ("2026-01-02T03:04:05..."), counted from
  // `now_unix`; 0 when it has passed or cannot be read.
  static std::int64_t _days(std::string_view iso, std::int64_t now_unix);
  std::int64_t days_left(std::string_view iso) const;
  // The browse query for a page and the filter row's values.
  static std::string query(std::int64_t page, std::string_view search, std::string_view type,
                           std::string_view tier);
  static std::string delivery_suffix(std::string_view delivered_to);
  static std::string returned_to_text(std::string_view returned_to);
  static bool listable(std::string_view item_type);
  static bool stacky(std::string_view item_type);
  // The listable set of an inventory: listable bag items, then the pouch's materials as entries
  // whose `inv_idx` is "mat:" and the name.
  static std::vector<ItemRecord> listable_items(const InventoryReply& inv);
  // The listing request body for an entry, a total price and a quantity.
  static engine::Json list_body(const ItemRecord& item, std::int64_t price, std::int64_t q);
  // The confirmation text of a listing.
  static std::string list_question(const ItemRecord& item, std::int64_t q, std::int64_t each, std::int64_t p);

  // ---- what the player does ----
  void _browse(bool quiet = false);
  void _sell(bool fetch = true);
  void _mine();
  void _buy_qty(const BrokerListing& l);
  void _buy(const BrokerListing& l, std::optional<std::int64_t> n, std::int64_t cost);
  void _list();
  void _cancel(const BrokerListing& l);
  void _pick(const std::string& inv_idx);
  // Each filter change: back to page 1, Browse shown again.
  void _filters_changed();

  std::int64_t page = 1;
  InventoryReply inv;
  std::optional<std::string> sel;
  std::string status_text;
  bool status_bad = false;
  std::function<std::int64_t()> clock;

  // What the window shows (tests and pictures).
  engine::TextField* search_field() const { return _search; }
  engine::DropDown* type_list() const { return _types; }
  engine::DropDown* tier_list() const { return _tiers; }
  engine::Control* filter_row() const { return _filter_row; }
  engine::Label* status_label() const { return _status; }
  engine::Label* gold_label() const { return _gold; }
  const engine::Json& listings() const { return _listings; }
  const std::vector<engine::Button*>& buy_buttons() const { return _buy_buttons; }
  const std::vector<engine::Button*>& cancel_buttons() const { return _cancel_buttons; }
  const std::vector<ItemCell*>& sell_cells() const { return _sell_cells; }
  engine::NumberBox* qty_box() const { return _qty_box; }
  engine::NumberBox* price_box() const { return _price_box; }
  engine::Label* total_line() const { return _total_line; }
  engine::Button* list_button() const { return _list_button; }
  engine::Button* prev_button() const { return _prev; }
  engine::Button* next_button() const { return _next; }
  engine::Label* page_label() const { return _page_label; }
  bool loading() const { return _waiting > 0; }

 private:
  engine::Task<void> _browse_task(std::uint64_t tag, bool quiet);
  engine::Task<void> _sell_task(std::uint64_t tag);
  engine::Task<void> _mine_task(std::uint64_t tag);
  engine::Task<void> _buy_task(std::int64_t id, engine::Json body, std::int64_t cost, std::string name);
  engine::Task<void> _list_task(engine::Json body);
  engine::Task<void> _cancel_task(std::int64_t id);
  void _show(int tab);
  void _draw_browse(const engine::Json& reply);
  void _draw_sell();
  void _draw_mine(const engine::Json& reply);
  void _card(const BrokerListing& l);
  void _update_total();
  bool _gone() const;

  std::uint64_t _tag = 0;  // raised by every tab load; a reply of an older one is dropped
  int _waiting = 0;
  engine::Json _listings = engine::Json::array();
  engine::Control* _filter_row = nullptr;
  engine::TextField* _search = nullptr;
  engine::DropDown* _types = nullptr;
  engine::DropDown* _tiers = nullptr;
  engine::Label* _status = nullptr;
  engine::Label* _gold = nullptr;
  std::vector<engine::Button*> _buy_buttons;
  std::vector<engine::Button*> _cancel_buttons;
  std::vector<ItemCell*> _sell_cells;
  engine::NumberBox* _qty_box = nullptr;
  engine::NumberBox* _price_box = nullptr;
  engine::Label* _total_line = nullptr;
  engine::Button* _list_button = nullptr;
  engine::Button* _prev = nullptr;
  engine::Button* _next = nullptr;
  engine::Label* _page_label = nullptr;
};

}  // namespace nadrel
