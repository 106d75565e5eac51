#pragma once
// AdminOfferEditor is the administrators' editor of one offer of the paid-items shop: its name,
// description and price, what it delivers (an item with a quantity, gold, or a title), whether it
// is shown in the shop, and its sort order. Every field shows whatever the delivery type; "Save"
// sends only the delivery data of the chosen type, the price rounded to whole cents, and the
// offer's own picture unchanged. Once the server took it, the editor closes and has the panel show
// its 💎 Shop tab afresh, when the panel is still open and that tab is still the one shown.
//
// Busy from sending to the reply: a second press of "Save" sends nothing.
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
#include <cstdint>
#include <optional>
#include <string>

namespace engine {
class Button;
class CheckBox;
class DropDown;
class Label;
class TextField;
}  // namespace engine

namespace nadrel {

class AdminOfferEditor : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 520.0f;
  static constexpr const char* NAME_REQUIRED_TEXT = "Name required.";

  // What the form holds when "Save" is pressed.
  struct Form {
    std::string name, description;
    double price_usd = 1.0;
    std::string delivery_type = "game_item";
    std::string item_name;
    std::int64_t quantity = 1;
    std::int64_t gold = 1000;
    std::string title_id;
    bool is_active = true;
    std::int64_t sort_order = 0;
  };

  // Without an offer the editor makes a new one.
  AdminOfferEditor(std::optional<admin::PremiumItem> offer, engine::Weak<AdminWindow> panel);
  ~AdminOfferEditor() override;
  AdminOfferEditor* setup();

  // ---- rules ----
  static std::string title_for(const admin::PremiumItem* offer);
  static const std::vector<AdminWindow::Choice>& delivery_choices();
  // The form an offer starts with: its own values, or the defaults where it has none.
  static Form form_for(const admin::PremiumItem* offer);
  // The delivery data of the chosen type only.
  static engine::Json delivery_data(const Form& form);
  // The body of "Save", or nothing when the name is empty without its surrounding blanks.
  static std::optional<engine::Json> payload(const Form& form, const engine::Json& image_data);
  static std::string method_for(const admin::PremiumItem* offer) { return offer ? "PUT" : "POST"; }
  static std::string path_for(const admin::PremiumItem* offer);

  void save();
  bool busy() const { return _busy; }
  // The form as the fields hold it now.
  Form form() const;
  engine::TextField* name_field() const { return _name; }
  AdminNumberField* price_field() const { return _price; }
  engine::DropDown* delivery_choice() const { return _type; }
  engine::TextField* item_field() const { return _item; }
  AdminNumberField* quantity_field() const { return _quantity; }
  AdminNumberField* gold_field() const { return _gold; }
  engine::TextField* title_field() const { return _title; }
  engine::CheckBox* shown_box() const { return _shown; }
  engine::Label* feedback() const { return _line; }

 private:
  std::optional<admin::PremiumItem> _offer;
  engine::Weak<AdminWindow> _panel;
  bool _busy = false;
  engine::TextField* _name = nullptr;
  engine::TextField* _description = nullptr;
  AdminNumberField* _price = nullptr;
  engine::DropDown* _type = nullptr;
  engine::TextField* _item = nullptr;
  AdminNumberField* _quantity = nullptr;
  AdminNumberField* _gold = nullptr;
  engine::TextField* _title = nullptr;
  engine::CheckBox* _shown = nullptr;
  AdminNumberField* _sort = nullptr;
  engine::Label* _line = nullptr;
  engine::Button* _save_button = nullptr;
};

}  // namespace nadrel
