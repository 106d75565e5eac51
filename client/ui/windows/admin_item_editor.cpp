/*
 * Builds the form for one catalogue item and sends what it holds. `setup` fills the fields from
 * `_item`, or with defaults when there is none; `save` reads them back, shapes the body with the
 * static rules and passes the request to `AdminWindow::_save_editor`. Whether `_item` has a value
 * decides the title, the name field, the method and the path alike. `setup` must run before
 * `save`, which uses the fields it made.
 */
#include "client/ui/windows/admin_item_editor.h"

#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <utility>

namespace nadrel {

using engine::Json;

namespace {

engine::GridContainer* form_grid(engine::Control* parent) {
  auto* grid = parent->make_child<engine::GridContainer>(2, "form");
  grid->set_separation(12, 8);
  grid->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return grid;
}

// A caption in the first column of a form grid, then the field in the second.
template <class T>
T* form_row(engine::GridContainer* grid, const std::string& caption, std::unique_ptr<T> field) {
  // Each call has to add exactly two children, caption first: the grid has two columns, and a lone
  // child would shift the rows after it.
  auto* l = parts::add_label(grid, caption, 13, Style::DIM);
  l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  field->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return AdminWindow::put(grid, std::move(field));
}

}  // namespace

AdminItemEditor::AdminItemEditor(std::optional<admin::CatalogueItem> item, engine::Weak<AdminWindow> panel)
    : _item(std::move(item)), _panel(std::move(panel)) {}

AdminItemEditor::~AdminItemEditor() = default;

std::string AdminItemEditor::title_for(const admin::CatalogueItem* item) {
  return item ? "Edit — " + item->name : std::string("New item");
}

std::vector<AdminWindow::Choice> AdminItemEditor::type_choices(std::string_view current) {
  std::vector<AdminWindow::Choice> out;
  // An empty type counts as known, so it adds no blank entry. "ring" gives the 11 listed types,
  // "mp_potion" gives 12 with itself last.
  bool known = current.empty();
  for (std::string_view t : ITEM_TYPES) {
    out.emplace_back(std::string(t));
    known = known || t == current;
  }
  if (!known) out.emplace_back(std::string(current));
  return out;
}

Json AdminItemEditor::number_to_send(const Json& stored, bool touched, std::int64_t field_value) {
  // An untouched field over a stored 12.5 sends 12.5; once edited to 12 it sends 12. A stored
  // value that is not a number is replaced by the field's value even when untouched.
  if (!touched && stored.is_number()) return stored;
  return Json(field_value);
}

Json AdminItemEditor::payload(const admin::CatalogueItem* item, const std::string& name, const std::string& tier,
                              const std::string& item_type, const std::array<Json, 5>& numbers,
                              const std::string& description) {
  Json out = Json::object();
  if (!item) out["name"] = parts::trimmed(name);
  out["tier"] = tier;
  out["item_type"] = item_type;
  // `numbers` runs parallel to NUMBERS, so index 2 goes out as "buy_price". A caller must fill it
  // in that order.
  for (std::size_t i = 0; i < NUMBERS.size(); ++i) out[std::string(NUMBERS[i].key)] = numbers[i];
  out["description"] = description;
  return out;
}

std::string AdminItemEditor::path_for(const admin::CatalogueItem* item) {
  return item ? "/api/admin/items/" + AdminWindow::_seg(item->name) : std::string("/api/admin/items");
}

AdminItemEditor* AdminItemEditor::setup() {
  const admin::CatalogueItem* it = _item ? &*_item : nullptr;
  build(title_for(it), WIDTH_PX, 0, BodyScroll::yes);
  auto* grid = form_grid(body);
  if (!it) {
    _name = form_row(grid, "Name", AdminWindow::_edit("Name"));
    _name->set_name("name");
  }
  std::vector<AdminWindow::Choice> tiers;
  for (std::string_view t : TIERS) tiers.emplace_back(std::string(t));
  _tier = form_row(grid, "Tier", AdminWindow::_select(tiers, it && !it->tier.empty() ? it->tier : "common"));
  _tier->set_name("tier");
  const std::string type = it && !it->item_type.empty() ? it->item_type : "potion";
  // The same `type` feeds the list and the selection, so the selected entry is in the list even
  // for an unlisted type.
  _type = form_row(grid, "Type", AdminWindow::_select(type_choices(type), type));
  _type->set_name("type");
  for (std::size_t i = 0; i < NUMBERS.size(); ++i) {
    const Bound& b = NUMBERS[i];
    const double start = it ? double(it->whole(b.key)) : 0.0;
    _numbers[i] = form_row(grid, std::string(b.caption), AdminWindow::_num(start, b.lowest, b.highest, 1, 140));
    _numbers[i]->set_name(std::string(b.key));
  }
  _description = form_row(grid, "Description", AdminWindow::_edit("Description", it ? it->description : ""));
  _description->set_name("description");
  _line = parts::add_label(body, "", 12, Style::DIM, true);
  _line->set_name("feedback");
  std::string kept;
  // Runs after the fields exist, because it compares each stored number with what its field shows.
  // A stored "Roll max" of 1200 does not fit a field that ends at 999, so the note lists "Roll max
  // 1200". For a new item the loop does not run.
  for (std::size_t i = 0; it && i < NUMBERS.size(); ++i) {
    const Json& stored = it->stored(NUMBERS[i].key);
    if (stored.is_number() && stored != Json(_numbers[i]->value()) && stored != Json(_numbers[i]->int_value()))
      kept += (kept.empty() ? "" : ", ") + std::string(NUMBERS[i].caption) + " " + stored.dump();
  }
  if (!kept.empty()) _line->set_text("Stored outside the fields: " + kept + ". Kept unless edited.");
  add_foot_button("Cancel", [this] { close(); });
  _save_button = add_foot_button("Save", [this] { save(); }, ButtonLook::primary);
  return this;
}

void AdminItemEditor::save() {
  if (_busy || is_closing()) return;
  const admin::CatalogueItem* it = _item ? &*_item : nullptr;
  std::array<Json, 5> numbers;
  for (std::size_t i = 0; i < NUMBERS.size(); ++i) {
    // A new item yields null here, which makes `number_to_send` use the field. The conditional
    // produces a temporary, and the const reference keeps it alive for this pass.
    const Json& stored = it ? it->stored(NUMBERS[i].key) : Json();
    numbers[i] = number_to_send(stored, _numbers[i]->touched(), _numbers[i]->int_value());
  }
  // `_name` exists only for a new item; for an existing one `payload` ignores the empty text
  // passed instead.
  Json body_json = payload(it, _name ? _name->text() : std::string(), AdminWindow::_val(_tier), AdminWindow::_val(_type),
                           numbers, _description->text());
  // Set before the task starts, so that a second press is turned away by the check at the top.
  _busy = true;
  if (_save_button) _save_button->set_disabled(true);
  if (!engine::SceneTree::current()) return;
  const auto* item = _item ? &*_item : nullptr;
  // The pointers to `_busy`, the button and the line are good only as long as this window lives,
  // which is why the weak reference travels with them.
  engine::spawn(this, AdminWindow::_save_editor({engine::Weak<GameWindow>(this), &_busy, _save_button, _line}, _panel,
                                                AdminWindow::ITEMS, method_for(item), path_for(item), std::move(body_json)));
}

}  // namespace nadrel
