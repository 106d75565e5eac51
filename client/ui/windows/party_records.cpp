/*
 * Turns JSON replies about items and gear into filtered records and works out what a party member
 * would gain or lose by putting an item on. The reply readers tolerate missing lists and drop
 * entries that are not objects. For gear, the SLOTS table drives everything: `slot_item` brings
 * the two ways a member stores worn gear into one record shape, `auto_slot` uses it to find a free
 * slot, and `compare` builds on both to produce rich-text markup. An empty record stands for an
 * empty slot throughout.
 */
#include "client/ui/windows/party_records.h"

#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace nadrel {

using engine::Json;

namespace {

// The result refers either into `j` or to the static empty array, so callers can loop without a
// null check but must keep `j` alive meanwhile.
const Json& array_or_empty(const Json& j, std::string_view key) {
  static const Json empty = Json::array();
  const Json* v = engine::jfind(j, key);
  return v && v->is_array() ? *v : empty;
}

std::vector<ItemRecord> records_of(const Json& reply, std::string_view key) {
  std::vector<ItemRecord> out;
  for (const Json& e : array_or_empty(reply, key)) {
    if (e.is_object()) out.push_back(e);
  }
  return out;
}

// `text` goes in as it is, so text taken from data has to pass through `rich_escape` first, as
// `compare` does with names and stats.
std::string colored(std::string_view hex, const std::string& text) {
  return "[color=" + std::string(hex) + "]" + text + "[/color]";
}

}  // namespace

EquippableReply EquippableReply::from(const Json& reply) {
  EquippableReply out;
  if (!reply.is_object()) return out;
  out.items = records_of(reply, "items");
  out.other = records_of(reply, "other");
  out.mats = records_of(reply, "materials");
  return out;
}

InventoryReply InventoryReply::from(const Json& reply) {
  InventoryReply out;
  if (!reply.is_object()) return out;
  for (const Json& e : array_or_empty(reply, "items")) {
    // An item without a quantity counts as one and stays; a material without a quantity counts as
    // zero and is dropped below.
    if (e.is_object() && engine::jint(e, "quantity", 1) > 0) out.items.push_back(e);
  }
  for (const Json& e : array_or_empty(reply, "materials")) {
    if (e.is_object() && engine::jint(e, "quantity", 0) > 0) out.materials.push_back(e);
  }
  out.gold = engine::jint(reply, "gold", 0);
  // The fallback counts the items kept above, so this has to follow the loop; materials don't
  // count towards it.
  out.slots_used = engine::jint(reply, "slots_used", std::int64_t(out.items.size()));
  out.max_slots = engine::jint(reply, "max_slots", 50);
  out.max_stack = engine::jint(reply, "max_stack", 10);
  out.max_stacks_per_item = engine::jint(reply, "max_stacks_per_item", 5);
  return out;
}

