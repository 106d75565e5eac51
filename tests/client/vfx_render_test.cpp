// The effect layer drawn by the real GL path: ground effects lie under the actors, normal
// effects over the night darkness, additive ones over both, each blended as its drawer says.
#include "source_paths.h"
#include "client/world/fx/fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/map_view.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/label.h"
#include "tests/engine/render/gl_fixture.h"

#include <algorithm>
#include <filesystem>

namespace nadrel {
namespace {

using engine::Color;

// A plain filled rectangle.
class Block : public engine::CanvasItem {
 public:
  Block(engine::Rect2 r, Color c) : _r(r), _c(c) {}

 protected:
  void _draw(engine::DrawList& list) override { list.add_rect(_r, _c); }

 private:
  engine::Rect2 _r;
  Color _c;
};

class VfxRender : public engine::test::GlTest {};

TEST_F(VfxRender, GroundUnderActorsNormalOverDarknessAdditiveOverBoth) {
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  auto* map = tree.root()->make_child<MapView>();
  map->ground = map->make_child<engine::CanvasItem>("ground");
  map->ground->set_z_index(-10);
  map->actors = map->make_child<engine::CanvasItem>("actors");
  // An actor on the lower left; the night's darkness over the upper half.
  map->actors->make_child<Block>(engine::Rect2{0, 32, 32, 32}, Color(0.5f, 0.5f, 0.5f));
  auto* night = map->make_child<Block>(engine::Rect2{0, 0, 64, 32}, Color(0, 0, 0, 0.85f));
  night->set_z_index(4000);
  night->set_z_mode(engine::ZMode::absolute);
  auto* vfx = map->make_child<Vfx>();
  vfx->setup(nullptr, map);

  SprOpts ground;
  ground.normal = true, ground.ground = true, ground.color = Color(1, 0, 0), ground.s0 = 2.0, ground.a1 = 1.0;
  ground.dur = 1000;
  vfx->spr(VfxTex::soft, 32, 48, ground);
  SprOpts normal;
  normal.normal = true, normal.color = Color(0, 1, 0), normal.s0 = 0.5, normal.a1 = 1.0, normal.dur = 1000;
  vfx->spr(VfxTex::soft, 16, 16, normal);
  vfx->spr(VfxTex::soft, 48, 16, normal);
  SprOpts add;
  add.color = Color(0, 0, 1), add.s0 = 0.5, add.a1 = 1.0, add.dur = 1000;
  vfx->spr(VfxTex::soft, 48, 16, add);
  vfx->update(0);

  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(tree.root(), {64, 64}, batch);
  const engine::Image img = draw_to_target(batch, Color(0.4f, 0.4f, 0.4f, 1.0f));
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
  std::filesystem::create_directories(dir);
  img.save_png((dir / "vfx_layers.png").string());

  // The actor hides the ground effect; beside it the ground effect shows.
  EXPECT_TRUE(engine::test::near_color(img, 16, 48, Color(0.5f, 0.5f, 0.5f, 1.0f), 4));
  const Color beside = img.get_pixel(40, 48);
  EXPECT_GT(beside.r, beside.g + 0.4f) << "the ground effect lies on the terrain";
  // Darkness alone is dark.
  const Color dark = img.get_pixel(32, 2);
  EXPECT_LT(dark.r + dark.g + dark.b, 0.25f);
  // The normal effect is not darkened by night.
  const Color green = img.get_pixel(16, 16);
  EXPECT_GT(green.g, 0.85f);
  EXPECT_LT(green.r, 0.1f);
  // The additive one adds its blue over the green.
  const Color both = img.get_pixel(48, 16);
  EXPECT_GT(both.g, 0.85f);
  EXPECT_GT(both.b, 0.85f);
}

// Starts a hit's number on the map in its first _process, as the world screen does when a hit
// arrives with a snapshot.
class Hitter : public engine::Node {
 public:
  MapView* map = nullptr;
  engine::Weak<engine::Label> number;

 protected:
  void _process(double) override {
    if (!map || number.get()) return;
    // Near the top middle: the rise of a monster's number above a point 66 px below.
    number = engine::Weak<engine::Label>(
        Fx::float_text(map, {32, 98}, "77", Color::white(), false, -66.0f, 14.0f));
  }
};

TEST_F(VfxRender, AHitNumberMadeInALongFrameIsDrawnAtFullStrength) {
  // A loaded machine's frame of 0.85 s: the number is first drawn as it begins, over the
  // night's darkness, not nearly faded out by time that passed before it existed.
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  auto* map = tree.root()->make_child<MapView>();
  map->make_child<Block>(engine::Rect2{0, 0, 64, 64}, Color(0.1f, 0.3f, 0.1f));
  auto* night = map->make_child<Block>(engine::Rect2{0, 0, 64, 64}, Color(0, 0, 0, 0.6f));
  night->set_z_index(4000);
  night->set_z_mode(engine::ZMode::absolute);
  clock.advance_ms(16);
  tree.step();
  auto* hitter = tree.root()->make_child<Hitter>();
  hitter->map = map;
  hitter->set_process(true);
  clock.advance_ms(850);
  tree.step();
  ASSERT_TRUE(hitter->number.get());

  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(tree.root(), {64, 64}, batch);
  const engine::Image img = draw_to_target(batch, Color::black());
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
  std::filesystem::create_directories(dir);
  img.save_png((dir / "hit_number_long_frame.png").string());
  // The brightest pixel where the number stands (the random shift is at most 8 px) is the
  // number's own near-white, not the darkened ground.
  float best = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 8; x < 56; ++x) {
      const Color c = img.get_pixel(x, y);
      best = std::max(best, std::min({c.r, c.g, c.b}));
    }
  EXPECT_GT(best, 0.85f);
  // Away from it only the ground shows.
  const Color corner = img.get_pixel(2, 62);
  EXPECT_LT(corner.g, 0.2f);
}

}  // namespace
}  // namespace nadrel
