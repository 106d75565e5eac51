#pragma once
// InventoryWindow shows the player's party one member at a time: the eight gear slots around the
// member's portrait, the member's bars and stat tiles, and the bag with its filters, gear
// comparison tips, other items and crafting materials. Gear moves by dragging between bag and
// slots, or by double- or right-clicking; every move is a request to the server, and the window
// reloads after each answer, so it only ever shows what the server holds.
//
// Loads are tagged: a reply that a later load overtook is dropped, so one member's bag never
// shows under another member. One gear request at a time (AckedRequest): a lost connection or a
// time-out frees the window with "No answer from the server.". A bag entry without an integer
// `inv_idx` is shown but sends nothing.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "party" and freed on
// closing; waits that end after that touch nothing. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/party_records.h"

#include "engine/core/signal.h"
#include "engine/core/task.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class GridContainer;
class TextureRect;
}  // namespace engine

namespace nadrel {

class ItemCell;

class InventoryWindow : public GameWindow, public RefreshWindow {
 public:
  static constexpr float WIDTH_PX = 940.0f;
  static constexpr int CELL_PX = 54;
  static constexpr int GRID_COLUMNS = 7;
  static constexpr float GRID_GAP_PX = 6.0f;
  static constexpr int MIN_CELLS = 30;
  static constexpr float GRID_MIN_H_PX = 360.0f;
  static constexpr const char* HINT_TEXT =
      "Drag gear onto a slot to equip \u00b7 drag it back to unequip \u00b7 double-click for quick swap \u00b7 "
      "other items are shown here for reference";
  static constexpr const char* HERO_ONLY_TEXT = "Only your hero can wear cosmetics.";
  static constexpr const char* PICK_REFUSED_TEXT = "Could not change that.";
  static constexpr const char* RENAME_FAILED_TEXT = "Couldn't rename.";
  static constexpr int RENAME_MAX = 20;
  static constexpr const char* MATS_HINT_TEXT =
      "Crafting materials \u2014 gathered in the world (ore veins, trees, herbs) and dropped by monsters and "
      "bosses. Craft gear at the Frostpeak Forge and potions at the Ashkar Alchemy Bench. They don't take bag "
      "slots.";

  InventoryWindow();
  ~InventoryWindow() override;

  InventoryWindow* setup();
  void refresh() override;
  void _render();

  std::string _auto_slot(const PartyMemberRecord& member, std::string_view type) const;
  std::string _compare(const ItemRecord& item) const;
  void _equip(const ItemRecord& item);
  void _swap(const ItemRecord& item, const std::string& slot);
  void _unequip(const std::string& slot);
  void _wear(const std::string& cosmetic);
  void _cosmetic(engine::Json request);
  void _rename();
  void _pick_potion(const std::string& slot, const engine::Json& name);

  int idx = 0;
  std::string filter = "all";
  engine::Json party = engine::Json::array();
  std::int64_t gold = 0;
  engine::Json potions;
  std::vector<ItemRecord> items;
  std::vector<ItemRecord> other;
  std::vector<ItemRecord> mats;
  AckedRequest requests;
  // A gear or cosmetic request waits for its answer.
  bool busy() const { return requests.busy() || _cosmetic_busy; }

  // What the last render built (for tests and the screenshot tool).
  ItemCell* slot_cell(std::string_view key) const;
  const std::vector<ItemCell*>& bag_cells() const { return _bag_cells; }
  engine::Control* bag_grid() const { return _grid; }
  std::vector<engine::Button*> party_tabs() const { return _tabs; }

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  engine::Task<void> _load(std::uint64_t token, int char_idx);
  void _answered(const engine::Json& reply, bool answered);
  void _build_equipment(engine::Control* parent, const PartyMemberRecord& m);
  void _build_stats(engine::Control* parent, const PartyMemberRecord& m);
  void _build_bag(engine::Control* parent);
  void _build_potions(engine::Control* parent);
  void _build_cosmetics(engine::Control* parent, const PartyMemberRecord& m);
  engine::Task<void> _post_cosmetic(engine::Json request);
  engine::Task<void> _post_rename(int char_idx, std::string name);
  bool _cosmetic_busy = false;

  std::uint64_t _load_token = 0;
  std::vector<std::pair<std::string, ItemCell*>> _slot_cells;
  std::vector<ItemCell*> _bag_cells;
  std::vector<engine::Button*> _tabs;
  engine::Control* _grid = nullptr;
  engine::ScopedConnection _net_conn;
};

}  // namespace nadrel
