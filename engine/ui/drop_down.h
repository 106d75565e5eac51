#pragma once
// A drop-down list: a button showing the selected entry's text with an arrow; pressing it opens
// a PopupMenu of the entries below it (at least as wide as the button). Each entry has display
// text, a key distinct from the text (the value the caller stores), an optional tooltip, and
// may be disabled. Choosing an entry selects it and emits item_selected; selecting from code does
// not emit. The list closes on any press outside it, and that press still reaches what is under
// the pointer. Owned like any control.
#include "engine/text/font.h"
#include "engine/ui/button.h"

#include <string>
#include <vector>

namespace engine {

class PopupMenu;

class DropDown : public Button {
 public:
  explicit DropDown(std::string name = {});

  int add_item(std::string text, std::string key = {}, std::string tooltip = {});
  // As add_item, but the key is taken as given, an empty one included (a "none" entry).
  int add_keyed_item(std::string text, std::string key, std::string tooltip = {});
  void clear_items();
  void set_item_disabled(int index, bool disabled);
  int item_count() const { return int(_items.size()); }
  const std::string& item_text(int index) const;
  const std::string& item_key(int index) const;
  // -1 selects nothing (the button then shows no text).
  void select(int index);
  // Selects the entry with this key; false (and nothing selected) when there is none.
  bool select_key(const std::string& key);
  int selected() const { return _selected; }
  const std::string& selected_key() const { return item_key(_selected); }
  bool is_open() const;
  void open();

  std::string_view theme_kind() const override { return "drop_down"; }

  Signal<int> item_selected;

 protected:
  Vec2 _content_size() const override;
  void _draw_content(DrawList& list, Rect2 content) override;

 private:
  struct Item {
    std::string text, key, tooltip;
    bool disabled = false;
  };
  std::vector<Item> _items;
  int _selected = -1;
  Weak<Control> _menu;
  // The widest and tallest entry, measured once per entry for the font and size they were
  // measured with: a list of hundreds of entries would otherwise be measured whole on every
  // entry added and every layout.
  mutable Vec2 _items_size{};
  mutable std::size_t _items_measured = 0;
  mutable Font _items_font;
  mutable float _items_font_px = -1;
};

}  // namespace engine
