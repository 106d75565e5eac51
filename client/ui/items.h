#pragma once
// Items: the shared vocabulary of every place that shows an item. Tiers and their colours, the
// lists of item types, an item's base name (its name without enhancement and burst marks), the
// lookup and run-long cache of item pictures, a passive item square with a plain tooltip, the rich
// item tooltip and the panel that shows it, and the gem picture drawn in code.
//
// Items are ItemRecords: the JSON dictionaries the server sends. Every key is optional and read
// with a default, so a record with missing or mistyped keys still shows.
//
// Lifetime: static members only, never instantiated. The picture caches live for the run and only
// grow. Main thread only.
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace engine {
class Texture;
class PanelContainer;
}  // namespace engine

namespace nadrel {

using ItemRecord = engine::Json;

class Items {
 public:
  Items() = delete;

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> TIER_COL{{
      {"common", "#c8c8c8"},
      {"uncommon", "#5fd38a"},
      {"legendary", "#c77dff"},
      {"epic", "#ffb347"},
      {"mythic", "#ff6a3d"},
  }};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> GEM_COL{{
      {"common", "#cfd6de"},
      {"uncommon", "#44cc66"},
      {"legendary", "#ffaa00"},
      {"epic", "#cc55ff"},
      {"mythic", "#ff6a3d"},
  }};
  static constexpr std::array<std::string_view, 6> EQUIP{"weapon", "armor", "helm", "ring", "bracelet", "amulet"};
  static constexpr std::array<std::string_view, 10> CONSUMABLE{"potion",     "mp_potion", "antidote", "phoenix",
                                                               "elixir",     "gem",       "key",      "consumable",
                                                               "material",   "recipe"};
  static constexpr std::string_view COMMON_HEX = "#c8c8c8";
  static constexpr const char* PICTURE_PATH = "/images/items/item%d.png";

  // The tier's colour as "#rrggbb" (the common colour for any other text), and as a colour.
  static std::string_view tier_hex(std::string_view tier);
  static engine::Color tier_color(std::string_view tier);
  static engine::Color gem_color(std::string_view tier);
  static bool is_equip(std::string_view type);
  static bool is_consumable(std::string_view type);

  // The name without " — LIMIT BREAK", " - MAX Burst" and " +N" marks, trimmed, repeated until
  // nothing changes.
  static std::string base_name(std::string_view name);
  // The server path of the item's picture ("/images/items/item<N>.png"), or "" when the world
  // tables name none.
  static std::string url(std::string_view name);
  // The item's picture, or null when there is none; looked up and fetched once per base name.
  static engine::Task<std::shared_ptr<engine::Texture>> icon(std::string name);
  // Whether the picture cache already holds an answer for the item's base name.
  static bool icon_cached(std::string_view name);

  // The plain tooltip: name, tier and type, description, bonus stats; no markup.
  static std::string tooltip(const ItemRecord& it);
  // The rich tooltip in label markup; `extra` is appended unchanged.
  static std::string tip(const ItemRecord& it, std::string_view extra = {});
  // A tooltip panel that shows rich text, scaled with the interface.
  static std::unique_ptr<engine::Control> tip_panel(std::string_view markup);
  // The name of the item's main stat ("" when it has none).
  static std::string effect_stat(const ItemRecord& it);
  // The 48 x 48 gem picture of a tier, drawn once per tier.
  static std::shared_ptr<engine::Texture> gem_texture(std::string_view tier);
  // The gem picture's pixels (what gem_texture uploads).
  static std::vector<std::uint8_t> gem_pixels(std::string_view tier);
  // A passive item square with the plain tooltip; its picture arrives when the fetch answers.
  static std::unique_ptr<engine::PanelContainer> cell(const ItemRecord& it, int size = 52);

  // "mp_potion" -> "Mp Potion".
  static std::string title_case(std::string_view text);

  // Defaulted readers of record keys.
  static std::string text_of(const ItemRecord& it, std::string_view key, std::string_view def = {});
  static double number_of(const ItemRecord& it, std::string_view key, double def = 0);
  static bool flag_of(const ItemRecord& it, std::string_view key);
  static const engine::Json& list_of(const ItemRecord& it, std::string_view key);

 private:
  static std::map<std::string, std::shared_ptr<engine::Texture>, std::less<>>& _pictures();
};

}  // namespace nadrel
