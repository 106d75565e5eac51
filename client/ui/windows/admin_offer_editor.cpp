/*
 * Turns one premium offer into a form, and the form back into the JSON body of a create or update
 * request. setup() fills the fields from form_for() and must run before form() or save(), which
 * read the field pointers it sets. On save, form() collects the raw widget values, payload() trims
 * and checks them, and a spawned AdminWindow task sends the result. The static rules work on plain
 * values alone; _offer being set or empty decides between updating and creating throughout.
 */
#include "client/ui/windows/admin_offer_editor.h"

#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <utility>

namespace nadrel {

using engine::jint;
using engine::Json;
using engine::jstr;

namespace {

// Adds two children, caption then field, which together fill one row of the two-column grid;
// adding only one would shift the rows after it. The grid takes over the field, and the returned
// raw pointer serves only to reach it later.
template <class T>
T* form_row(engine::GridContainer* grid, const std::string& caption, std::unique_ptr<T> field, bool fill = true) {
  auto* l = parts::add_label(grid, caption, 13, Style::DIM);
  l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // Set before the move below, which leaves `field` empty.
  if (fill) field->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  else field->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  return AdminWindow::put(grid, std::move(field));
}

}  // namespace

AdminOfferEditor::AdminOfferEditor(std::optional<admin::PremiumItem> offer, engine::Weak<AdminWindow> panel)
    : _offer(std::move(offer)), _panel(std::move(panel)) {}

AdminOfferEditor::~AdminOfferEditor() = default;

std::string AdminOfferEditor::title_for(const admin::PremiumItem* offer) {
  return offer ? "Edit — " + offer->name : std::string("Add premium item");
}

// The first text of a pair is the key that form_for() selects, form() reads back and
// delivery_data() compares; the second is the label. A new key needs its own branch in
// delivery_data(), or it is sent in the item shape.
const std::vector<AdminWindow::Choice>& AdminOfferEditor::delivery_choices() {
  static const std::vector<AdminWindow::Choice> choices{{"game_item", "Item"}, {"gold", "Gold"}, {"title", "Title"}};
  return choices;
}

// Reads the keys of all three delivery shapes whatever the offer's type. A gold offer with
// {"amount": 500} gives gold 500, while quantity falls back to 1, so switching the type starts
// from usable values.
AdminOfferEditor::Form AdminOfferEditor::form_for(const admin::PremiumItem* offer) {
  Form f;
  if (!offer) return f;
  const Json data = offer->delivery();
  f.name = offer->name;
  f.description = offer->description;
  f.price_usd = offer->price_usd;
  // An empty type keeps the form's "game_item", which is one of the keys in delivery_choices().
  if (!offer->delivery_type.empty()) f.delivery_type = offer->delivery_type;
  f.item_name = jstr(data, "item_name");
  f.quantity = jint(data, "quantity", 1);
  f.gold = jint(data, "amount", 1000);
  f.title_id = jstr(data, "title_id");
  f.is_active = offer->is_active;
  f.sort_order = offer->sort_order;
  return f;
}

// Gold and title are matched by key; any other type takes the item shape of the last line.
Json AdminOfferEditor::delivery_data(const Form& f) {
  if (f.delivery_type == "gold") return Json{{"amount", f.gold}};
  if (f.delivery_type == "title") return Json{{"title_id", parts::trimmed(f.title_id)}};
  return Json{{"item_name", parts::trimmed(f.item_name)}, {"quantity", f.quantity}};
}

// Only the name can stop a save. A picture that is not a string, such as the null Json passed for
// a new offer, is sent as an explicit null.
std::optional<Json> AdminOfferEditor::payload(const Form& f, const Json& image_data) {
  const std::string name = parts::trimmed(f.name);
  if (name.empty()) return std::nullopt;
  return Json{{"name", name},
              {"description", parts::trimmed(f.description)},
              {"price_usd", admin::to_cents(f.price_usd)},
              {"delivery_type", f.delivery_type},
              {"delivery_data", delivery_data(f)},
              {"image_data", image_data.is_string() ? image_data : Json(nullptr)},
              {"is_active", f.is_active},
              {"sort_order", f.sort_order}};
}

// Goes together with method_for(): PUT on the offer's own path, POST on the collection. Both must
// get the same pointer.
std::string AdminOfferEditor::path_for(const admin::PremiumItem* offer) {
  return offer ? "/api/admin/premium-shop/" + AdminWindow::_seg(std::to_string(offer->id))
               : std::string("/api/admin/premium-shop");
}

AdminOfferEditor* AdminOfferEditor::setup() {
  // Null here means a new offer and selects the defaults in both form_for() and title_for().
  const admin::PremiumItem* o = _offer ? &*_offer : nullptr;
  const Form f = form_for(o);
  build(title_for(o), WIDTH_PX, 0, BodyScroll::yes);
  auto* grid = body->make_child<engine::GridContainer>(2, "form");
  grid->set_separation(12, 8);
  grid->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _name = form_row(grid, "Name", AdminWindow::_edit("Name", f.name));
  _name->set_name("name");
  _description = form_row(grid, "Description", AdminWindow::_edit("Description", f.description));
  _description->set_name("description");
  _price = form_row(grid, "Price (USD)", AdminWindow::_num(f.price_usd, 0.5, 999, 0.01, 120), false);
  _price->set_name("price");
  _type = form_row(grid, "Delivers", AdminWindow::_select(delivery_choices(), f.delivery_type, 200), false);
  _type->set_name("delivers");
  _item = form_row(grid, "Item", AdminWindow::_edit("Item name", f.item_name));
  _item->set_name("item");
  _quantity = form_row(grid, "Quantity", AdminWindow::_num(double(f.quantity), 1, 999), false);
  _quantity->set_name("quantity");
  _gold = form_row(grid, "Gold", AdminWindow::_num(double(f.gold), 1, 99999999, 1, 140), false);
  _gold->set_name("gold");
  _title = form_row(grid, "Title id", AdminWindow::_edit("Title id", f.title_id));
  _title->set_name("title_id");
  auto shown = std::make_unique<engine::CheckBox>("", engine::CheckLook::box, "shown");
  shown->set_checked(f.is_active);
  _shown = form_row(grid, "Shown in shop", std::move(shown), false);
  _sort = form_row(grid, "Sort order", AdminWindow::_num(double(f.sort_order), -999, 999), false);
  _sort->set_name("sort_order");
  _line = parts::add_label(body, "", 12, Style::DIM, true);
  _line->set_name("feedback");
  add_foot_button("Cancel", [this] { close(); });
  _save_button = add_foot_button("Save", [this] { save(); }, ButtonLook::primary);
  return this;
}

// Values come back untrimmed and include the fields of types not chosen; payload() and
// delivery_data() do the trimming and choosing.
AdminOfferEditor::Form AdminOfferEditor::form() const {
  Form f;
  f.name = _name->text();
  f.description = _description->text();
  f.price_usd = _price->value();
  f.delivery_type = AdminWindow::_val(_type);
  f.item_name = _item->text();
  f.quantity = _quantity->int_value();
  f.gold = _gold->int_value();
  f.title_id = _title->text();
  f.is_active = _shown->is_checked();
  f.sort_order = _sort->int_value();
  return f;
}

void AdminOfferEditor::save() {
  if (_busy || is_closing()) return;
  std::optional<Json> body_json = payload(form(), _offer ? _offer->image_data : Json());
  // This return comes before _busy is set, so "Save" works again as soon as a name is typed.
  if (!body_json) {
    AdminWindow::_tell(_line, NAME_REQUIRED_TEXT);
    return;
  }
  _busy = true;
  if (_save_button) _save_button->set_disabled(true);
  if (!engine::SceneTree::current()) return;
  const auto* offer = _offer ? &*_offer : nullptr;
  // The flag, button and label are raw pointers into this window, so a weak reference to the
  // window travels with them. Method and path are built as strings here, so the task needs no
  // pointer to the offer.
  engine::spawn(this, AdminWindow::_save_editor({engine::Weak<GameWindow>(this), &_busy, _save_button, _line}, _panel,
                                                AdminWindow::SHOP, method_for(offer), path_for(offer), std::move(*body_json)));
}

}  // namespace nadrel
