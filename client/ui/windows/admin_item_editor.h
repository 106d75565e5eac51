#pragma once
// AdminItemEditor is the administrators' editor of one item definition of the catalogue: a new
// item (with its name) or an existing one (whose name is its identity and stays). It sends the
// whole definition and, once the server took it, closes and has the panel show its Items tab
// afresh, when the panel is still open and that tab is still the one shown.
//
// A number field that was never edited sends the item's stored value as it came, so a value the
// field cannot show (outside its bounds, or with a fraction) is not changed silently; an item of a
// type the type list lacks keeps that type, shown as an extra entry. The editor is busy from
// sending to the reply: a second press of "Save" sends nothing.
//
// Lifetime: a window on UI's stack without a key, until saved or cancelled; it outlives the panel
// if that closes first. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/windows/admin_records.h"
#include "client/ui/windows/admin_window.h"

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class DropDown;
class Label;
class TextField;
}  // namespace engine

namespace nadrel {

class AdminItemEditor : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 520.0f;
  static constexpr std::array<std::string_view, 5> TIERS{"common", "uncommon", "legendary", "epic", "mythic"};
  static constexpr std::array<std::string_view, 11> ITEM_TYPES{"weapon", "armor",    "helm", "ring", "amulet", "bracelet",
                                                               "potion", "gem",      "key",  "material", "misc"};
  struct Bound {
    std::string_view key, caption;
    double lowest, highest;
  };
  // The number fields by admin::CatalogueItem::NUMBER_KEYS.
  static constexpr std::array<Bound, 5> NUMBERS{{{"effect_value", "Effect value", -99999, 99999},
                                                 {"value", "Sell value", 0, 9999999},
                                                 {"buy_price", "Buy price", 0, 9999999},
                                                 {"variance_min", "Roll min", 0, 999},
                                                 {"variance_max", "Roll max", 0, 999}}};

  // Without an item the editor makes a new one.
  AdminItemEditor(std::optional<admin::CatalogueItem> item, engine::Weak<AdminWindow> panel);
  ~AdminItemEditor() override;
  AdminItemEditor* setup();

  // ---- rules ----
  static std::string title_for(const admin::CatalogueItem* item);
  // The type list; a type outside it (such as "mp_potion") follows as an entry of its own.
  static std::vector<AdminWindow::Choice> type_choices(std::string_view current);
  // What a number field sends: the stored value when the field was never edited and the item has
  // one, else the field's whole number.
  static engine::Json number_to_send(const engine::Json& stored, bool touched, std::int64_t field_value);
  // The body of "Save": `name` (trimmed) for a new item only, then the definition.
  static engine::Json payload(const admin::CatalogueItem* item, const std::string& name, const std::string& tier,
                              const std::string& item_type, const std::array<engine::Json, 5>& numbers,
                              const std::string& description);
  // POST /api/admin/items for a new item, PUT /api/admin/items/<encoded name> for an existing one.
  static std::string method_for(const admin::CatalogueItem* item) { return item ? "PUT" : "POST"; }
  static std::string path_for(const admin::CatalogueItem* item);

  void save();
  bool busy() const { return _busy; }
  engine::TextField* name_field() const { return _name; }
  engine::DropDown* tier_choice() const { return _tier; }
  engine::DropDown* type_choice() const { return _type; }
  AdminNumberField* number_field(std::size_t i) const { return _numbers[i]; }
  engine::TextField* description_field() const { return _description; }
  engine::Label* feedback() const { return _line; }
  engine::Button* save_button() const { return _save_button; }

 private:
  std::optional<admin::CatalogueItem> _item;
  engine::Weak<AdminWindow> _panel;
  bool _busy = false;
  engine::TextField* _name = nullptr;
  engine::DropDown* _tier = nullptr;
  engine::DropDown* _type = nullptr;
  std::array<AdminNumberField*, 5> _numbers{};
  engine::TextField* _description = nullptr;
  engine::Label* _line = nullptr;
  engine::Button* _save_button = nullptr;
};

}  // namespace nadrel
