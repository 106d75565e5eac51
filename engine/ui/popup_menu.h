#pragma once
// A list of entries shown as a pop-up (UiRoot::show_popup): text, an id, an optional colour and
// tooltip per entry, disabled entries and separators. A press on an enabled entry closes the
// pop-up first and then emits id_pressed and index_pressed, so a handler may open another pop-up.
// Up, Down and Enter work while it has focus (it takes focus when shown); Escape closes it through
// the root. Frames: "menu" "panel" around, "hover" behind the entry under the pointer. Owned like
// any control; the root frees it when it closes.
#include "engine/ui/control.h"
#include "engine/ui/text_block.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

class PopupMenu : public Control {
 public:
  explicit PopupMenu(std::string name = {});

  // Returns the new entry's index.
  int add_item(std::string text, int id = -1, std::string tooltip = {});
  void add_separator();
  void set_item_disabled(int index, bool disabled);
  void set_item_color(int index, Color color);
  int item_count() const { return int(_items.size()); }
  const std::string& item_text(int index) const;
  int item_id(int index) const;
  bool is_item_disabled(int index) const;
  void set_min_item_width(float px);
  void set_highlighted(int index);
  int highlighted() const { return _hover; }
  // The entry under a point of the menu, or -1.
  int item_at(Vec2 local) const;
  Rect2 item_rect(int index) const;
  // Shows a menu on `root` at `at` (kept inside the root) and gives it focus; null if no root.
  static PopupMenu* popup(class UiRoot* root, std::unique_ptr<PopupMenu> menu, Vec2 at);

  std::string tooltip_text_at(Vec2 local) const override;
  std::string_view theme_kind() const override { return "menu"; }

  Signal<int> id_pressed;
  Signal<int> index_pressed;

 protected:
  Vec2 _get_minimum_size() const override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;

 private:
  struct Item {
    std::string text;
    int id = -1;
    std::string tooltip;
    bool disabled = false;
    bool separator = false;
    std::optional<Color> color;
    mutable TextBlock block;
  };
  float _item_height(const Item& item) const;
  void _activate(int index);
  void _move_highlight(int step);

  std::vector<Item> _items;
  int _hover = -1;
  float _min_item_width = 0;
};

}  // namespace engine
