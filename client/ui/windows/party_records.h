#pragma once
// The records of the player's party as the server sends them, and what the item windows work out
// from them: the eight gear slots, the item a slot shows, the slot a piece of gear goes to, an
// item's total and the comparison line of bag gear against what is worn.
//
// A PartyMemberRecord (one hero or companion) and an AccessoryRecord (a worn amulet, ring or
// bracelet) are the server's JSON dictionaries, read with defaults, so missing or mistyped keys
// still show. EquippableReply is the bag as the equippable request answers it; InventoryReply is
// the bag, the materials pouch, the gold and the bag's limits as the inventory request answers it
// (the stash and the trade house read it).
//
// Static members only; no state. Main thread or any thread.
#include "client/ui/items.h"

#include "engine/platform/json.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

using PartyMemberRecord = engine::Json;
using AccessoryRecord = engine::Json;

// The bag: its gear (each with `inv_idx`), its other items and the crafting materials.
struct EquippableReply {
  std::vector<ItemRecord> items;
  std::vector<ItemRecord> other;
  std::vector<ItemRecord> mats;
  // A reply that is not a record, or keys that are not arrays, read as empty lists.
  static EquippableReply from(const engine::Json& reply);
};

// The player's inventory. Bag entries whose `quantity` (default 1) is 0 or less and pouch entries
// whose `quantity` (default 0) is 0 or less are left out; numbers that are missing or not whole
// read as their defaults.
struct InventoryReply {
  std::int64_t gold = 0;
  std::vector<ItemRecord> items;
  std::int64_t slots_used = 0;
  std::int64_t max_slots = 50;
  std::vector<ItemRecord> materials;
  std::int64_t max_stack = 10;
  std::int64_t max_stacks_per_item = 5;
  static InventoryReply from(const engine::Json& reply);
};

struct GearSlot {
  std::string_view key;
  std::string_view label;
  std::string_view item_type;
  std::string_view glyph;
};

class PartyGear {
 public:
  PartyGear() = delete;

  // The left column first (helm to amulet), then the right one.
  static constexpr std::array<GearSlot, 8> SLOTS{{
      {"helm", "Helm", "helm", "\u26d1"},
      {"weapon", "Weapon", "weapon", "\u2694"},
      {"armor", "Armor", "armor", "\U0001f6e1"},
      {"amulet", "Amulet", "amulet", "\u25c8"},
      {"ring0", "Ring", "ring", "\u25ef"},
      {"ring1", "Ring", "ring", "\u25ef"},
      {"bracelet0", "Bracelet", "bracelet", "\u25ce"},
      {"bracelet1", "Bracelet", "bracelet", "\u25ce"},
  }};
  // The types whose worn piece comes as flat keys and whose bonus stats add to the main value.
  static constexpr std::array<std::string_view, 3> ROLLED{"weapon", "armor", "helm"};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> FILTERS{{
      {"all", "All"},
      {"weapon", "Weapons"},
      {"armor", "Armor"},
      {"helm", "Helms"},
      {"other", "Items"},
      {"ring", "Rings"},
      {"bracelet", "Bracelets"},
      {"amulet", "Amulets"},
      {"mats", "Materials"},
  }};
  static constexpr const char* MUTED_HEX = "#8b8fa0";
  static constexpr const char* GAIN_HEX = "#6fcf8a";
  static constexpr const char* LOSS_HEX = "#e05555";

  static const GearSlot* slot(std::string_view key);
  static bool is_rolled(std::string_view type);
  // What the member wears in the slot, as an item record carrying `slot`; an empty record when
  // nothing is worn there or the key names no slot.
  static ItemRecord slot_item(const PartyMemberRecord& member, std::string_view key);
  // The slot a piece of that type goes to: the first empty slot of its type, else the first of
  // them; "" when no slot takes the type.
  static std::string auto_slot(const PartyMemberRecord& member, std::string_view type);
  // The main value, plus the bonus stats for the rolled types.
  static std::int64_t total(const ItemRecord& item);
  // The tooltip lines comparing a bag piece with what the member would take off for it, in the
  // tooltip's markup (names escaped); "" when the member or the slot does not exist.
  static std::string compare(const engine::Json& party, int idx, const ItemRecord& item);
};

}  // namespace nadrel
