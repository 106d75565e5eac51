#pragma once
// CharSheet will compose the layered walking and attack sheets of a look. What exists so far are
// its pure look helpers, which the world screen and the character entity already rely on: the
// key that names a look's sheets, the equipment overlay and the weapon carried on the back in
// town.
//
// Lifetime: static only; any thread.
#include "engine/platform/json.h"

#include <array>
#include <string>
#include <string_view>

namespace nadrel {

class CharSheet {
 public:
  static constexpr std::array<std::string_view, 11> LOOK_KEYS{
      "body", "head", "eyes", "legs", "feet", "torso", "hair", "hat", "weapon", "back", "wings"};

  // "lpc_" and the eleven part values joined with "."; an absent, null or empty part is "-".
  static std::string look_key(const engine::Json& look);
  // A copy of the look (empty when not a dictionary) with every entry of the overlay but `gw`
  // written over it; a null entry removes that part.
  static engine::Json with_gear(const engine::Json& look, const engine::Json& eq);
  // In town a look that wears a weapon carries it on its back; otherwise the same look.
  static engine::Json town_look(const engine::Json& look, bool in_town);
};

}  // namespace nadrel
