#pragma once
// The kinds of server-wide event (boosts, double drops, discounts and the like) that the
// administrators' schedule offers and the event lists show: each type's key as the server sends
// it, its label, and the one setting it carries, if any.
//
// Plain constant data and lookups; usable from any thread.
#include <array>
#include <string>
#include <string_view>

namespace nadrel {

struct ServerEventType {
  // The setting an event of this type carries in its `settings` object.
  enum class Setting { none, multiplier, discount_pct };

  std::string_view key;
  std::string_view label;
  Setting setting = Setting::none;

  // Every type, in the order the schedule offers them.
  static const std::array<ServerEventType, 8>& all();
  // The type with this key, or nullptr for a key the client does not know.
  static const ServerEventType* find(std::string_view key);
  // The type's label, or the key itself for a type the client does not know.
  static std::string label_of(std::string_view key);
  // The settings key ("multiplier", "discount_pct") or empty for none.
  static std::string_view setting_key(Setting s);
};

}  // namespace nadrel
