/*
 * Keeps the event types in one constant table that the lookups scan in order; the pointers and
 * references handed out lead into that table, so they stay valid for the whole run.
 */
#include "client/ui/windows/server_event_type.h"

namespace nadrel {

namespace {

using S = ServerEventType::Setting;

// The key sign of the discount carries the emoji presentation selector, so it shows in colour.
constexpr std::array<ServerEventType, 8> TYPES{{
    {"exp_boost", "\U0001F525 EXP Boost", S::multiplier},
    {"gold_boost", "\U0001F4B0 Gold Boost", S::multiplier},
    {"double_drop", "\U0001F381 Double Drops", S::none},
    {"dungeon_discount", "\U0001F5DD\uFE0F Dungeon Discount", S::discount_pct},
    {"free_heal", "\u271A Free Healing Day", S::none},
    {"world_boss_rush", "\U0001F30D World Boss Rush", S::none},
    {"holiday", "\U0001F389 Holiday Event", S::none},
    {"custom", "\u2B50 Custom Event", S::none},
}};

}  // namespace

const std::array<ServerEventType, 8>& ServerEventType::all() { return TYPES; }

const ServerEventType* ServerEventType::find(std::string_view key) {
  for (const ServerEventType& t : TYPES)
    if (t.key == key) return &t;
  return nullptr;
}

// Returns an owned string, because a view of the fallback would depend on the caller's key staying
// alive.
std::string ServerEventType::label_of(std::string_view key) {
  const ServerEventType* t = find(key);
  return std::string(t ? t->label : key);
}

std::string_view ServerEventType::setting_key(Setting s) {
  switch (s) {
    case S::multiplier: return "multiplier";
    case S::discount_pct: return "discount_pct";
    // none leaves the switch and shares the empty result below with a value outside the
    // enumerators.
    case S::none: break;
  }
  return {};
}

}  // namespace nadrel
