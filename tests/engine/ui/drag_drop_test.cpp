#include "tests/engine/ui/ui_fixture.h"

#include "engine/ui/button.h"
#include "engine/ui/panel.h"

#include <any>
#include <string>
#include <vector>

namespace engine::test {
namespace {

// An item square: a drag source when it holds something, a drop target for items of other squares.
struct Cell : Control {
  explicit Cell(std::string item) : item(std::move(item)) {
    set_custom_minimum_size({40, 40});
    set_drag_source([this](Vec2) -> std::optional<DragData> {
      if (this->item.empty()) return std::nullopt;
      DragData d;
      d.payload = this->item;
      d.preview_texture = Texture::blank(8, 8);
      d.preview_size = {40, 40};
      d.preview_opacity = 0.8f;
      return d;
    });
    set_drop_target(
        [this](Vec2, const DragData& d) {
          auto* s = std::any_cast<std::string>(&d.payload);
          return s && d.source.get() != this;
        },
        [this](Vec2, const DragData& d) { dropped.push_back(std::any_cast<std::string>(d.payload)); });
  }
  void _gui_input(const InputEvent& e) override {
    if (e.type == InputEventType::mouse_button && e.pressed) {
      presses.push_back(e.double_click ? "double" : "single");
      accept_event();
    }
  }
  void _ui_event(UiEvent what) override {
    if (what == UiEvent::capture_lost) ++lost;
  }
  std::string item;
  std::vector<std::string> dropped;
  std::vector<std::string> presses;
  int lost = 0;
};

using DragDropTest = UiTest;

TEST_F(DragDropTest, DragCarriesPayloadAndPreviewToATargetThatAccepts) {
  auto* a = root->make_child<Cell>("sword");
  auto* b = root->make_child<Cell>("");
  auto* wall = root->make_child<Panel>();  // takes no drops
  a->set_position({10, 10});
  b->set_position({200, 10});
  wall->set_rect({400, 10, 100, 100});
  std::vector<bool> ended;
  root->drag_ended.connect([&](bool ok) { ended.push_back(ok); });

  press(20, 20);
  move(22, 21, 1);  // under the threshold: still a press
  EXPECT_FALSE(root->is_dragging());
  drag_to(210, 20);
  ASSERT_TRUE(root->is_dragging());
  EXPECT_EQ(a->lost, 1);  // the press it started is forgotten
  EXPECT_EQ(std::any_cast<std::string>(root->drag_data()->payload), "sword");
  EXPECT_EQ(root->drag_data()->source.get(), a);
  release(210, 20);
  EXPECT_FALSE(root->is_dragging());
  EXPECT_EQ(b->dropped, (std::vector<std::string>{"sword"}));
  EXPECT_EQ(ended, (std::vector<bool>{true}));

  // Dropped on something that does not take it: cancelled.
  press(20, 20);
  drag_to(450, 50);
  release(450, 50);
  EXPECT_EQ(ended, (std::vector<bool>{true, false}));
  // Onto itself: refused by its own rule.
  press(20, 20);
  drag_to(35, 35);
  release(35, 35);
  EXPECT_EQ(a->dropped.size(), 0u);
  // An empty cell starts no drag; its press still arrives.
  press(210, 20);
  drag_to(20, 20);
  EXPECT_FALSE(root->is_dragging());
  release(20, 20);
  EXPECT_EQ(b->presses.size(), 1u);
}

TEST_F(DragDropTest, DoubleClicksReachTheControl) {
  auto* a = root->make_child<Cell>("");
  a->set_position({10, 10});
  press(20, 20);
  release(20, 20);
  press(20, 20, MOUSE_LEFT, true);
  release(20, 20);
  EXPECT_EQ(a->presses, (std::vector<std::string>{"single", "double"}));
}

TEST_F(DragDropTest, ControlsFreedDuringTheirOwnHandlersEndDispatchSafely) {
  // A button that closes its own window from its handler (the usual "Cancel").
  auto* window = root->make_child<Panel>();
  window->set_rect({0, 0, 300, 300});
  auto* cancel = window->make_child<Button>("Cancel");
  cancel->set_position({10, 10});
  cancel->pressed.connect([&] { root->remove_child(window); });
  click(20, 20);
  EXPECT_EQ(root->child_count(), 0u);
  EXPECT_EQ(root->hovered(), nullptr);
  move(30, 30);
  click(30, 30);
}

}  // namespace
}  // namespace engine::test
