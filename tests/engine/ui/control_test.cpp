/*
 * Checks how a single Control gets its rectangle and its look: docking, anchors and offsets,
 * growth when the minimum exceeds the anchored size, change signals, and theme lookup up the tree.
 * Fixed supplies a known minimum size, and the expected rectangles come from the 800 x 600 root.
 * Results are read right after each setter, with no frame step, so the tests rely on immediate
 * updates.
 */
#include "tests/engine/ui/ui_fixture.h"

#include "engine/ui/control.h"

#include <vector>

namespace engine::test {
namespace {

struct Fixed : Control {
  explicit Fixed(Vec2 min) : _min(min) {}
  Vec2 _get_minimum_size() const override { return _min; }
  // Store first, then notify: the measuring reads _min.
  void set_min(Vec2 m) {
    _min = m;
    update_minimum_size();
  }
  Vec2 _min;
};

using ControlTest = UiTest;

// The margin counts from the docked edge: right is 800 - 100 - 10 = 690, bottom is 600 - 40 - 20 =
// 540. On a centred axis it has no effect: (800 - 100) / 2 = 350. Full takes it off both sides,
// leaving 780 x 560.
TEST_F(ControlTest, DockPlacesAndGrowsAwayFromTheEdge) {
  struct Case {
    Dock where;
    Rect2 want;
  };
  // Parent 800 x 600, control minimum 100 x 40, margin (10, 20).
  const std::vector<Case> cases = {
      {Dock::top_left, {10, 20, 100, 40}},     {Dock::top_right, {690, 20, 100, 40}},
      {Dock::bottom_left, {10, 540, 100, 40}}, {Dock::bottom_right, {690, 540, 100, 40}},
      {Dock::top_center, {350, 20, 100, 40}},  {Dock::bottom_center, {350, 540, 100, 40}},
      {Dock::center, {350, 280, 100, 40}},     {Dock::full, {10, 20, 780, 560}},
  };
  for (const Case& c : cases) {
    auto* f = root->make_child<Fixed>(Vec2{100, 40});
    f->set_dock(c.where, {10, 20});
    EXPECT_EQ(f->get_rect(), c.want) << int(c.where);
    // Growing keeps the docked corner where it was.
    if (c.where == Dock::bottom_right) {
      f->set_min({150, 60});
      EXPECT_EQ(f->get_rect(), (Rect2{640, 520, 150, 60}));
    }
    if (c.where == Dock::center) {
      f->set_min({200, 40});
      EXPECT_EQ(f->get_rect(), (Rect2{300, 280, 200, 40}));
    }
    root->remove_child(f);
  }
}

TEST_F(ControlTest, AnchorsFollowTheParentAndGrowDirectionsApply) {
  auto* panel = root->make_child<Control>();
  panel->set_anchors(0.25f, 0.5f, 0.75f, 0.5f);
  panel->set_offsets(0, -10, 0, 10);
  // The anchors span 0.25 * 800 = 200 to 0.75 * 800 = 600; vertically both sit at 300, and the
  // offsets of -10 and 10 make the height.
  EXPECT_EQ(panel->get_rect(), (Rect2{200, 290, 400, 20}));
  root->set_viewport_size({400, 200});
  EXPECT_EQ(panel->get_rect(), (Rect2{100, 90, 200, 20}));

  struct Case {
    GrowDirection g;
    float want_x;
  };
  for (Case c :
       {Case{GrowDirection::end, 100}, Case{GrowDirection::begin, 0}, Case{GrowDirection::both, 50}}) {
    // The anchored width is now 200 from x = 100, and a minimum of 300 adds 100. Growing to the
    // end keeps x, to the beginning moves it to 0, and both ways splits the extra, giving 50.
    panel->set_grow(c.g, GrowDirection::end);
    panel->set_custom_minimum_size({300, 0});
    EXPECT_EQ(panel->get_rect().position.x, c.want_x);
    EXPECT_EQ(panel->get_size().x, 300);
    // Cleared so that the next direction starts from the anchored 200 again.
    panel->set_custom_minimum_size({});
  }
}

TEST_F(ControlTest, MinimumSizeIsMeasuredAtOnceAndSignalled) {
  auto* f = root->make_child<Fixed>(Vec2{10, 10});
  int changes = 0, resizes = 0;
  f->minimum_size_changed.connect([&] { ++changes; });
  f->resized.connect([&] { ++resizes; });
  f->set_custom_minimum_size({30, 5});
  // The larger value wins on each axis: 30 from the custom minimum, 10 from the control's own.
  EXPECT_EQ(f->get_minimum_size(), (Vec2{30, 10}));
  EXPECT_EQ(f->get_size(), (Vec2{30, 10}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(resizes, 1);
  f->set_custom_minimum_size({30, 5});  // no change, no signal
  EXPECT_EQ(changes, 1);
  f->set_size({5, 5});  // never below the minimum
  EXPECT_EQ(f->get_size(), (Vec2{30, 10}));
}

TEST_F(ControlTest, ThemeIsInheritedAndOverridesWin) {
  auto theme = std::make_shared<Theme>();
  theme->set_color("control", "font_color", Color(1, 0, 0));
  theme->set_kind_base("fancy", "control");
  theme->set_color("fancy", "accent", Color(0, 1, 0));
  auto* outer = root->make_child<Control>();
  outer->set_theme(theme);
  // The control in between has no theme of its own, so the lookup has to pass through it to reach
  // outer.
  auto* inner = outer->make_child<Control>()->make_child<Control>();
  EXPECT_EQ(inner->theme_color("font_color"), Color(1, 0, 0));
  inner->set_theme_variation("fancy");
  EXPECT_EQ(inner->theme_color("accent"), Color(0, 1, 0));
  EXPECT_EQ(inner->theme_color("font_color"), Color(1, 0, 0));  // through the variation's base
  inner->set_color_override("font_color", Color(0, 0, 1));
  EXPECT_EQ(inner->theme_color("font_color"), Color(0, 0, 1));
  // Nothing anywhere: the fallback theme, then a neutral default.
  EXPECT_GT(inner->theme_font_size(), 0);
  EXPECT_EQ(inner->theme_frame("no_such_frame").draws_anything(), false);
}

}  // namespace
}  // namespace engine::test
