/*
 * Stacks entries in one column and turns pointer and key input into a highlighted entry or an
 * activation. Hit tests and drawing both take their geometry from item_rect, which uses the same
 * entry heights as the minimum size, so the three must change together. The highlight is an index
 * into the entries, with -1 for none, and pointer and keys share it.
 */
#include "engine/ui/popup_menu.h"

#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float SEPARATOR_HEIGHT_PX = 7.0f;
// item_text returns a reference, so a bad index needs a string that outlives the call.
const std::string EMPTY;
}  // namespace

PopupMenu::PopupMenu(std::string name) : Control(std::move(name)) { set_focus_mode(FocusMode::click); }

int PopupMenu::add_item(std::string text, int id, std::string tooltip) {
  Item it;
  it.text = std::move(text);
  // A negative id is replaced by the entry's index, counting separators: the third entry gets 2.
  it.id = id < 0 ? int(_items.size()) : id;
  it.tooltip = std::move(tooltip);
  _items.push_back(std::move(it));
  update_minimum_size();
  queue_redraw();
  return int(_items.size()) - 1;
}

void PopupMenu::add_separator() {
  Item it;
  it.separator = true;
  // Marking separators disabled lets activation and highlighting skip them with the same test as
  // other disabled entries.
  it.disabled = true;
  _items.push_back(std::move(it));
  update_minimum_size();
}

void PopupMenu::set_item_disabled(int i, bool disabled) {
  // A separator must stay disabled, so requests to change it are dropped.
  if (i < 0 || i >= item_count() || _items[std::size_t(i)].separator) return;
  _items[std::size_t(i)].disabled = disabled;
  queue_redraw();
}

void PopupMenu::set_item_color(int i, Color color) {
  if (i < 0 || i >= item_count()) return;
  _items[std::size_t(i)].color = color;
  queue_redraw();
}

const std::string& PopupMenu::item_text(int i) const {
  return i >= 0 && i < item_count() ? _items[std::size_t(i)].text : EMPTY;
}
int PopupMenu::item_id(int i) const { return i >= 0 && i < item_count() ? _items[std::size_t(i)].id : -1; }
bool PopupMenu::is_item_disabled(int i) const {
  return i < 0 || i >= item_count() || _items[std::size_t(i)].disabled;
}

void PopupMenu::set_min_item_width(float px) {
  _min_item_width = px;
  update_minimum_size();
}

float PopupMenu::_item_height(const Item& item) const {
  return item.separator ? SEPARATOR_HEIGHT_PX : theme_constant("item_height");
}

Vec2 PopupMenu::_get_minimum_size() const {
  const FrameBox& f = theme_frame("panel");
  float w = _min_item_width, h = 0;
  const float pad = theme_constant("item_margin");
  for (const Item& it : _items) {
    h += _item_height(it);
    if (it.separator) continue;
    // The text block is a mutable cache in the entry, refreshed here and again in _draw with the
    // same arguments, so measured and drawn text agree.
    it.block.update(it.text, theme_font(), theme_font_size(), {});
    w = std::max(w, it.block.size().x + 2 * pad);
  }
  return Vec2{w, h} + f.margin_size();
}

Rect2 PopupMenu::item_rect(int index) const {
  const FrameBox& f = theme_frame("panel");
  float y = f.margin_top();
  // Adds up the heights above the entry. With a top margin of 4 and entries 20 high, an entry
  // after one entry and one separator starts at 4 + 20 + 7 = 31. An index outside the list ends in
  // an empty rectangle.
  for (int i = 0; i < item_count(); ++i) {
    float h = _item_height(_items[std::size_t(i)]);
    if (i == index) return {f.margin_left(), y, get_size().x - f.margin_size().x, h};
    y += h;
  }
  return {};
}

int PopupMenu::item_at(Vec2 p) const {
  // May return a separator or a disabled entry; callers that act on the result check for that
  // themselves.
  for (int i = 0; i < item_count(); ++i)
    if (item_rect(i).has_point(p)) return i;
  return -1;
}

void PopupMenu::set_highlighted(int index) {
  if (index == _hover) return;
  _hover = index;
  queue_redraw();
}

