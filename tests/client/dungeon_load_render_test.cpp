// The dungeon card drawn for real in two region palettes; the pictures go to the build folder.
#include "source_paths.h"
#include "client/ui/style.h"
#include "client/world/hud/dungeon_load.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/ui_root.h"
#include "tests/engine/render/gl_fixture.h"

#include <filesystem>
#include <string>

namespace nadrel {
namespace {

class DungeonCardRender : public engine::test::GlTest {};

// Compares channels instead of exact colours, so small changes in shading do not break it.
TEST_F(DungeonCardRender, TheTunnelGlowsInTheRegionsColours) {
  constexpr int W = 720;
  for (int region : {0, 2}) {
    // Each region gets a new clock, tree and card, so nothing from the first palette carries into
    // the second picture.
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto* root = tree.root()->make_child<engine::UiRoot>();
    root->set_viewport_size({float(W), float(W)});
    root->set_theme(Style::theme());
    auto* card = root->make_child<DungeonLoad>();
    // Steps once so the card is live in the tree before it is shown.
    tree.step();
    card->show_card({{"region", region}, {"name", "Sunken Vault"}, {"sub", "Where the tide sleeps"},
                     {"level", 12}, {"boss", "Drowned King"}, {"kind", "delve"}, {"floor", 3}, {"floors", 3}});
    // Runs 2 s of card time in 10 ms steps, so the picture shows the card well after show_card()
    // and not its first frame.
    for (int i = 0; i < 200; ++i) {
      clock.advance_ms(10);
      tree.step();
    }
    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree.root(), {float(W), float(W)}, batch);
    const engine::Image img = draw_to_target(batch, engine::Color::black(), W);
    const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
    std::filesystem::create_directories(dir);
    // Saved before the colour checks, so a failing run leaves its picture to look at. The region
    // in the name keeps the two apart.
    img.save_png((dir / ("dungeon_card_" + std::to_string(region) + ".png")).string());
    // The far light in the middle takes the palette's glow: warm for region 0, blue for 2.
    const engine::Color mid = img.get_pixel(W / 2, W / 2 - 4);
    if (region == 0) EXPECT_GT(mid.r, mid.b) << "warm far light";
    else EXPECT_GT(mid.b, mid.r) << "blue far light";
    const engine::Color corner = img.get_pixel(4, 4);
    // The channels sum to 3.0 for white, so the corner must average below a third of full
    // brightness.
    EXPECT_LT(corner.r + corner.g + corner.b, 1.0f) << "the vignette darkens the corners";
  }
}

}  // namespace
}  // namespace nadrel