const GearSlot* PartyGear::slot(std::string_view key) {
  for (const GearSlot& s : SLOTS) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

bool PartyGear::is_rolled(std::string_view type) {
  return std::find(ROLLED.begin(), ROLLED.end(), type) != ROLLED.end();
}

// An unknown key, a member that is not an object and an empty slot all give an empty object.
// Rolled gear is read from flat fields prefixed with the key ("weapon" reads `weapon_name`,
// `weapon_tier`), other gear from nested objects.
ItemRecord PartyGear::slot_item(const PartyMemberRecord& member, std::string_view key) {
  const GearSlot* s = slot(key);
  if (!s || !member.is_object()) return ItemRecord::object();
  const std::string k(key);
  ItemRecord it = ItemRecord::object();
  if (is_rolled(s->item_type)) {
    const std::string name = engine::jstr(member, k + "_name");
    if (name.empty()) return it;
    it["name"] = name;
    it["item_type"] = k;
    it["tier"] = engine::jstr(member, k + "_tier", "common");
    it["effect_value"] = engine::jint(member, k + "_bonus");
    it["bonus_stats"] = array_or_empty(member, k + "_bonus_stats");
    it["enhancement_level"] = engine::jint(member, k + "_enhancement_level");
    it["stat"] = k == "weapon" ? "ATK" : "DEF";
  } else {
    const Json* acc = nullptr;
    if (k == "amulet") {
      acc = engine::jfind(member, "amulet");
    } else {
      const Json& list = array_or_empty(member, s->item_type == "ring" ? "rings" : "bracelets");
      // The key's last character is a zero-based index: a key ending in 1 picks the second entry.
      // The size check below turns an index past the list into an empty slot.
      const std::size_t at = std::size_t(k.back() - '0');
      if (at < list.size()) acc = &list[at];
    }
    if (!acc || !acc->is_object()) return it;
    it["name"] = engine::jstr(*acc, "name");
    it["item_type"] = std::string(s->item_type);
    it["tier"] = engine::jstr(*acc, "tier", "common");
    const std::int64_t bonus = engine::jint(*acc, "bonus");
    // With a bonus of 5 and a total of 8 the effect is 8 and the base 5; without a total both are
    // 5.
    it["effect_value"] = engine::jint(*acc, "total", bonus);
    it["rolled_base_stat"] = bonus;
    it["enhancement_level"] = engine::jint(*acc, "enhancement_level");
    it["stat"] = engine::jstr(*acc, "stat");
  }
  it["slot"] = k;
  return it;
}

// Takes the first free slot of the type in table order, or the type's first slot when all are
// worn. The result is empty only if no slot takes the type.
std::string PartyGear::auto_slot(const PartyMemberRecord& member, std::string_view type) {
  std::string first;
  for (const GearSlot& s : SLOTS) {
    if (s.item_type != type) continue;
    if (first.empty()) first = std::string(s.key);
    if (slot_item(member, s.key).empty()) return std::string(s.key);
  }
  return first;
}

// Bonus values are added whatever their stat, and for rolled types only: an effect of 12 with
// bonuses of 3 and 2 gives 17.
std::int64_t PartyGear::total(const ItemRecord& item) {
  std::int64_t sum = engine::jint(item, "effect_value");
  if (!is_rolled(engine::jstr(item, "item_type"))) return sum;
  for (const Json& b : array_or_empty(item, "bonus_stats")) sum += engine::jint(b, "value");
  return sum;
}

std::string PartyGear::compare(const Json& party, int idx, const ItemRecord& item) {
  if (!party.is_array() || idx < 0 || std::size_t(idx) >= party.size()) return {};
  const std::string type = engine::jstr(item, "item_type");
  const std::string key = auto_slot(party[std::size_t(idx)], type);
  if (key.empty()) return {};
  const ItemRecord cur = slot_item(party[std::size_t(idx)], key);
  const bool worn = !cur.empty();
  std::vector<std::pair<std::string, std::int64_t>> diff;
  // Sums per stat, in order of first appearance: +8 and then -5 on the same stat leave one entry
  // of 3, while different stats give a gain and a loss.
  auto add = [&diff](const std::string& stat, std::int64_t v) {
    for (auto& [s, n] : diff) {
      if (s == stat) {
        n += v;
        return;
      }
    }
    diff.emplace_back(stat, v);
  };
  if (is_rolled(type)) {
    add(type == "weapon" ? "ATK" : "DEF", total(item) - (worn ? total(cur) : 0));
  } else {
    const std::string stat = engine::jstr(item, "stat");
    if (!stat.empty()) add(stat, engine::jint(item, "effect_value"));
    const std::string cur_stat = worn ? engine::jstr(cur, "stat") : std::string();
    if (!cur_stat.empty()) add(cur_stat, -engine::jint(cur, "effect_value"));
  }
  std::string out = "\n" + colored(MUTED_HEX, "vs. equipped " + (worn ? engine::rich_escape(engine::jstr(cur, "name"))
                                                                       : std::string("slot is empty")));
  bool any = false;
  for (const auto& [stat, n] : diff) {
    // Stats that cancel out get no line; if none is left, the closing text says so.
    if (n == 0) continue;
    any = true;
    const std::string line = (n > 0 ? "\u25b2 +" : "\u25bc \u2212") + std::to_string(std::llabs(n)) + " " +
                             engine::rich_escape(stat);
    out += "\n" + colored(n > 0 ? GAIN_HEX : LOSS_HEX, line);
  }
  if (!any) out += "\nNo stat change";
  return out;
}

}  // namespace nadrel
