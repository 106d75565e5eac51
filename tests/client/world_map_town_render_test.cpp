// The development server's town drawn through the real client path: its world assets fetched over
// HTTP from the server on loopback, the map view built from them, and a part of the town rendered
// offscreen at noon and at 17:00, kept as pictures in the build folder for a person to look at.
#include "client/net/api.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/devserver.h"
#include "tests/support/real_time.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/tile_map_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace nadrel::test {
namespace {

using engine::Json;
using namespace std::chrono_literals;

class MapTownRenderTest : public engine::test::GlTest {
 protected:
  void SetUp() override { engine::set_user_data_dir(home.path()); }
  void TearDown() override { engine::set_user_data_dir({}); }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testing_support::step_until(tree, done, limit);
  }

  testing_support::DevServer server;
  testing_support::TempDir home;
  engine::SceneTree tree;  // the system clock: real transfers
};

TEST_F(MapTownRenderTest, TheTownIsDrawnFromTheServersAssets) {
  ASSERT_TRUE(server.start());
  auto listing = server.get("/static/world/entries.json");
  ASSERT_TRUE(listing.ok()) << listing.status << " " << listing.error;
  auto entries = engine::json_parse(listing.body);
  ASSERT_TRUE(entries && entries->is_object());
  const Json& town = engine::jobj(*entries, "brightwater");
  ASSERT_TRUE(town.is_object());
  Json d = engine::jobj(town, "assets");
  d["meta"] = engine::jobj(town, "meta");

  auto* api = tree.root()->make_child<Api>();
  api->base = server.origin();
  auto* canvas = tree.root()->make_child<engine::OffscreenCanvas>(480, 320, engine::TextureFilter::nearest, "world");
  canvas->set_clear_color(engine::Color::black());
  auto* view = canvas->make_child<MapView>();
  auto* cam = canvas->make_child<engine::Camera2D>("cam");
  const Json& spawn = engine::jobj(town, "spawn");
  cam->set_position({float(engine::jnum(spawn, "x", 768)), float(engine::jnum(spawn, "y", 600)) - 90});

  auto built = view->build(d);
  ASSERT_TRUE(run_until([&] { return built.ready(); })) << "the build did not finish";
  ASSERT_FALSE(built.failed());
  ASSERT_TRUE(built.value());
  EXPECT_FALSE(view->tile_layers.empty());
  EXPECT_FALSE(view->all_props.empty());
  EXPECT_FALSE(view->sign_nodes.empty());
  EXPECT_FALSE(view->light_list.empty());
  EXPECT_TRUE(view->fountain_obj.has_value());
  for (int i = 0; i < 3; ++i) tree.step();  // signs finish their layout

  const auto out = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "world";
  std::filesystem::create_directories(out);
  engine::CanvasRenderer cr;
  struct Shot {
    const char* name;
    float hour;
    float zoom;
  };
  std::vector<engine::Image> shots;
  for (const Shot& s : {Shot{"town_noon", 12, 1}, Shot{"town_17h", 17, 1}, Shot{"town_wide", 10, 0.4f}, Shot{"town_sign", 10, 2.0f}}) {
    cam->set_zoom({s.zoom, s.zoom});
    if (s.zoom > 1.5f) cam->set_position(view->sign_nodes[0].get()->position() - engine::Vec2(0, 100));
    Relief::tick(s.hour, 0, view->meta.dark, view->meta.interior);
    view->set_torches(true, 0);
    cr.draw(tree.root(), *renderer_, {64, 64});
    engine::Image img = renderer_->capture(*canvas->target());
    img.unpremultiply_alpha();
    EXPECT_TRUE(img.save_png((out / (std::string(s.name) + ".png")).string()));
    shots.push_back(std::move(img));
    if (shots.size() == 1) {
      // Only chunks near the view draw.
      for (const auto& layer : view->tile_layers)
        if (auto* tl = layer.get()) EXPECT_LT(tl->visible_chunk_count(), tl->chunk_columns() * tl->chunk_rows());
    }
  }
  // Something was drawn: the picture is not one colour, and the two suns light it differently.
  const engine::Image& noon = shots[0];
  std::set<uint32_t> colours;
  for (int y = 0; y < noon.height(); y += 7)
    for (int x = 0; x < noon.width(); x += 7) colours.insert(noon.get_rgba8(x, y));
  EXPECT_GT(colours.size(), 20u);
  int differ = 0;
  for (int y = 0; y < noon.height(); y += 5)
    for (int x = 0; x < noon.width(); x += 5) differ += noon.get_rgba8(x, y) != shots[1].get_rgba8(x, y);
  EXPECT_GT(differ, 0);
}

}  // namespace
}  // namespace nadrel::test
