// GradBar: fill width, the gradient's end colour, the lag band and the cases that draw nothing,
// read from the bar's recorded draw list. The colours are picked apart so each shape is told by
// its vertices' colour: red-to-blue fill, green track, the band's own colour.
#include "client/ui/grad_bar.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace nadrel {
namespace {

using engine::Color;

struct Shape {
  int opaque = 0;  // body vertices (anti-aliasing fringes fade to alpha 0)
  float max_x = -1;
  float min_x = std::numeric_limits<float>::max();
  Color rightmost;
};

class GradBarTest : public ::testing::Test {
 protected:
  GradBarTest() : tree(clock) {
    bar = tree.root()->make_child<GradBar>();
    bar->setup(Color(1, 0, 0), Color(0, 0, 1), 10);
    bar->track = Color(0, 1, 0, 0.5f);
    bar->set_size({200, 10});
  }

  // Vertices of the fill: no green, fully opaque.
  Shape fill() {
    return collect([](Color c) { return c.g == 0 && c.a == 1; });
  }
  Shape band() {
    return collect([](Color c) { return c.to_rgba8() == GradBar::LAG_COLOR.to_rgba8(); });
  }
  Shape track() {
    return collect([](Color c) { return c.to_rgba8() == Color(0, 1, 0, 0.5f).to_rgba8(); });
  }

  template <class Pred>
  Shape collect(Pred pred) {
    Shape s;
    for (const engine::Vertex& v : bar->draw_list().vertices()) {
      const Color c = Color::from_packed(v.color);
      if (!pred(c)) continue;
      ++s.opaque;
      s.min_x = std::min(s.min_x, v.x);
      if (v.x > s.max_x) s.max_x = v.x, s.rightmost = c;
    }
    return s;
  }

  engine::ManualClock clock;
  engine::SceneTree tree;
  GradBar* bar = nullptr;
};

TEST_F(GradBarTest, HalfFullBarFillsHalfTheWidthEndingHalfwayBetweenTheColours) {
  bar->set_values(5, 10);
  const Shape f = fill();
  ASSERT_EQ(f.opaque, 4 * GradBar::CORNER_POINTS);
  // The body sits half a pixel inside the outline for the anti-aliased fringe.
  EXPECT_NEAR(f.max_x, 100.0f, 0.75f);
  EXPECT_NEAR(f.min_x, 0.0f, 0.75f);
  EXPECT_NEAR(f.rightmost.r, 0.5f, 0.01f);
  EXPECT_NEAR(f.rightmost.b, 0.5f, 0.01f);
  EXPECT_GT(track().opaque, 0);
  EXPECT_NEAR(bar->fraction(), 0.5, 1e-9);
}

TEST_F(GradBarTest, FillWidthsAndWhatDrawsNothing) {
  struct Case {
    double value, max;
    float width;       // bar width
    int fill_points;   // 0: no fill at all
    float fill_right;  // right end of the fill
  };
  for (const Case& c : std::vector<Case>{
           {10, 10, 200, 28, 200},
           {0, 10, 200, 0, 0},      // only the track
           {0.9, 200, 200, 0, 0},   // 0.9 px of fill: under one pixel, nothing
           {1, 200, 200, 28, 1},    // exactly one pixel
           {25, 10, 200, 28, 200},  // above the maximum: full
           {-3, 10, 200, 0, 0},     // below zero: empty
           {5, 0, 200, 28, 200},    // a maximum of 0 counts as 1
           {0.5, 0, 200, 28, 100},
       }) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.max);
    bar->set_size({c.width, 10});
    bar->set_values(c.value, c.max);
    const Shape f = fill();
    EXPECT_EQ(f.opaque, c.fill_points);
    if (c.fill_points) {
      EXPECT_NEAR(f.max_x, c.fill_right, 0.75f);
    }
    EXPECT_GT(track().opaque, 0) << "the track always draws";
  }
  EXPECT_EQ(bar->max_value, 1.0);
}

TEST_F(GradBarTest, LagBandShowsOnlyBehindALargerLostPart) {
  bar->set_values(0.5, 1);
  EXPECT_EQ(band().opaque, 0) << "lag below 0: none";
  bar->lag = 0.8;
  bar->queue_redraw();
  Shape b = band();
  ASSERT_GT(b.opaque, 0);
  EXPECT_NEAR(b.max_x, 160.0f, 0.75f);
  // The fill draws after the band, over it.
  const auto& verts = bar->draw_list().vertices();
  std::size_t last_band = 0, first_fill = verts.size();
  for (std::size_t i = 0; i < verts.size(); ++i) {
    const Color c = Color::from_packed(verts[i].color);
    if (c.to_rgba8() == GradBar::LAG_COLOR.to_rgba8()) last_band = i;
    if (c.g == 0 && c.a == 1) first_fill = std::min(first_fill, i);
  }
  EXPECT_LT(last_band, first_fill);

  bar->lag = 0.3;  // below the value
  bar->queue_redraw();
  EXPECT_EQ(band().opaque, 0);
  bar->lag = 0.5;  // equal: nothing was lost
  bar->queue_redraw();
  EXPECT_EQ(band().opaque, 0);
  bar->lag = 3.0;  // a band past the end stays inside the bar
  bar->queue_redraw();
  EXPECT_NEAR(band().max_x, 200.0f, 0.75f);
}

TEST_F(GradBarTest, SetValuesRedrawsOnlyOnChangeAndKeepsTheMaximumAtLeastOne) {
  bar->set_values(3, 10, "3 / 10");
  (void)bar->draw_list();
  EXPECT_FALSE(bar->redraw_queued());
  bar->set_values(3, 10, "3 / 10");
  EXPECT_FALSE(bar->redraw_queued());
  bar->set_values(3, 10, "3/10");
  EXPECT_TRUE(bar->redraw_queued());
  bar->set_values(3, -5);
  EXPECT_EQ(bar->max_value, 1.0);
  EXPECT_EQ(bar->text, "");
  EXPECT_DOUBLE_EQ(bar->fraction(), 1.0);
}

TEST_F(GradBarTest, SetupConfiguresAndIgnoresTheMouse) {
  GradBar* b =
      tree.root()->make_child<GradBar>()->setup(Color::hex("#aa0000"), Color::hex("#00aa00"), 14, 11);
  EXPECT_EQ(b->get_minimum_size().y, 14.0f);
  EXPECT_EQ(b->font_size, 11.0f);
  EXPECT_EQ(b->c0, Color::hex("#aa0000"));
  EXPECT_EQ(b->c1, Color::hex("#00aa00"));
  EXPECT_EQ(b->mouse_filter(), engine::MouseFilter::ignore);
  GradBar plain;
  EXPECT_EQ(plain.c0, Color::hex("#2d7a45"));
  EXPECT_EQ(plain.radius, -1.0f);
  EXPECT_EQ(plain.lag, -1.0);
  EXPECT_EQ(plain.font_size, 9.0f);
}

TEST_F(GradBarTest, SquareCornersAndAnEmptySizeStayWellFormed) {
  bar->radius = 0;
  bar->set_values(1, 2);
  const Shape f = fill();
  EXPECT_EQ(f.opaque, 4) << "square corners: one point each";
  EXPECT_NEAR(f.max_x, 100.0f, 0.75f);
  bar->set_size({0, 0});
  bar->queue_redraw();
  EXPECT_TRUE(bar->draw_list().vertices().empty());
}

}  // namespace
}  // namespace nadrel
