/*
 * A button that shows the selected entry's text and, when pressed, opens a PopupMenu under itself.
 * The menu is built from the entries at each opening, so later changes to them do not reach a list
 * already open. A choice comes back through the menu's signal, updates the selection and only then
 * emits item_selected; select and select_key do not emit it themselves.
 */
#include "engine/ui/drop_down.h"

#include "engine/ui/popup_menu.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float ARROW_PX = 10.0f;
// The item getters return references, so the out-of-range result needs an object that outlives the
// call.
const std::string EMPTY;
}  // namespace

DropDown::DropDown(std::string name) : Button({}, std::move(name)) {
  set_text_align(TextAlign::left);
  set_action_mode(ActionMode::press);
  pressed.connect(this, [this] {
    // The press that reached us already closed an open list (it fell outside it): leave it shut.
    if (Control* m = _menu.get(); m && m->is_queued_for_deletion()) {
      _menu.reset();
      return;
    }
    if (!is_open()) open();
  });
}

int DropDown::add_item(std::string text, std::string key, std::string tooltip) {
  // The key is copied before the text is moved away. An empty key given straight to add_keyed_item
  // stays empty.
  if (key.empty()) key = text;
  return add_keyed_item(std::move(text), std::move(key), std::move(tooltip));
}

int DropDown::add_keyed_item(std::string text, std::string key, std::string tooltip) {
  _items.push_back({std::move(text), std::move(key), std::move(tooltip), false});
  update_minimum_size();
  return int(_items.size()) - 1;
}

void DropDown::clear_items() {
  _items.clear();
  // The cached size only ever grows by maximum, so it has to start again from zero with the
  // entries.
  _items_measured = 0;
  _items_size = {};
  select(-1);
  update_minimum_size();
}

void DropDown::set_item_disabled(int i, bool disabled) {
  if (i >= 0 && i < item_count()) _items[std::size_t(i)].disabled = disabled;
}

const std::string& DropDown::item_text(int i) const {
  return i >= 0 && i < item_count() ? _items[std::size_t(i)].text : EMPTY;
}
const std::string& DropDown::item_key(int i) const {
  return i >= 0 && i < item_count() ? _items[std::size_t(i)].key : EMPTY;
}

void DropDown::select(int index) {
  // With 3 entries, select(3) stores -1 and blanks the text. Disabled entries are accepted here.
  _selected = index >= 0 && index < item_count() ? index : -1;
  set_text(item_text(_selected));
  queue_redraw();
}

bool DropDown::select_key(const std::string& key) {
  // With duplicate keys the first entry wins; an unknown key clears the selection.
  for (int i = 0; i < item_count(); ++i) {
    if (_items[std::size_t(i)].key == key) {
      select(i);
      return true;
    }
  }
  select(-1);
  return false;
}

bool DropDown::is_open() const {
  Control* m = _menu.get();
  return m && m->visible() && !m->is_queued_for_deletion();
}

void DropDown::open() {
  UiRoot* root = get_ui_root();
  if (!root || _items.empty()) return;
  auto menu = std::make_unique<PopupMenu>("drop_down_list");
  // The panel's margins are taken off so that list and button widths match: a 200 px button with
  // 12 px of margins asks for 188 px items.
  menu->set_min_item_width(get_root_rect().size.x - menu->theme_frame("panel").margin_size().x);
  for (const Item& it : _items) {
    int i = menu->add_item(it.text, -1, it.tooltip);
    menu->set_item_disabled(i, it.disabled);
  }
  // Entries were added in _items order, so the menu's index is used directly as an index into
  // _items.
  menu->index_pressed.connect(this, [this](int i) {
    select(i);
    item_selected.emit(i);
  });
  Rect2 r = get_root_rect();
  PopupMenu* m = PopupMenu::popup(root, std::move(menu), {r.position.x, r.position.y + r.size.y});
  if (m) m->set_highlighted(_selected);
  _menu = Weak<Control>(m);
}

Vec2 DropDown::_content_size() const {
  // As wide as the widest entry, so the button does not change size with the selection.
  const Font font = theme_font();
  const float px = theme_font_size();
  // Measured sizes hold for one font and size; a change of either measures every entry again.
  // Otherwise the loop below resumes at _items_measured, so an added entry costs one measurement.
  if (px != _items_font_px || !(font == _items_font)) {
    _items_font = font;
    _items_font_px = px;
    _items_measured = 0;
    _items_size = {};
  }
  for (; _items_measured < _items.size(); ++_items_measured) {
    TextSize s = TextLayout::measure(_items[_items_measured].text, font, px);
    _items_size.x = std::max(_items_size.x, std::ceil(s.width));
    _items_size.y = std::max(_items_size.y, std::ceil(s.height));
  }
  Vec2 own = Button::_content_size();
  // The extra 18 px must equal what _draw_content takes off for the arrow, or the widest entry
  // would not fit.
  return {std::max(_items_size.x, own.x) + ARROW_PX + 8.0f, std::max(_items_size.y, own.y)};
}

void DropDown::_draw_content(DrawList& list, Rect2 content) {
  Rect2 text_area = content;
  text_area.size.x -= ARROW_PX + 8.0f;
  Button::_draw_content(list, text_area);
  // With the content's right edge at 100, cx is 95 and the arrow spans 90 to 100, pointing down.
  float cx = content.position.x + content.size.x - ARROW_PX * 0.5f;
  float cy = content.position.y + content.size.y * 0.5f;
  Vec2 pts[3] = {{cx - ARROW_PX * 0.5f, cy - 2.5f}, {cx + ARROW_PX * 0.5f, cy - 2.5f}, {cx, cy + 3.5f}};
  Color c = theme_color("arrow_color");
  list.add_polygon(pts, std::span<const Color>(&c, 1));
}

}  // namespace engine
