// Characters drawn through the real client path from the development server's part pictures:
// a row of heroes with gear glow of every tier and level, a burning weapon and each aura, with
// the effects layer present so that glowing weapons shed flames. The picture is kept in the
// build folder for a person to look at.
#include "client/net/api.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/vfx.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/user_dir.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace nadrel::test {
namespace {

using engine::Json;
using namespace std::chrono_literals;

// A patch of ground for the figures to stand on.
class Ground : public engine::CanvasItem {
 public:
  Ground() : engine::CanvasItem("ground") {}

 protected:
  void _draw(engine::DrawList& list) override {
    list.add_rect({-40, -140, 560, 180}, engine::Color::from_rgba8(62, 92, 48));
    list.add_rect({-40, -140, 560, 70}, engine::Color::from_rgba8(112, 104, 92));
  }
};

class CharEntRenderTest : public engine::test::GlTest {
 protected:
  void SetUp() override { engine::set_user_data_dir(home.path()); }
  void TearDown() override { engine::set_user_data_dir({}); }

  bool run_for(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      tree.step();
      if (done && done()) return true;
      std::this_thread::sleep_for(4ms);
    }
    return done ? done() : true;
  }

  testing_support::DevServer server;
  testing_support::TempDir home;
  engine::SceneTree tree;  // the system clock: real transfers
};

Json hero(const char* body, const char* hair, const char* torso, const char* weapon) {
  return Json{{"body", body}, {"head", body},       {"eyes", "brown"},         {"hair", hair},
              {"torso", torso}, {"legs", "pants_brown"}, {"feet", "boots_brown"}, {"weapon", weapon}};
}

TEST_F(CharEntRenderTest, GlowsFlamesAndAurasOnTheServersFigures) {
  ASSERT_TRUE(server.start());
  auto* api = tree.root()->make_child<Api>();
  api->base = server.origin();
  auto* canvas = tree.root()->make_child<engine::OffscreenCanvas>(520, 200, engine::TextureFilter::nearest, "world");
  canvas->set_clear_color(engine::Color::black());
  auto* world = canvas->make_child<engine::CanvasItem>("actors");
  world->make_child<Ground>();
  auto* vfx = world->make_child<Vfx>();
  vfx->setup(nullptr, nullptr);
  auto* cam = canvas->make_child<engine::Camera2D>("cam");
  cam->set_position({240, -50});
  cam->set_zoom({1, 1});

  struct Figure {
    Json look;
    Json gw;
    const char* aura;
  };
  const std::vector<Figure> figures = {
      {hero("male", "short_brown", "plate_iron", "sword"), Json{{"w", {10, "mythic"}}}, ""},
      {hero("female", "long_black", "robe_blue", "staff"), Json{{"w", {9, "epic"}}, {"a", {8, "uncommon"}}}, ""},
      {hero("female", "bun_blonde", "robe_white", "wand"), Json{{"w", {8, "common"}}, {"h", {10, "legendary"}}}, ""},
      {hero("male", "mohawk_red", "leather_black", "axe"), Json{{"a", {10, "epic"}}}, ""},
      {hero("female", "braid_brown", "leather_green", "bow"), Json{{"w", {12, "uncommon"}}}, ""},
      {hero("male", "bald", "robe_white", "staff"), Json::object(), "holy"},
      {hero("female", "bob", "robe_blue", "wand"), Json::object(), "inferno"},
      {hero("male", "short_brown", "leather_green", "sword"), Json{{"w", {10, "legendary"}}}, "frost"},
      {hero("female", "long_black", "leather_black", "staff"), Json::object(), "void"},
      {hero("male", "braid_brown", "plate_iron", "axe"), Json::object(), "verdant"},
      {hero("female", "mohawk_red", "robe_white", "wand"), Json::object(), "nadrel"},
  };
  std::vector<CharEnt*> ents;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    auto* e = world->make_child<CharEnt>();
    e->kind = "p";
    e->set_position({float(i) * 44.0f + 20.0f, 0.0f});
    Json l = figures[i].look;
    if (figures[i].look["weapon"] == "staff") l["hat"] = "hood";
    e->set_look(l);
    e->set_name_text(std::string(figures[i].aura).empty() ? "Glow " + std::to_string(i) : figures[i].aura);
    e->set_glow(figures[i].gw);
    e->set_aura(figures[i].aura);
    e->facing = i % 3 == 1 ? "east" : "south";
    ents.push_back(e);
  }
  const auto all_drawn = [&] {
    for (CharEnt* e : ents) {
      if (!e->body()->region().texture) return false;
      // Every glow the gear asks for is built (they come one after another).
      if (e->glow_count() < CharEnt::wanted_glows(e->glow(), e->look).size()) return false;
    }
    return true;
  };
  ASSERT_TRUE(run_for(60s, all_drawn)) << "the figures did not load";
  run_for(900ms);  // flames and motes get going

  EXPECT_EQ(ents[0]->glow_count(), 1u);
  EXPECT_TRUE(ents[0]->glow_sprite(0)->visible());
  EXPECT_GT(ents[0]->flame_count(), 5u);
  EXPECT_EQ(ents[1]->glow_count(), 2u);
  EXPECT_EQ(ents[3]->flame_count(), 0u);  // a glowing torso sheds no flames
  EXPECT_FALSE(ents[7]->glow_sprite(0)->visible());  // the aura hides the gear glow...
  EXPECT_GT(ents[7]->flame_count(), 0u);             // ...not the flames
  for (std::size_t i = 5; i < ents.size(); ++i) {
    ASSERT_TRUE(ents[i]->aura_sprite()) << i;
    EXPECT_TRUE(ents[i]->aura_sprite()->visible()) << i;
    EXPECT_FALSE(ents[i]->aura_particles()->particles().empty()) << i;
  }

  engine::CanvasRenderer cr;
  cr.draw(tree.root(), *renderer_, {64, 64});
  engine::Image img = renderer_->capture(*canvas->target());
  img.unpremultiply_alpha();
  const auto out = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "world";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(img.save_png((out / "characters_glow.png").string()));
  ASSERT_TRUE(CharEnt::GLOW_SHADER && CharEnt::AURA_SHADER);

  // The mythic glow around the first hero's sword: orange-red light beside the figure where the
  // plain ground would be.
  int hot = 0;
  for (int y = 40; y < 200; ++y) {
    for (int x = 0; x < 60; ++x) {
      const engine::Color c = img.get_pixel(x, y);
      if (c.r > 0.6f && c.g < 0.55f && c.b < 0.45f) ++hot;
    }
  }
  EXPECT_GT(hot, 10);
}

}  // namespace
}  // namespace nadrel::test
