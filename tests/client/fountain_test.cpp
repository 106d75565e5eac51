// The town fountain on a fixed step with a seeded random source: how many drops it spawns and
// where they land, jet drops that miss the upper bowl going on into the basin, an upper spill
// every frame at 40 frames per second, nothing kept off screen, its place in the actors layer,
// the packaged pictures matching their SVG sources, and the whole fountain drawn offscreen.
#include "source_paths.h"
#include "client/world/fx/fountain.h"
#include "client/world/map/map_view.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/svg_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nadrel {
namespace {

using engine::Json;
using engine::Rect2;
using engine::Vec2;
using Kind = Fountain::Kind;

// The fixture puts one fountain in the actors layer of a bare map and steps it by hand, so no test
// depends on real time.
class FountainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map = tree.root()->make_child<MapView>();
    map->ground = map->make_child<engine::CanvasItem>("ground");
    map->actors = map->make_child<engine::CanvasItem>("actors");
    f = map->actors->make_child<Fountain>();
    // The centre lies 31 right of and 40 below the given corner: 369 + 31 = 400 and 260 + 40 =
    // 300.
    f->build(nullptr, map, Json{{"x", 369}, {"y", 260}});  // centre (400, 300)
    // The tests' counts rest on this seed; setting it after the build starts every test's steps
    // from the same point in the sequence.
    f->rng.set_seed(7);
  }
  // Frames of dt on screen; calls `each` after every one.
  template <class F>
  void run(int frames, double dt, F each) {
    // The callback sees the state a step leaves behind, so a drop spawned in that step already has
    // an age of one dt.
    for (int i = 0; i < frames; ++i) {
      f->step(dt);
      each();
    }
  }
  engine::ManualClock clock;
  // The tree takes the clock in its constructor, so the clock must be declared before it: members
  // are built in this order and destroyed in reverse.
  engine::SceneTree tree{clock};
  // Both pointers are set in SetUp and point to nodes of the tree above.
  MapView* map = nullptr;
  Fountain* f = nullptr;
};

TEST_F(FountainTest, StandsAtItsCentreLineAndDrawsInMapCoordinates) {
  EXPECT_EQ(f->centre(), Vec2(400, 300));
  // The node itself stands at y 332, 32 below the centre, and its content is moved up by the same
  // 332. The two cancel out, so the children can be placed in plain map coordinates.
  EXPECT_EQ(f->position(), Vec2(0, 332));
  // Back picture, two lower waves, lower drawer, front picture, upper wave, upper drawer, drops.
  auto* content = static_cast<engine::CanvasItem*>(f->children().front().get());
  EXPECT_EQ(content->position(), Vec2(0, -332));
  EXPECT_EQ(content->children().size(), 8u);
  auto* back = dynamic_cast<engine::Sprite*>(content->children()[0].get());
  auto* front = dynamic_cast<engine::Sprite*>(content->children()[4].get());
  ASSERT_TRUE(back && front);
  // The pictures' corner is 75 left of and 100 above the centre: 400 - 75 = 325 and 300 - 100 =
  // 200.
  EXPECT_EQ(back->position(), Vec2(325, 200));
  EXPECT_EQ(front->position(), back->position());
  // These are the wave places in the child order listed above: 1 and 2 in the basin, 5 in the
  // upper bowl.
  for (std::size_t i : {1u, 2u, 5u}) {
    auto* w = static_cast<engine::CanvasItem*>(content->children()[i].get());
    ASSERT_TRUE(w->material()) << i;
    EXPECT_EQ(w->material()->shader(), Fountain::WAVE_SHADER);
  }
}

