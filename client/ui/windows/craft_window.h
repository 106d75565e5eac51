#pragma once
// CraftWindow is a crafting station: the forge (gear), alchemy (potions) or the workshop (homestead
// goods). Three columns: the station's recipes, filtered by the tab, the tick box "Only what I can
// craft" and the search; the picked recipe with its materials, fee and quantity; and the player's
// materials pouch grouped by kind. "Craft" sends "craft_make" and waits for its acknowledgement,
// which may carry a whole fresh payload; a success also goes to the chat dock's activity log, with
// the item's name escaped, even when the window has closed meanwhile.
//
// The server owns the recipes, the materials and the gold and decides what is made. A lost
// acknowledgement (the connection dropped, or none within AckedRequest::TIMEOUT_S) frees "Craft"
// again. The tick box is the setting `craft_only`, written into the settings file at each toggle.
//
// Lifetime: a window on UI's stack under the key "craft", freed on closing; a new "open_craft"
// replaces it. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/acked_request.h"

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
class CheckBox;
class Label;
class TextField;
}  // namespace engine

namespace nadrel {

using CraftRecipe = engine::Json;

class CraftWindow : public GameWindow, public PayloadWindow {
 public:
  static constexpr float WIDTH_PX = 1100.0f;
  static constexpr float HEIGHT_PX = 640.0f;
  static constexpr std::int64_t QTY_MAX = 20;
  using Tab = std::pair<std::string_view, std::string_view>;
  static constexpr std::array<Tab, 5> FORGE_TABS{
      {{"all", "All"}, {"weapon", "Weapons"}, {"armor", "Armor"}, {"helm", "Helms"}, {"acc", "Accessories"}}};
  static constexpr std::array<Tab, 1> ALCHEMY_TABS{{{"all", "Potions"}}};
  static constexpr std::array<Tab, 6> WORKSHOP_TABS{{{"all", "All"},
                                                     {"furniture", "Furniture"},
                                                     {"decor", "Decor"},
                                                     {"garden", "Garden"},
                                                     {"seeds", "Seeds"},
                                                     {"tools", "Tools"}}};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> KINDS{
      {{"ore", "Ore"},
       {"wood", "Wood"},
       {"herb", "Herbs"},
       {"hide", "Hides"},
       {"crystal", "Crystals"},
       {"essence", "Essences"}}};
  static constexpr const char* EMPTY_LIST_TEXT = "Nothing you can craft yet \u2014 gather more materials.";
  static constexpr const char* REFUSED_TEXT = "Could not craft that.";

  CraftWindow();
  ~CraftWindow() override;

  CraftWindow* setup(const engine::Json& data);

  // ---- rules ----
  static std::vector<Tab> tabs_of(std::string_view station);
  // Sort rank of a recipe tier: common 0, uncommon 1, legendary 2, epic 3, mythic 4, others 0.
  static int tier_rank(std::string_view tier);
  // The item tier standing for a material tier number (1 common ... 4 epic).
  static std::string mat_tier(std::int64_t n);
  // The recipes shown for a tab key, the tick box and a search text, sorted.
  static std::vector<CraftRecipe> recipe_set(const engine::Json& d, std::string_view tab, bool only,
                                             std::string_view search);
  // The selection after a redraw: kept while the payload holds it, else the first craftable of the
  // set, else the first of the set, else "".
  static std::string keep_selection(const engine::Json& d, const std::vector<CraftRecipe>& set,
                                    const std::string& sel);
  // The largest quantity of a recipe: 1 to 20 by its `max`.
  static std::int64_t max_qty(const CraftRecipe& r);
  // The question before a forge recipe of tier legendary or epic; "" when none is asked.
  static std::string confirm_text(std::string_view station, const CraftRecipe& r, std::int64_t q);
  // The activity log's line for a successful acknowledgement.
  static std::string activity_line(const engine::Json& reply);

  // ---- what the player does ----
  void set_tab(int i);
  void set_only(bool on);
  void set_search(const std::string& text);
  void select(const std::string& id);
  void set_qty(std::int64_t q);
  void craft();
  void _redraw();

  std::string sel;
  std::int64_t qty = 1;
  std::optional<std::pair<bool, std::string>> msg;
  int tab = 0;
  bool only = false;
  std::string search;
  AckedRequest requests;
  // Writes to the chat dock's activity log unless a test sets another.
  std::function<void(const std::string&)> activity;

  // What the window shows (tests and pictures).
  const std::vector<engine::Button*>& recipe_buttons() const { return _recipe_buttons; }
  const std::vector<std::string>& headings() const { return _headings; }
  engine::Button* craft_button() const { return _craft; }
  engine::Label* gold_label() const { return _gold; }
  engine::Label* msg_label() const { return _msg; }
  engine::CheckBox* only_box() const { return _only; }
  engine::Control* detail_box() const { return _detail_box; }
  engine::Control* pouch_box() const { return _pouch_box; }
  const std::vector<std::string>& pouch_names() const { return _pouch_names; }

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  void _list();
  void _detail();
  void _pouch();
  void _gold_line();
  void _restyle_tabs();
  void _send(const CraftRecipe& r, std::int64_t q);
  const CraftRecipe* _selected() const;
  std::string _tab_key() const;

  std::vector<Tab> _tabs;
  engine::Control* _list_box = nullptr;
  engine::Control* _detail_box = nullptr;
  engine::Control* _pouch_box = nullptr;
  engine::Button* _craft = nullptr;
  engine::Label* _gold = nullptr;
  engine::Label* _msg = nullptr;
  engine::CheckBox* _only = nullptr;
  engine::TextField* _search = nullptr;
  std::vector<engine::Button*> _tab_buttons;
  std::vector<engine::Button*> _recipe_buttons;
  std::vector<std::string> _headings;
  std::vector<std::string> _pouch_names;
  engine::ScopedConnection _net_conn;
};

}  // namespace nadrel
