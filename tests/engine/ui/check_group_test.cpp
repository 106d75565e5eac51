// Check boxes in a group exclude each other: a click ticks one and unticks the rest, clicking the
// ticked one keeps it, `changed` fires only when the ticked box changes, and freed boxes are
// skipped.
#include "engine/ui/check_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine {
namespace {

TEST(CheckGroup, OneTickedAtATime) {
  std::vector<std::unique_ptr<CheckBox>> boxes;
  CheckGroup group;
  std::vector<int> changes;
  group.changed.connect([&](int i) { changes.push_back(i); });
  for (int i = 0; i < 3; ++i) boxes.push_back(std::make_unique<CheckBox>("mode"));
  boxes[1]->set_checked(true);
  for (auto& b : boxes) group.add(b.get());
  EXPECT_EQ(group.selected(), 1) << "a box that joins ticked is the choice";

  boxes[2]->set_checked(true);  // what a click does first
  boxes[2]->pressed.emit();
  EXPECT_EQ(group.selected(), 2);
  EXPECT_FALSE(boxes[1]->is_checked());
  boxes[2]->set_checked(false);  // clicking the ticked box flips it off first
  boxes[2]->pressed.emit();
  EXPECT_TRUE(boxes[2]->is_checked()) << "it stays ticked";
  EXPECT_EQ(changes, std::vector<int>{2});

  group.select(-1);
  EXPECT_EQ(group.selected(), -1);
  for (auto& b : boxes) EXPECT_FALSE(b->is_checked());
  group.select(0);
  boxes[0].reset();
  EXPECT_EQ(group.selected(), -1) << "a freed box is no choice";
  group.select(1);
  EXPECT_TRUE(boxes[1]->is_checked());
}

}  // namespace
}  // namespace engine