// Counts the drops of each kind by spotting every one in the step that spawned it, and checks in
// each frame that ripples and glints stay on their water.
TEST_F(FountainTest, SpawnsAtItsRatesAndDropsLandInTheirWater) {
  int jets = 0, spills_low = 0, spills_up = 0;
  double max_life = 0;
  run(400, 0.02, [&] {  // 8 s
    for (const auto& d : f->drops()) {
      max_life = std::max<double>(max_life, d.life);
      // A drop is counted once: after its first step its age is 0.02, after the next 0.04. The
      // small tolerance is for float rounding.
      const bool fresh = std::abs(d.life - 0.02f) < 1e-5f;
      if (!fresh) continue;
      if (d.kind == Kind::jet) ++jets;
      if (d.kind == Kind::spill && d.upper) ++spills_up;
      if (d.kind == Kind::spill && !d.upper) ++spills_low;
    }
    for (const auto& r : f->ripples()) {
      // Positions are relative to the fountain's centre, with y growing downwards, so the upper
      // bowl has negative y and the basin positive.
      if (r.upper) {
        EXPECT_GE(r.p.y, -41.0f);
        EXPECT_LE(r.p.y, -34.0f);
        EXPECT_LT(std::abs(r.p.x), 20.5f);
      } else {
        EXPECT_GE(r.p.y, 5.0f - 1e-3f);
        EXPECT_LE(r.p.y, 23.0f);
        EXPECT_LT(std::abs(r.p.x), 50.0f);  // inside the basin
      }
    }
    for (const auto& g : f->glints()) {
      // Glints must lie in an ellipse around (0, 3) with half axes 0.85 * 50 = 42.5 and 0.85 * 21
      // = 17.85. A glint at (42.5, 3) gives exactly 1, hence the little room for rounding.
      const float ex = g.p.x / (0.85f * 50), ey = (g.p.y - 3) / (0.85f * 21);
      EXPECT_LE(ex * ex + ey * ey, 1.0001f);
    }
  });
  // Jets and lower spills come at a steady rate, 640 and 680 in 8 s, so they may be off by one
  // drop at most. Upper spills are drawn by chance, 320 expected, and get a quarter either way.
  EXPECT_NEAR(jets, 8 * 80, 1);
  EXPECT_NEAR(spills_low, 8 * 85, 1);
  EXPECT_NEAR(spills_up, 8 * 40, 8 * 40 * 0.25);  // a chance each frame
  EXPECT_LE(max_life, Fountain::MAX_AGE_S);
  EXPECT_FALSE(f->ripples().empty());
  // Jet drops reach their height in about 0.35 s and fall back: none flies for seconds.
  for (const auto& d : f->drops())
    if (d.kind == Kind::jet) EXPECT_LT(d.life, 1.0f);
}

