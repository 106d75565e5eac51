#pragma once
// StashWindow shows the player's inventory (bag and materials pouch) beside the account's shared
// stash of four tabs, with the gold of both sides. Items move by click, drag or the right-click
// menu; stacks split (also Shift+S over a cell) and merge; items are destroyed on the bin or from
// the menu; gold moves through a prompt. Every change is an HTTP request, and each success reloads
// both sides, so the window only shows what the server holds.
//
// An optional PIN locks the stash. While locked, moving items or gold asks for the PIN first, and
// splitting or destroying on the stash side is refused. The PIN is typed into masked prompts, sent
// only to the PIN requests and never kept, logged or shown. A reply of any status that carries an
// `error` is a failure; a PIN check whose reply holds no record is a network failure, and only an
// answer saying the PIN is wrong says "Incorrect PIN".
//
// Reloads are tagged: a reply that a later reload overtook is dropped. Requests are not limited;
// several may be under way.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "stash" and freed on
// closing (which forgets the unlocking); replies that arrive after that are dropped. Main thread
// only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/party_records.h"

#include "engine/core/task.h"
#include "engine/platform/input.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class GridContainer;
class Label;
}  // namespace engine

namespace nadrel {

class ItemCell;

// The stash as GET /api/stash answers it; missing or mistyped keys read as their defaults.
struct StashReply {
  static constexpr int TAB_COUNT = 4;
  bool pin_set = false;
  std::int64_t gold = 0;
  std::int64_t unlocked_tabs = 1;
  std::array<std::vector<ItemRecord>, TAB_COUNT> tabs;
  std::int64_t tab_cap = 50;
  std::int64_t stack_cap = 10;
  std::int64_t mat_stack_cap = 999;
  static StashReply from(const engine::Json& reply);
  // The entries of a tab; none for an index outside 0..3.
  const std::vector<ItemRecord>& tab(int i) const;
};

class StashWindow : public GameWindow, public RefreshWindow {
 public:
  static constexpr float WIDTH_PX = 1100.0f;
  static constexpr float HEIGHT_PX = 640.0f;
  static constexpr int CELL_PX = 46;
  static constexpr int GRID_COLUMNS = 10;
  static constexpr float GRID_GAP_PX = 4.0f;
  static constexpr int BAG_MIN_CELLS = 50;
  static constexpr int PIN_MIN = 4;
  static constexpr int PIN_MAX = 12;
  static constexpr int AMOUNT_MAX = 12;
  static constexpr float LOCK_MENU_DROP_PX = 40.0f;
  static constexpr const char* HINT_HEX = "#8b8fa0";

  static constexpr const char* NETWORK_ERROR_TEXT = "Network error";
  static constexpr const char* ERROR_TEXT = "Error";
  static constexpr const char* INCORRECT_PIN_TEXT = "Incorrect PIN";
  static constexpr const char* UNLOCK_FIRST_TEXT = "Unlock stash first";
  static constexpr const char* BAD_AMOUNT_TEXT = "Enter a valid amount";
  static constexpr const char* PIN_SHORT_TEXT = "PIN must be at least 4 characters.";
  static constexpr const char* PIN_MISMATCH_TEXT = "PINs do not match.";
  static constexpr const char* LOCKED_TEXT = "Stash locked";
  static constexpr const char* PIN_SET_TEXT = "PIN set";
  static constexpr const char* PIN_REMOVED_TEXT = "PIN removed";

  StashWindow();
  ~StashWindow() override;

  StashWindow* setup();
  void refresh() override;
  void status(const std::string& text, bool success = true);
  void _render();

  // What the player does; each asks for what it needs (a number, the PIN, a confirmation) and then
  // posts. `source` is "inv" or "stash".
  void _act(const ItemRecord& item, const std::string& source);
  void _split(const std::string& name, const std::string& source);
  void _merge(const std::string& name, const std::string& source);
  void _delete(const ItemRecord& item, const std::string& source);
  void _gold(bool deposit);
  void _ask_pin(std::function<void()> then);
  void _set_pin();
  void _lock_pressed();
  void _menu(const ItemRecord& item, const std::string& source, engine::Vec2 at);