std::string PopupMenu::tooltip_text_at(Vec2 local) const {
  int i = item_at(local);
  if (i >= 0 && !_items[std::size_t(i)].tooltip.empty()) return _items[std::size_t(i)].tooltip;
  // Entries without a tooltip, and the frame around them, use the menu's own.
  return tooltip_text();
}

PopupMenu* PopupMenu::popup(UiRoot* root, std::unique_ptr<PopupMenu> menu, Vec2 at) {
  if (!root || !menu) return nullptr;
  // Ownership moves to the root here; the caller gets back a plain pointer that it must not
  // delete.
  auto* m = static_cast<PopupMenu*>(root->show_popup(std::move(menu), at));
  if (m) m->grab_focus();
  return m;
}

void PopupMenu::_activate(int index) {
  // Index -1 counts as disabled, so a press on the frame or Enter with nothing highlighted ends
  // here.
  if (is_item_disabled(index)) return;
  const int id = item_id(index);
  if (UiRoot* root = get_ui_root()) root->close_popup(this);
  index_pressed.emit(index);
  id_pressed.emit(id);
}

void PopupMenu::_move_highlight(int step) {
  if (_items.empty()) return;
  int i = _hover;
  for (int n = 0; n < item_count(); ++n) {
    // The remainder of a negative number is negative in C++, hence the second one: from entry 0 of
    // 5, a step of -1 gives -1, then 4. At most one full round is made, so a menu with everything
    // disabled keeps its highlight.
    i = ((i + step) % item_count() + item_count()) % item_count();
    if (!is_item_disabled(i)) {
      set_highlighted(i);
      return;
    }
  }
}

void PopupMenu::_gui_input(const InputEvent& e) {
  if (e.type == InputEventType::mouse_motion) {
    int i = item_at({e.x, e.y});
    set_highlighted(is_item_disabled(i) ? -1 : i);
    accept_event();
  } else if (e.type == InputEventType::mouse_button) {
    // Presses and releases of other buttons are taken too, though they activate nothing.
    accept_event();
    if (e.pressed && e.button == MOUSE_LEFT) _activate(item_at({e.x, e.y}));
  } else if (e.type == InputEventType::key && e.pressed) {
    if (e.logical == SDLK_DOWN) {
      _move_highlight(1);
      accept_event();
    } else if (e.logical == SDLK_UP) {
      _move_highlight(-1);
      accept_event();
    } else if (e.logical == SDLK_RETURN || e.logical == SDLK_KP_ENTER || e.logical == SDLK_SPACE) {
      accept_event();
      _activate(_hover);
    }
  }
}

void PopupMenu::_ui_event(UiEvent what) {
  if (what == UiEvent::mouse_exited) set_highlighted(-1);
  if (what == UiEvent::theme_changed)
    for (Item& it : _items) it.block.invalidate();
}

void PopupMenu::_draw(DrawList& list) {
  theme_frame("panel").draw(list, {{0, 0}, get_size()});
  const float pad = theme_constant("item_margin");
  for (int i = 0; i < item_count(); ++i) {
    const Item& it = _items[std::size_t(i)];
    Rect2 r = item_rect(i);
    if (it.separator) {
      // A line one pixel high, inset by 4 on both sides and floored to a whole pixel: a separator
      // at y 31 gets its line at 34.
      list.add_rect({r.position.x + 4, std::floor(r.position.y + r.size.y * 0.5f), r.size.x - 8, 1},
                    theme_color("separator_color"));
      continue;
    }
    if (i == _hover) theme_frame("hover").draw(list, r);
    it.block.update(it.text, theme_font(), theme_font_size(), {});
    // The order sets the priority: disabled wins over the entry's own colour, which wins over the
    // hover colour.
    Color c = it.disabled   ? theme_color("font_disabled_color")
              : it.color    ? *it.color
              : i == _hover ? theme_color("font_hover_color")
                            : theme_color("font_color");
    float y = r.position.y + std::floor((r.size.y - it.block.size().y) * 0.5f);
    it.block.draw(list, {r.position.x + pad, y}, plain_text_style(c));
  }
}

}  // namespace engine
