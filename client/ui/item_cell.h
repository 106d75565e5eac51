#pragma once
// ItemCell: the interactive item square of the item windows. It shows one ItemRecord with its
// picture, a count or enhancement badge and a frame in the tier's colour that glows on highly
// enhanced gear; it can be selected, shows the rich tooltip (built only when about to show),
// reports clicks (a press and a release on it that did not become a drag, or a double-click),
// right clicks and hovering, and is the source of item drags between grids.
//
// The record is held by shared pointer: a drag carries the very dictionary the cell shows.
// Lifetime: owned by its parent like any control; its picture and badge are made when it first
// enters the tree. A fetched picture that arrives after the cell changed item or was freed is
// dropped. Main thread only.
#include "client/ui/items.h"

#include "engine/core/signal.h"
#include "engine/ui/frame_box.h"
#include "engine/ui/panel_container.h"

#include <memory>
#include <string>

namespace engine {
class Label;
class TextureRect;
}  // namespace engine

namespace nadrel {

class ItemCell;

class ItemCell : public engine::PanelContainer {
 public:
  static constexpr const char* BADGE_LEVEL_HEX = "#7ee08a";

  ItemCell();
  static std::unique_ptr<ItemCell> make(ItemRecord item, int px = 52, std::string source = {});
  static std::unique_ptr<ItemCell> make(std::shared_ptr<ItemRecord> item, int px = 52, std::string source = {});

  // The record shown (an empty dictionary is an empty slot).
  std::shared_ptr<ItemRecord> item = std::make_shared<ItemRecord>(ItemRecord::object());
  std::string source;
  std::string extra_tip;
  bool double_click = false;
  bool draggable = true;

  void set_item(ItemRecord it);
  void set_item(std::shared_ptr<ItemRecord> it);
  bool is_empty() const;
  void set_selected(bool on);
  bool selected() const { return _selected; }

  // The frame a record shows in, selected or not.
  static engine::FrameBox frame_for(const ItemRecord& it, bool selected);

  engine::Label* badge() const { return _badge; }
  engine::TextureRect* picture() const { return _picture; }

  engine::Signal<ItemCell*> activated;
  engine::Signal<ItemCell*> alt_activated;
  engine::Signal<ItemCell*, bool> hovered;

 protected:
  void _enter_tree() override;
  void _gui_input(const engine::InputEvent& event) override;
  void _ui_event(engine::UiEvent what) override;

 private:
  void _show();
  void _redraw_frame();
  engine::Task<void> _load_picture(std::string name, std::uint64_t token);

  bool _selected = false;
  bool _pressing = false;
  engine::Label* _badge = nullptr;
  engine::TextureRect* _picture = nullptr;
  std::uint64_t _token = 0;
};

// What a drag from an ItemCell carries.
struct DragPayload {
  std::shared_ptr<ItemRecord> item;
  std::string source;
  engine::Weak<ItemCell> cell;
};

}  // namespace nadrel
