/*
 * Builds small trees of containers under the fixture's root and compares the rectangles, minimum
 * sizes and scroll offsets with values worked out by hand. Block children report a fixed minimum,
 * so the expected numbers follow from minimums, gaps, size flags and stretch ratios. Geometry is
 * mostly read straight after a change, which also pins that layout happens at once; the wrapped
 * label test runs a step first. Children belong to the tree, so the raw pointers held here must
 * not be used after remove_child.
 */
#include "tests/engine/ui/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/drag_handle.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/free_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/stack_container.h"

#include <memory>
#include <string>
#include <vector>

namespace engine::test {
namespace {

struct Block : Control {
  explicit Block(Vec2 min, uint8_t h = SIZE_FILL, uint8_t v = SIZE_FILL, float ratio = 1) : _min(min) {
    set_h_size_flags(h);
    set_v_size_flags(v);
    set_stretch_ratio(ratio);
  }
  Vec2 _get_minimum_size() const override { return _min; }
  // The new minimum has to be stored before update_minimum_size(), because the measuring goes
  // through _get_minimum_size(), which reads _min.
  void grow(Vec2 m) {
    _min = m;
    update_minimum_size();
  }
  Vec2 _min;
};

using ContainerTest = UiTest;

// Gaps come off first: 300 - 10 leaves 290. At 1:2 the first share is 96.67, rounded to 97, and
// the second gets the remaining 193, so no pixel is lost to rounding. With two equal expanders the
// share would be 145, but a minimum of 200 exceeds that, so this child keeps 200 and the other
// takes 90.
TEST_F(ContainerTest, BoxSharesSpareRoomByFlagsAndRatios) {
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing; the box they fill
    // comes in as the argument.
    std::vector<Block*> (*make)(BoxContainer*);
    std::vector<Rect2> want;
  };
  // A row 300 wide and 40 high, gap 10.
  const std::vector<Case> cases = {
      {"no expand sits at the start",
       [](BoxContainer* b) {
         return std::vector<Block*>{b->make_child<Block>(Vec2{50, 20}), b->make_child<Block>(Vec2{30, 20})};
       },
       {{0, 0, 50, 40}, {60, 0, 30, 40}}},
      {"one expander takes the rest",
       [](BoxContainer* b) {
         return std::vector<Block*>{b->make_child<Block>(Vec2{50, 20}),
                                    b->make_child<Block>(Vec2{30, 20}, SIZE_EXPAND_FILL)};
       },
       {{0, 0, 50, 40}, {60, 0, 240, 40}}},
      {"ratios 1:2",
       [](BoxContainer* b) {
         return std::vector<Block*>{b->make_child<Block>(Vec2{0, 20}, SIZE_EXPAND_FILL),
                                    b->make_child<Block>(Vec2{0, 20}, SIZE_EXPAND_FILL, SIZE_FILL, 2)};
       },
       {{0, 0, 97, 40}, {107, 0, 193, 40}}},
      {"a big minimum leaves the sharing",
       [](BoxContainer* b) {
         return std::vector<Block*>{b->make_child<Block>(Vec2{200, 20}, SIZE_EXPAND_FILL),
                                    b->make_child<Block>(Vec2{10, 20}, SIZE_EXPAND_FILL)};
       },
       {{0, 0, 200, 40}, {210, 0, 90, 40}}},
      {"shrink centre across, expand without fill along",
       [](BoxContainer* b) {
         // Expanding claims the whole 300 as the cell, yet without fill the block keeps its
         // minimum and is centred: (300 - 20) / 2 = 140 along, (40 - 10) / 2 = 15 across.
         return std::vector<Block*>{
             b->make_child<Block>(Vec2{20, 10}, SIZE_EXPAND | SIZE_SHRINK_CENTER, SIZE_SHRINK_CENTER)};
       },
       {{140, 15, 20, 10}}},
  };
  for (const Case& c : cases) {
    auto* box = root->make_child<BoxContainer>(Orientation::horizontal);
    box->set_separation(10);
    // The size is set while the box is still empty, so the children get their places as they are
    // added.
    box->set_rect({0, 0, 300, 40});
    std::vector<Block*> kids = c.make(box);
    // Must abort on a mismatch, since the loop below indexes want by the number of kids.
    ASSERT_EQ(kids.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < kids.size(); ++i)
      EXPECT_EQ(kids[i]->get_rect(), c.want[i]) << c.what << " #" << i;
    root->remove_child(box);
  }
}

// Margins are left 5, top 6, right 7, bottom 8. The column needs the widest child, 60, by the sum
// of heights plus one gap, 10 + 4 + 20 = 34; the margins add 12 and 14, which gives 72 x 48.
TEST_F(ContainerTest, ColumnAlignmentHiddenChildrenAndMinimumPropagation) {
  auto* outer = root->make_child<MarginContainer>(5, 6, 7, 8);
  auto* col = outer->make_child<BoxContainer>(Orientation::vertical);
  col->set_separation(4);
  col->set_alignment(Alignment::end);
  auto* a = col->make_child<Block>(Vec2{40, 10});
  auto* b = col->make_child<Block>(Vec2{60, 20});
  EXPECT_EQ(col->get_minimum_size(), (Vec2{60, 34}));
  EXPECT_EQ(outer->get_minimum_size(), (Vec2{72, 48}));
  outer->set_rect({0, 0, 100, 100});
  EXPECT_EQ(col->get_rect(), (Rect2{5, 6, 88, 86}));
  // The column is 86 high and its children need 34, so the first starts at 86 - 34 = 52.
  EXPECT_EQ(a->get_rect(), (Rect2{0, 52, 88, 10}));  // the group sits at the end
  // A child growing grows everything above it, at once.
  b->grow({150, 20});
  EXPECT_EQ(outer->get_minimum_size(), (Vec2{162, 48}));
  EXPECT_EQ(outer->get_size().x, 162);
  // Hidden children take no room.
  a->hide();
  EXPECT_EQ(col->get_minimum_size(), (Vec2{150, 20}));
  // Hiding drops both the height of a and its gap: 86 - 20 = 66. That is also where b stood
  // before, at 52 + 10 + 4, as the group is packed against the end.
  EXPECT_EQ(b->get_rect().position.y, 66);
}

// Five children in three columns make two rows, the last one short. A column is as wide as its
// widest cell (15, 20, 30) and a row as high as its tallest (5, 9), so with the gaps the minimum
// is 69 x 17.
TEST_F(ContainerTest, GridColumnsAndExpandingColumn) {
  auto* grid = root->make_child<GridContainer>(3);
  grid->set_separation(2, 3);
  std::vector<Block*> k;
  for (Vec2 m : {Vec2{10, 5}, Vec2{20, 5}, Vec2{30, 5}, Vec2{15, 9}, Vec2{5, 5}})
    k.push_back(grid->make_child<Block>(m));
  EXPECT_EQ(grid->get_minimum_size(), (Vec2{15 + 20 + 30 + 4, 5 + 9 + 3}));
  // One expanding cell widens its whole column: 100 - 69 = 31 spare pixels turn 20 into 51. The
  // cell below, k[4], has no expand flag but still fills the 51.
  k[1]->set_h_size_flags(SIZE_EXPAND_FILL);
  grid->set_rect({0, 0, 100, 17});
  EXPECT_EQ(k[0]->get_rect(), (Rect2{0, 0, 15, 5}));
  EXPECT_EQ(k[1]->get_rect(), (Rect2{17, 0, 51, 5}));  // takes the spare 31
  EXPECT_EQ(k[2]->get_rect(), (Rect2{70, 0, 30, 5}));
  EXPECT_EQ(k[3]->get_rect(), (Rect2{0, 8, 15, 9}));
  EXPECT_EQ(k[4]->get_rect(), (Rect2{17, 8, 51, 9}));
}

TEST_F(ContainerTest, FlowWrapsAndCentresRows) {
  auto* flow = root->make_child<FlowContainer>();
  flow->set_separation(2, 4);
  std::vector<Block*> k;
  for (int i = 0; i < 5; ++i) k.push_back(flow->make_child<Block>(Vec2{30, 10}));
  // The height of 0 is raised to what the wrapped rows need: 2 * 10 + 4 = 24.
  flow->set_rect({0, 0, 100, 0});
  EXPECT_EQ(flow->row_count(), 2);  // 3 fit in 100 (30+2+30+2+30 = 94)
  EXPECT_EQ(flow->get_size().y, 24);
  EXPECT_EQ(k[3]->get_rect(), (Rect2{0, 14, 30, 10}));
  flow->set_alignment(Alignment::center);
  // Each row is centred by its own width: (100 - 94) / 2 = 3 here, (100 - 62) / 2 = 19 for the
  // second row.
  EXPECT_EQ(k[0]->get_position().x, 3);
  EXPECT_EQ(k[3]->get_position().x, 19);  // 62 wide row in 100
  // Narrower: more rows, and the minimum height follows the width.
  flow->set_size({40, 0});
  EXPECT_EQ(flow->row_count(), 5);
  EXPECT_EQ(flow->get_minimum_size().y, 5 * 10 + 4 * 4);
}

TEST_F(ContainerTest, CentrePanelAndStack) {
  auto* center = root->make_child<CenterContainer>();
  center->set_full_rect();
  auto* panel = center->make_child<PanelContainer>();
  auto* body = panel->make_child<Block>(Vec2{100, 50});
  // The left margin stands in for all four sides in the sums below, so they hold for a theme whose
  // panel frame has equal margins.
  const float m = panel->theme_frame("panel").margin_left();
  EXPECT_EQ(panel->get_size(), (Vec2{100 + 2 * m, 50 + 2 * m}));
  EXPECT_EQ(panel->get_position(),
            (Vec2{std::floor((800 - 100 - 2 * m) / 2), std::floor((600 - 50 - 2 * m) / 2)}));
  EXPECT_EQ(body->get_position(), (Vec2{m, m}));

  auto* stack = root->make_child<StackContainer>();
  auto* p0 = stack->make_child<Block>(Vec2{10, 80});
  auto* p1 = stack->make_child<Block>(Vec2{120, 20});
  stack->set_current(1);
  EXPECT_FALSE(p0->visible());
  EXPECT_TRUE(p1->visible());
  EXPECT_EQ(stack->get_minimum_size(), (Vec2{120, 80}));  // the largest page, shown or not
  // The shown page fills the stack, so it gets the height of 80 that comes from the hidden page.
  EXPECT_EQ(p1->get_size(), (Vec2{120, 80}));
}

// Ten rows of 30 make 300 of content in a view 100 high, so the scroll range is 0 to 200.
TEST_F(ContainerTest, ScrollAreaWheelBarFollowEnd) {
  auto* scroll = root->make_child<ScrollContainer>();
  scroll->set_rect({0, 0, 200, 100});
  auto* list = scroll->make_child<BoxContainer>(Orientation::vertical);
  list->set_separation(0);
  std::vector<Block*> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(list->make_child<Block>(Vec2{50, 30}));
  EXPECT_EQ(scroll->get_minimum_size().y, 0);  // never forces its parent to grow
  EXPECT_EQ(scroll->max_scroll(), 200);
  EXPECT_TRUE(scroll->bar_visible());
  EXPECT_EQ(list->get_size().x, 200 - scroll->theme_constant("bar_width"));

  // Blocks stop the mouse, yet the wheel over them scrolls the area.
  rows[0]->set_mouse_filter(MouseFilter::stop);
  EXPECT_EQ(wheel(20, 10, -1), Consumed::yes);
  EXPECT_EQ(scroll->scroll(), scroll->theme_constant("wheel_step"));
  EXPECT_EQ(list->get_position().y, -scroll->scroll());
  // Far more than was scrolled down, to show that the offset is clamped at 0.
  wheel(20, 10, +10);
  EXPECT_EQ(scroll->scroll(), 0);

  // Dragging the grabber to the bottom of the track reaches the end.
  Rect2 g = scroll->grabber_rect();
  press(g.position.x + 2, g.position.y + 2);
  // The pointer goes well past the 100 high area, so the offset must clamp to 200.
  drag_to(g.position.x + 2, 300);
  release(g.position.x + 2, 300);
  EXPECT_EQ(scroll->scroll(), 200);

  // Following the end: content that grows keeps the view at the end; scrolled up, it stays put.
  scroll->set_follow_end(FollowEnd::yes);
  list->make_child<Block>(Vec2{50, 30});
  // Eleven rows are 330 high, so the end moves to 330 - 100 = 230.
  EXPECT_EQ(scroll->scroll(), 230);
  scroll->set_scroll(10);
  list->make_child<Block>(Vec2{50, 30});
  EXPECT_EQ(scroll->scroll(), 10);

  // Scrolls just far enough to bring in the lower edge of the tenth row, at 300; the two rows
  // added after it stay below the view.
  scroll->ensure_visible(rows[9]);
  EXPECT_EQ(scroll->scroll(), 300 - 100);
}

TEST_F(ContainerTest, FreePlacementRaisesAndDragsByHeader) {
  auto* desk = root->make_child<FreeContainer>();
  desk->set_full_rect();
  auto* w1 = desk->make_child<PanelContainer>("w1");
  auto* w2 = desk->make_child<PanelContainer>("w2");
  auto* head = w1->make_child<DragHandle>();
  head->set_custom_minimum_size({100, 20});
  w2->make_child<Block>(Vec2{100, 40});
  w1->set_position({10, 10});
  w2->set_position({300, 300});
  ASSERT_EQ(desk->child_at(1), w2);

  // The grip is 5 pixels inside the header, so the press lands on the DragHandle and not on the
  // panel around it.
  const Vec2 grip = w1->get_position() + head->get_position() + Vec2{5, 5};
  press(grip.x, grip.y);
  EXPECT_EQ(desk->child_at(1), w1);  // raised by the press
  drag_to(grip.x + 100, grip.y + 50);
  release(grip.x + 100, grip.y + 50);
  EXPECT_EQ(w1->get_position(), (Vec2{110, 60}));
  // Kept inside the container.
  Vec2 now = w1->get_position() + head->get_position() + Vec2{5, 5};
  press(now.x, now.y);
  drag_to(-500, -500);
  release(-500, -500);
  EXPECT_EQ(w1->get_position(), (Vec2{0, 0}));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// The lines of a wrapped label, as the words they show.
std::vector<std::string> shown_lines(Label* l) {
  // Trailing spaces are cut so that a space left at the break does not make "NADREL " differ from
  // "NADREL".
  std::vector<std::string> out;
  const std::string& t = l->shown_text();
  for (const LayoutLine& line : l->layout().lines()) {
    std::string s = t.substr(line.begin, line.end - line.begin);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

// A wrapping heading gets the width its container can give: centred alone, centred in a column
// beside a shorter line, and in a row with room to spare, it stays on one line; where the room is
// narrower than the heading it breaks between its words, never inside one.
TEST_F(ContainerTest, AWrappingLabelTakesTheWidthItsContainerCanGive) {
  struct Case {
    const char* holder;
    float width;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"centre", 600, {"NADREL ONLINE"}},
      {"column in centre", 600, {"NADREL ONLINE"}},
      {"row", 600, {"NADREL ONLINE"}},
      {"centre", 260, {"NADREL", "ONLINE"}},
      {"column in centre", 260, {"NADREL", "ONLINE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " " + std::to_string(int(c.width)));
    auto heading = std::make_unique<Label>("NADREL ONLINE");
    heading->set_wrap(TextWrap::word);
    heading->set_align(TextAlign::center);
    heading->set_font_size(40);
    // Taken before the heading is moved into its container; the unique_ptr is empty after that.
    Label* h = heading.get();
    Control* top = nullptr;
    if (std::string(c.holder) == "centre") {
      auto* centre = root->make_child<CenterContainer>();
      centre->add_child(std::move(heading));
      top = centre;
    } else if (std::string(c.holder) == "column in centre") {
      auto* centre = root->make_child<CenterContainer>();
      auto* col = centre->make_child<BoxContainer>(Orientation::vertical);
      col->add_child(std::move(heading));
      col->make_child<Label>("Entering the world…");
      top = centre;
    } else {
      auto* row = root->make_child<BoxContainer>(Orientation::horizontal);
      row->make_child<Label>("x");
      row->add_child(std::move(heading));
      top = row;
    }
    top->set_rect({0, 0, c.width, 400});
    step();
    EXPECT_EQ(shown_lines(h), c.want);
    // Correct words alone would not show a label wider than its holder, so the width is checked
    // too.
    EXPECT_LE(h->get_size().x, c.width);
    root->remove_child(top);
  }
}

}  // namespace
}  // namespace engine::test