// Each case places one falling jet drop in a fountain of its own, so no drops of another case can
// be mistaken for its spill.
TEST_F(FountainTest, JetDropsOutsideTheBowlFallOnIntoTheBasin) {
  f->rng.set_seed(3);
  // The bowl's edge lies between 19 and 21 from the middle: drops at 5 and -19 stay in it, those
  // at 21 and -30 miss it.
  const struct {
    float x;
    bool lands_in_bowl;
  } cases[] = {{5, true}, {-19, true}, {21, false}, {-30, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    Fountain probe;
    probe.rng.set_seed(11);
    Fountain::Drop d;
    d.kind = Kind::jet;
    // The drop starts just above the bowl's water and falls at 60, about 0.6 in the 0.01 s step,
    // which is enough to reach the landing height in that one step.
    d.p = {c.x, -39.2f};
    d.v = {0, 60};
    probe.drops().push_back(d);
    // One short step: the spawners' accumulators stay below a whole drop.
    probe.step(0.01);
    bool found_spill = false;
    for (const auto& p : probe.drops()) {
      // A drop that missed is now a lower spill near its old x, with a landing height in the
      // basin. Testing `upper` leaves out an upper spill that may start by chance in the same
      // step.
      if (p.kind == Kind::spill && !p.upper && std::abs(p.p.x - c.x) < 1.0f && p.land >= 9 && p.land <= 19)
        found_spill = true;
    }
    EXPECT_EQ(found_spill, !c.lands_in_bowl);
  }
}

TEST_F(FountainTest, AnUpperSpillStartsEveryFrameAtFortyFramesPerSecond) {
  for (double dt : {0.025, 0.04, 0.2}) {  // 0.2 is capped at 0.05
    SCOPED_TRACE(dt);
    // Drops age by the capped step, so with a dt of 0.2 a fresh one has an age of 0.05. Drops left
    // from the previous dt are older than one step and are not counted.
    const float used = float(std::min(dt, Fountain::FRAME_CAP_S));
    run(60, dt, [&] {
      int fresh = 0;
      for (const auto& d : f->drops())
        if (d.kind == Kind::spill && d.upper && std::abs(d.life - used) < 1e-5f) ++fresh;
      EXPECT_EQ(fresh, 1);
    });
  }
}

TEST_F(FountainTest, OffScreenItKeepsNothingAndComesBackAfresh) {
  // Two seconds on screen give the fountain something to lose when it goes out of view.
  run(100, 0.02, [] {});
  ASSERT_FALSE(f->drops().empty());
  // Each pair of views lies on either side of one edge of the fountain's reach, 90 to the left and
  // right, 120 up and 60 down. For example 400 + 90 = 490, so a view starting at 489 shows it and
  // one at 491 does not; at the top -519 + 700 = 181 is still below 300 - 120 = 180.
  const struct {
    const char* what;
    Rect2 view;
    bool shows;
  } views[] = {
      {"around it", {0, 0, 1280, 720}, true},
      {"far right, its edge in reach", {489, 0, 800, 720}, true},
      {"far right", {491, 0, 800, 720}, false},
      {"far left, its edge in reach", {-490, 0, 800, 720}, true},
      {"far left", {-491, 0, 800, 720}, false},
      {"below, just in", {0, 359, 1280, 720}, true},
      {"below", {0, 361, 1280, 720}, false},
      {"above, just in", {0, -519, 1280, 700}, true},
      {"above", {0, -521, 1280, 700}, false},
  };
  for (const auto& v : views) EXPECT_EQ(f->on_screen(v.view), v.shows) << v.what;
  // Taken as a copy, so that the next step cannot change it.
  const Vec2 off_before = f->wave_offsets()[0];
  f->step(0.02, Rect2{3000, 3000, 800, 600});
  EXPECT_TRUE(f->drops().empty());
  EXPECT_TRUE(f->ripples().empty());
  EXPECT_TRUE(f->glints().empty());
  EXPECT_GT(f->wave_offsets()[0].x, off_before.x);  // only the waves go on
  // A second step out of view must not spawn anything either.
  f->step(0.02, Rect2{3000, 3000, 800, 600});
  EXPECT_TRUE(f->drops().empty());
  f->step(0.02, Rect2{0, 0, 1280, 720});
  // At 80 jet drops a second a step of 0.02 s is worth 1.6, so one step back on screen is enough
  // to have some.
  ASSERT_FALSE(f->drops().empty());
  // No drop is older than this one step, so none was carried over from before.
  for (const auto& d : f->drops()) EXPECT_LE(d.life, 0.02f + 1e-5f);
}

TEST(FountainPictures, ArePackagedAsDrawnFromTheirSources) {
  const std::filesystem::path art = std::filesystem::path(NADREL_SOURCE_DIR) / "data" / "art";
  const struct {
    const char* name;
    int w, h;
  } pictures[] = {{"fountain_a", 150, 160}, {"fountain_b", 150, 160}, {"wave_a", 64, 32}, {"wave_b", 64, 32}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    std::ifstream in(art / (std::string(p.name) + ".svg"), std::ios::binary);
    std::stringstream svg;
    svg << in.rdbuf();
    auto drawn = engine::SvgRaster::rasterize(svg.str());
    ASSERT_TRUE(drawn);
    auto bytes = engine::files::read_file(art / (std::string(p.name) + ".png"));
    ASSERT_TRUE(bytes);
    auto packaged = engine::Image::decode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(packaged);
    // The sizes are asserted before the loop because it reads every pixel up to p.w and p.h from
    // both images.
    ASSERT_EQ(packaged->width(), p.w);
    ASSERT_EQ(packaged->height(), p.h);
    ASSERT_EQ(drawn->width(), p.w);
    ASSERT_EQ(drawn->height(), p.h);
    int worst = 0;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        const uint32_t a = drawn->get_pixel(x, y).to_rgba8(), b = packaged->get_pixel(x, y).to_rgba8();
        // Compares the four 8-bit channels one by one. The casts to int keep the difference
        // signed, so 254 against 255 counts as 1 and does not wrap around; a difference of 1 is
        // allowed for rounding.
        for (int s = 0; s < 32; s += 8) worst = std::max(worst, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
      }
    EXPECT_LE(worst, 1);
  }
  // The running client reads them from its packaged data.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Fountain::picture(i)) << i;
}

class FountainRender : public engine::test::GlTest {};

TEST_F(FountainRender, TheFountainIsDrawnWithItsWater) {
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  auto* map = tree.root()->make_child<MapView>();
  map->ground = map->make_child<engine::CanvasItem>("ground");
  map->actors = map->make_child<engine::CanvasItem>("actors");
  auto* f = map->actors->make_child<Fountain>();
  // The corner follows from the offsets used above: 44 + 31 - 75 = 0 and 60 + 40 - 100 = 0.
  f->build(nullptr, map, Json{{"x", 44}, {"y", 60}});  // the pictures' corner at (0, 0)
  f->rng.set_seed(5);
  // Runs 1.5 s, so that drops and ripples are in the picture as well.
  for (int i = 0; i < 60; ++i) f->step(0.025);

  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(tree.root(), {160, 160}, batch);
  const engine::Image img = draw_to_target(batch, engine::Color::hex("#5e8a46"), 160);
  // The picture is saved before the colours are checked, so it is there to look at when a check
  // fails.
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
  std::filesystem::create_directories(dir);
  img.save_png((dir / "fountain.png").string());

  // The basin's water is blue, the stone of its front wall grey, the grass around it green.
  const engine::Color water = img.get_pixel(75 - 30, 103 + 2);
  EXPECT_GT(water.b, water.r + 0.1f);
  const engine::Color wall = img.get_pixel(75, 103 + 30);
  EXPECT_LT(std::abs(wall.r - wall.b), 0.12f);
  EXPECT_GT(wall.r, 0.3f);
  // The corner is inside the picture's area but must show the background colour, so the picture is
  // transparent there.
  EXPECT_TRUE(engine::test::near_color(img, 2, 2, engine::Color::hex("#5e8a46"), 3));
}

}  // namespace
}  // namespace nadrel