  // ---- rules, worked out from the two replies ----
  // Bag cells shown for that many items: at least 50, whole rows of 10.
  static int bag_cell_count(std::size_t shown);
  // The filled cells of a stash tab: a consumable entry is one cell with its stack, any other
  // entry as many cells as its quantity, each holding one piece.
  static std::vector<ItemRecord> tab_cells(const std::vector<ItemRecord>& entries);
  // The most one deposit of the bag item moves.
  static std::int64_t deposit_most(const ItemRecord& item, const StashReply& stash);
  // How many of a stash stack the bag (or pouch) still takes, and the limit that counts.
  struct TakeRoom {
    std::int64_t most = 0;
    std::int64_t limit = 0;
  };
  static TakeRoom take_room(const ItemRecord& entry, const InventoryReply& inv, const StashReply& stash);
  // Whether the stash is unlocked after a reload that found `pin_set_now`.
  static bool unlocked_after(bool pin_set_before, bool pin_set_now, bool unlocked_before);
  // The sum of the quantities (default 1) of the entries with that name.
  static std::int64_t total_of(const std::vector<ItemRecord>& entries, const std::string& name);
  // "  This is a legendary item!" for legendary, epic and mythic items; "" for the rest.
  static std::string destroy_warning(const ItemRecord& item);
  static std::string lock_text(bool pin_set, bool unlocked);
  bool locked() const { return pin_set && !unlocked; }

  InventoryReply inv;
  StashReply stash;
  int tab = 0;
  bool pin_set = false;
  bool unlocked = false;
  std::string status_text;
  bool status_success = true;
  std::shared_ptr<ItemRecord> hovered_item;
  std::string hovered_source;

  // What the last render built (tests and pictures).
  const std::vector<ItemCell*>& inv_cells() const { return _inv_cells; }
  const std::vector<ItemCell*>& mat_cells() const { return _mat_cells; }
  const std::vector<ItemCell*>& stash_cells() const { return _stash_cells; }
  const std::vector<engine::Button*>& tab_buttons() const { return _tab_buttons; }
  engine::Control* bag_grid() const { return _bag_grid; }
  engine::Control* mats_grid() const { return _mats_grid; }
  engine::Control* stash_grid() const { return _stash_grid; }
  engine::Control* bin() const { return _bin; }
  engine::Button* lock_button() const { return _lock; }
  engine::Label* status_label() const { return _status; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  engine::Task<void> _load(std::uint64_t token);
  engine::Task<void> _post_task(std::string path, engine::Json body, std::string success);
  engine::Task<void> _check_pin(std::string pin, std::function<void()> then);
  engine::Task<void> _send_pin(std::string pin);
  void _post(const std::string& path, engine::Json body, const std::string& success);
  void _qty(const std::string& action, const std::string& name, std::int64_t most, std::function<void(std::int64_t)> then,
            std::int64_t start = -1);
  void _deposit(const std::string& name, std::int64_t n);
  void _withdraw(const std::string& name, std::int64_t n);
  ItemCell* _cell(engine::Control* grid, ItemRecord item, const std::string& source);
  void _accept_drops(engine::Control* target, const char* from);
  engine::Consumed _on_key(const engine::InputEvent& e);

  std::uint64_t _load_token = 0;
  std::vector<ItemCell*> _inv_cells;
  std::vector<ItemCell*> _mat_cells;
  std::vector<ItemCell*> _stash_cells;
  std::vector<engine::Button*> _tab_buttons;
  engine::Control* _left = nullptr;
  engine::Control* _right = nullptr;
  engine::Control* _bag_grid = nullptr;
  engine::Control* _mats_grid = nullptr;
  engine::Control* _stash_grid = nullptr;
  engine::Control* _bin = nullptr;
  engine::Button* _lock = nullptr;
  engine::Label* _status = nullptr;
  engine::Label* _inv_gold = nullptr;
  engine::Label* _stash_gold = nullptr;
  engine::Input* _input = nullptr;
  engine::Input::HandlerId _key_handler = 0;
};

}  // namespace nadrel
