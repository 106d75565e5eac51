// Deferred layout: building a container lays it out once, minimum sizes read right at once, and
// the places a bulk build ends at are the places a child-by-child build (one per frame) ends at.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/margin_container.h"

#include <vector>

namespace engine::test {
namespace {

struct Cell : Control {
  explicit Cell(Vec2 min, uint8_t h = SIZE_FILL) : _min(min) { set_h_size_flags(h); }
  Vec2 _get_minimum_size() const override { return _min; }
  Vec2 _min;
};

// Counts how often the grid places its children.
struct CountingGrid : GridContainer {
  using GridContainer::GridContainer;
  void _sort_children() override {
    ++sorts;
    GridContainer::_sort_children();
  }
  int sorts = 0;
};

constexpr int CELLS = 95;

Vec2 cell_min(int i) { return {float(20 + i % 7), float(10 + (i * 3) % 11)}; }
uint8_t cell_flags(int i) { return i % 10 == 3 ? SIZE_EXPAND_FILL : SIZE_FILL; }

class BulkLayoutTest : public UiTest {
 protected:
  // A grid of ten columns in a margin, anchored to the root's width.
  CountingGrid* make_grid() {
    auto* margin = root->make_child<MarginContainer>(4, 4, 4, 4);
    margin->set_anchors(0, 0, 1, 0);
    auto* grid = margin->make_child<CountingGrid>(10);
    grid->set_separation(2, 3);
    return grid;
  }
  std::vector<Rect2> rects(CountingGrid* grid) {
    std::vector<Rect2> out;
    for (std::size_t i = 0; i < grid->child_count(); ++i)
      out.push_back(static_cast<Control*>(grid->child_at(i))->get_rect());
    out.push_back(grid->get_rect());
    return out;
  }
};

TEST_F(BulkLayoutTest, GridBuiltInOneFrameLaysOutOnceAndEndsWhereACellByCellBuildEnds) {
  // Cell by cell, one per frame.
  CountingGrid* slow = make_grid();
  step();
  for (int i = 0; i < CELLS; ++i) {
    slow->make_child<Cell>(cell_min(i), cell_flags(i));
    step();
  }
  const std::vector<Rect2> want = rects(slow);
  const Vec2 want_min = slow->get_minimum_size();
  root->remove_child(slow->get_parent_control());
  step();

  // Everything in one frame.
  CountingGrid* grid = make_grid();
  step();
  const int sorts_before = grid->sorts;
  int min_signals = 0;
  grid->minimum_size_changed.connect([&] { ++min_signals; });
  for (int i = 0; i < CELLS; ++i) grid->make_child<Cell>(cell_min(i), cell_flags(i));
  // Minimum sizes read right away, up through the margin, without placing anything.
  EXPECT_EQ(grid->get_minimum_size(), want_min);
  EXPECT_EQ(grid->get_parent_control()->get_minimum_size(), (want_min + Vec2{8, 8}));
  EXPECT_EQ(grid->sorts, sorts_before);
  step();
  EXPECT_EQ(grid->sorts, sorts_before + 1) << "one layout for the whole build";
  EXPECT_EQ(min_signals, 1) << "one minimum_size_changed for the whole build";
  EXPECT_EQ(rects(grid), want);
  step();
  EXPECT_EQ(grid->sorts, sorts_before + 1) << "an unchanged frame lays out nothing";
}

TEST_F(BulkLayoutTest, ReadsAndRemovalsSeeFinishedPlaces) {
  CountingGrid* grid = make_grid();
  std::vector<Cell*> cells;
  for (int i = 0; i < 20; ++i) cells.push_back(grid->make_child<Cell>(Vec2{30, 10}));
  // Reading a place mid-build lays out first, so the reader never sees a stale rectangle.
  EXPECT_EQ(cells[11]->get_rect(), (Rect2{32, 13, 30, 10}));
  const int sorts = grid->sorts;
  for (int i = 0; i < 20; ++i) cells.push_back(grid->make_child<Cell>(Vec2{30, 10}));
  Control::flush_layout();  // the end of a bulk build that wants its places now
  EXPECT_EQ(grid->sorts, sorts + 1);
  EXPECT_EQ(Control::pending_layouts(), 0u);
  EXPECT_EQ(cells[39]->get_rect(), (Rect2{9 * 32, 3 * 13, 30, 10}));

  // A cell freed at the end of the frame leaves no gap in the frame that is drawn.
  cells[0]->queue_free();
  step();
  EXPECT_EQ(Control::pending_layouts(), 0u);
  EXPECT_EQ(cells[1]->get_rect().position, (Vec2{0, 0}));
  EXPECT_EQ(cells[11]->get_rect().position, (Vec2{0, 13}));

  // Hidden, moved and re-flagged children in one go: one more layout.
  const int before = grid->sorts;
  cells[1]->hide();
  grid->move_child(cells[39], 0);
  cells[2]->set_h_size_flags(SIZE_EXPAND_FILL);
  step();
  EXPECT_EQ(grid->sorts, before + 1);
  EXPECT_EQ(cells[39]->get_rect().position, (Vec2{0, 0}));
  EXPECT_EQ(cells[2]->get_rect().position.x, 32);
}

TEST_F(BulkLayoutTest, AnchoredChildrenOfCellsBuiltInTheSameFrameFollowTheirCell) {
  auto* col = root->make_child<BoxContainer>(Orientation::vertical);
  col->set_rect({0, 0, 200, 0});
  col->set_separation(0);
  std::vector<Control*> insides;
  for (int i = 0; i < 5; ++i) {
    auto* cell = col->make_child<Cell>(Vec2{50, 20});
    auto* inside = cell->make_child<Control>();
    inside->set_full_rect(2);
    insides.push_back(inside);
  }
  step();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(insides[i]->get_rect(), (Rect2{2, 2, 196, 16})) << i;
  EXPECT_EQ(insides[4]->get_root_rect(), (Rect2{2, 82, 196, 16}));
}

}  // namespace
}  // namespace engine::test
