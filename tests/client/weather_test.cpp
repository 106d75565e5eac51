// The weather node on built maps: the rain schedule, its smoothing and cut, the wet ground, thunder
// on a seeded source, which layers each kind of map gets, the rain a cave or an interior must not
// inherit, the processor particles' caps, and every weather shader compiling.
#include "tests/client/world_screen_fixture.h"
#include "tests/engine/render/gl_fixture.h"

#include "client/world/fx/sway.h"
#include "client/world/fx/weather.h"
#include "client/world/map/map_view.h"

#include "engine/render/batcher.h"
#include "engine/render/camera_2d.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Rect2;
using engine::Vec2;
using testing_world::WorldFixture;

float global(const char* name) {
  const engine::ShaderValue* v = engine::ShaderGlobals::instance().get(name);
  return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}

TEST(WeatherSchedule, RainAtFollowsTheCycleHashes) {
  // Cycle 0 (h 0.1807): a shower of 258.41 s from 1241.59 s at 0.7620; cycle 1 (h 0.8953) is dry.
  const struct {
    double s, want;
  } rows[] = {{0, 0}, {1241, 0}, {1245, 0.2167}, {1300, 0.7620}, {1494, 0.3810}, {1500, 0}, {2000, 0}};
  for (const auto& r : rows) EXPECT_NEAR(Weather::rain_at(r.s), r.want, 5e-5) << r.s;
  // Late in the day the clock's seconds are large; the schedule still holds its shape there.
  double peak = 0;
  for (double s = 1.8e9; s < 1.8e9 + 15000; s += 5) peak = std::max(peak, Weather::rain_at(s));
  EXPECT_GE(peak, 0.55);
  EXPECT_LE(peak, 1.0);
  EXPECT_EQ(Weather::rain_at(std::nan("")), 0.0);
}

TEST(WeatherSchedule, TheLightningFlashIsADoubleFlicker) {
  const struct {
    double since, want;
  } rows[] = {{-0.01, 0}, {0, 0.4}, {0.035, 0.25}, {0.07, 0.1}, {0.095, 0.21}, {0.12, 0.32}, {0.23, 0.16}, {0.34, 0},
              {0.5, 0}};
  for (const auto& r : rows) EXPECT_NEAR(Weather::flash_alpha(0.4, r.since), r.want, 1e-6) << r.since;
}

// A map of w × h tiles whose tile layers are named after terrain kinds: the first covers the map,
// each later one its top row.
Json terrain_doc(int w, int h, std::vector<std::string> layers) {
  Json out = testing_world::map_doc(w, h);
  Json list = Json::array();
  for (const std::string& name : layers) {
    Json data = Json::array();
    for (int i = 0; i < w * h; ++i) data.push_back(list.empty() || i < w ? 1 : 0);
    list.push_back({{"name", name}, {"type", "tilelayer"}, {"visible", true}, {"width", w}, {"height", h}, {"data", data}});
  }
  list.push_back({{"name", "props"}, {"type", "objectgroup"}, {"visible", true}, {"objects", Json::array()}});
  out["layers"] = list;
  return out;
}

class WeatherWorld : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    docs["meadow"] = terrain_doc(20, 15, {"Grass"});
    docs["wet"] = terrain_doc(20, 15, {"Grass", "Water"});
    docs["snowfield"] = terrain_doc(20, 15, {"Snow_1"});
    docs["rockfield"] = terrain_doc(20, 15, {"Rock_Gray"});
    engine::ShaderGlobals::instance().set("g_rain", 0.0f);
  }
  void go(const std::string& doc, Json meta = Json::object()) {
    meta["id"] = doc;
    enter(doc, {{"meta", meta}});
    ASSERT_TRUE(world->weather) << doc;
  }
  Weather& w() { return *world->weather; }
  // Steps the node alone at a frame rate for some seconds.
  void run(double seconds, double fps) {
    const int n = int(std::lround(seconds * fps));
    for (int i = 0; i < n; ++i) w().step(1.0 / fps);
  }
};

TEST_F(WeatherWorld, EachKindOfMapGetsItsLayers) {
  const struct {
    const char* doc;
    Json meta;
    bool grass, glint, overlay, particles, clouds, rain;
  } rows[] = {
      {"wet", Json::object(), true, false, false, true, true, true},
      {"rockfield", Json::object(), false, false, false, true, true, true},
      {"snowfield", {{"weather", "snow"}}, false, true, true, true, true, false},
      {"rockfield", {{"weather", "snow"}}, false, false, true, true, true, false},
      {"meadow", {{"weather", "ash"}}, false, false, true, true, true, false},
      {"meadow", {{"weather", "blight"}}, false, false, true, true, true, false},
      {"meadow", {{"weather", "fog"}}, true, false, true, true, true, false},
      {"meadow", {{"weather", "drizzle"}}, true, false, false, true, true, true},
      {"meadow", {{"dark", true}}, false, false, false, false, false, false},
      {"meadow", {{"interior", true}}, false, false, false, false, false, false},
      {"meadow", {{"dark", true}, {"interior", true}}, false, false, false, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.doc) + " " + r.meta.dump());
    go(r.doc, r.meta);
    const auto& l = w().layers();
    EXPECT_EQ(bool(l.grass), r.grass);
    EXPECT_EQ(bool(l.glint), r.glint);
    EXPECT_EQ(bool(l.overlay), r.overlay);
    EXPECT_EQ(bool(l.particles), r.particles);
    EXPECT_EQ(bool(l.clouds), r.clouds) << "the packaged cloud picture";
    EXPECT_EQ(w().can_rain, r.rain);
    EXPECT_EQ(bool(l.rain), r.rain);
    EXPECT_EQ(bool(l.wet_mul) && bool(l.wet_splash) && bool(l.flash), r.rain);
    // Wind: constant in caves and interiors, wandering elsewhere (0.6945 at the clock's start).
    if (r.meta.contains("interior")) {
      EXPECT_DOUBLE_EQ(w().strength, 0.6);
    } else if (r.meta.contains("dark")) {
      EXPECT_DOUBLE_EQ(w().strength, 0.12);
    } else {
      const double t = w().clock();
      EXPECT_NEAR(w().strength, 0.55 + 0.25 * std::sin(0.13 * t) + 0.15 * std::sin(0.37 * t + 1.3), 1e-9);
    }
  }
}

TEST_F(WeatherWorld, ACaveOrAnInteriorAfterARainyTownKeepsNoRainOnItsProps) {
  for (const char* where : {"interior", "dark"}) {
    SCOPED_TRACE(where);
    go("wet");
    w().force_rain = 1.0;
    run(3.0, 60);
    ASSERT_GT(global("g_rain"), 0.5f);
    go("meadow", {{where, true}});
    EXPECT_EQ(global("g_rain"), 0.0f) << "at set-up";
    engine::ShaderGlobals::instance().set("g_rain", 0.7f);  // whatever wrote it since
    frames(2);
    EXPECT_EQ(global("g_rain"), 0.0f) << "every frame";
    // The sway globals still follow the frame; inside a building nothing leans.
    EXPECT_EQ(global("g_lean_h"), std::string(where) == "interior" ? 0.0f : 3600.0f);
    EXPECT_GT(global("g_time"), 0.0f);
  }
}

TEST_F(WeatherWorld, RainFadesInShowsAndIsCutToZeroAtAnyFrameRate) {
  for (double fps : {30.0, 60.0, 144.0}) {
    SCOPED_TRACE(fps);
    go("wet");
    ASSERT_FALSE(w().layers().rain->visible());
    w().force_rain = 0.55;
    run(0.25, fps);
    EXPECT_TRUE(w().layers().rain->visible()) << "a steady 0.55 shows within a quarter second";
    run(20.0, fps);
    EXPECT_NEAR(w().rain, 0.55, 0.01);
    EXPECT_NEAR(w().wet, w().rain, 1e-9) << "the ground is as wet as the rain is heavy";
    // Stop: the level decays by 0.8 of the gap per second and is cut at 0.01.
    w().force_rain = 0.0;
    double t = 0;
    while (w().rain > 0.0 && t < 30.0) {
      w().step(1.0 / fps);
      t += 1.0 / fps;
    }
    EXPECT_EQ(w().rain, 0.0);
    EXPECT_NEAR(t, std::log(0.55 / 0.01) / 0.8, 0.15);
    EXPECT_FALSE(w().layers().rain->visible());
    // The ground then dries linearly: fully dry (and its layers hidden) within 100 s of 0.55.
    const double wet0 = w().wet;
    run(10.0, fps);
    EXPECT_NEAR(w().wet, wet0 - 0.1, 0.002);
    EXPECT_TRUE(w().layers().wet_mul->visible());
    run(50.0, fps);
    EXPECT_LE(w().wet, 0.01);
    EXPECT_FALSE(w().layers().wet_mul->visible());
    EXPECT_FALSE(w().layers().wet_splash->visible());
  }
}

TEST_F(WeatherWorld, TheScheduleUsesTheMapsOffsetAndTheOverrideStaysOnItsMap) {
  go("wet");
  double now = 1300.0;  // cycle 0 at full rain
  w().map_time = [&] { return now; };
  run(10.0, 60);
  EXPECT_NEAR(w().rain, 0.762, 0.01);
  w().force_rain = 0.0;  // this client only
  run(10.0, 60);
  EXPECT_EQ(w().rain, 0.0);
  w().force_rain = 3.0;  // above 1 counts as 1
  run(10.0, 60);
  EXPECT_NEAR(w().rain, 1.0, 0.01);
  w().force_rain = -1.0;  // back to the schedule
  run(10.0, 60);
  EXPECT_NEAR(w().rain, 0.762, 0.01);
  // Through the world's clock: the map's time offset moves the map into a dry cycle.
  go("wet", Json::object());
  EXPECT_EQ(w().force_rain, -1.0) << "a new map forgets the override";
  const double offset = 1300.0 - world->server_now();
  enter("wet", {{"meta", {{"id", "wet"}}}, {"time_offset", offset}});
  run(15.0, 60);
  EXPECT_NEAR(w().rain, Weather::rain_at(world->server_now() + offset), 0.03);
  EXPECT_GT(w().rain, 0.5);
}

TEST_F(WeatherWorld, ThunderOnlyAboveSixTenthsOnItsSchedule) {
  go("wet");
  w().rng.set_seed(7);
  w().force_rain = 0.6;
  run(120.0, 30);
  EXPECT_EQ(w().strikes, 0) << "never at 0.6 or less";
  EXPECT_EQ(w().next_thunder, 0.0);

  w().force_rain = 1.0;
  double passed = -1;
  std::vector<double> at;
  for (int i = 0; i < 30 * 400; ++i) {
    const int before = w().strikes;
    w().step(1.0 / 30);
    if (passed < 0 && w().rain > 0.6) passed = w().running_clock();
    if (w().strikes > before) {
      at.push_back(w().running_clock());
      EXPECT_NEAR(w().flash_peak, 0.22 + 0.3 * (1.0 - w().last_far), 1e-9);
      EXPECT_GT(w().layers().flash->self_modulate().a, 0.0f);
    }
  }
  ASSERT_GE(at.size(), 6u);
  EXPECT_GE(at[0] - passed, 6.0 - 0.05);
  EXPECT_LE(at[0] - passed, 20.0 + 0.05);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_GE(at[i] - at[i - 1], 14.0 - 0.05) << i;
    EXPECT_LE(at[i] - at[i - 1], 44.0 + 0.05) << i;
  }
  // Falling to 0.6 drops the schedule.
  w().force_rain = 0.3;
  run(20.0, 30);
  EXPECT_EQ(w().next_thunder, 0.0);
}

TEST_F(WeatherWorld, TheClockWrapsTheFrameIsCappedAndTheViewBoxIsWholePixels) {
  go("wet");
  const double c0 = w().clock();
  w().step(5.0);
  EXPECT_NEAR(w().clock(), c0 + 0.1, 1e-9) << "a long frame counts 0.1 s";
  w().step(-1.0);
  EXPECT_NEAR(w().clock(), c0 + 0.1, 1e-9);
  for (int i = 0; i < 36000; ++i) w().step(0.1);
  EXPECT_LT(w().clock(), 3600.0);
  EXPECT_NEAR(w().clock(), c0 + 0.1, 1e-3) << "wraps at 3600 s";
  const Rect2 b = w().view_box();
  const Vec2 c = world->cam->view_center();
  EXPECT_EQ(b.position.x, std::floor(b.position.x));
  EXPECT_EQ(b.size.x, std::floor(b.size.x));
  EXPECT_NEAR(b.position.x + b.size.x * 0.5f, c.x, 1.0f);
  EXPECT_NEAR(b.position.y + b.size.y * 0.5f, c.y, 1.0f);
  const float z = world->cam->zoom().x;
  EXPECT_NEAR(b.size.x, world->viewport_size().x / z + 8.0f, 1.5f);
}

TEST_F(WeatherWorld, LeavesDripsAndWispsStayWithinTheirCaps) {
  go("wet");
  const Rect2 view(0, 0, 4000, 3000);  // a wide view spawns fast
  w().strength = 0.95;
  w().gust_here = 1.0;
  for (int i = 0; i < 600; ++i) {
    w()._leaves_step(0.05, view);
    ASSERT_LE(w().leaves().size(), Weather::MAX_LEAVES);
    ASSERT_LE(w().leaf_acc(), 1.0);
  }
  EXPECT_EQ(w().leaves().size(), Weather::MAX_LEAVES);
  for (const auto& l : w().leaves()) {
    EXPECT_GE(l.v.x, 45.0f);
    EXPECT_LE(l.v.x, 95.0f);
    EXPECT_LE(l.life, 8.5f);
  }
  // Wisps: about (0.15 + 1.6 g) s per second, living at most 2 s.
  for (int i = 0; i < 100; ++i) w()._wisps_step(0.05, view);
  EXPECT_LE(w().wisps().size(), 2u * 2u + 1u);
  for (const auto& s : w().wisps()) EXPECT_LE(s.dur, 2.0f);
  // A snowy map grows no leaves.
  go("snowfield", {{"weather", "snow"}});
  w().strength = 0.95;
  for (int i = 0; i < 100; ++i) w()._leaves_step(0.05, view);
  EXPECT_TRUE(w().leaves().empty());
}

TEST_F(WeatherWorld, EaveDripsFollowTheRainAndFinishWhenItEases) {
  go("wet");
  ASSERT_TRUE(world->map);
  // A house of 96 × 80 whose ground line is 72 px below its top.
  DoorProp house;
  house.name = "house";
  house.x = 100;
  house.y = 100;
  house.m.w = 96;
  house.m.h = 80;
  house.ground = 72;
  world->map->door_props = {house};
  const Rect2 view(0, 0, 600, 400);
  w().rain = 1.0;
  for (int i = 0; i < 60 * 60; ++i) {
    w()._drips_step(1.0 / 60, view);
    ASSERT_LE(w().drips().size(), Weather::MAX_DRIPS);
    ASSERT_LE(w().drip_acc(), 1.0);
  }
  ASSERT_FALSE(w().drips().empty());
  for (const auto& d : w().drips()) {
    EXPECT_GE(d.p.x, 100.0f);
    EXPECT_LE(d.p.x, 196.0f);
    EXPECT_GE(d.foot, 170.0f);
    EXPECT_LE(d.foot, 176.0f);
  }
  // At 0.25 none start, but those falling land and splash out.
  w().rain = 0.25;
  const size_t had = w().drips().size();
  w()._drips_step(1.0 / 60, view);
  EXPECT_LE(w().drips().size(), had);
  for (int i = 0; i < 120; ++i) w()._drips_step(1.0 / 60, view);
  EXPECT_TRUE(w().drips().empty());
  // A house far outside the view drips nothing.
  world->map->door_props[0].x = 5000;
  w().rain = 1.0;
  for (int i = 0; i < 120; ++i) w()._drips_step(1.0 / 60, view);
  EXPECT_TRUE(w().drips().empty());
}

class WeatherShaders : public engine::test::GlTest {};

TEST_F(WeatherShaders, EveryShaderCompiles) {
  auto shaders = Weather::all_shaders();
  shaders.emplace_back("sway", Sway::shader());
  ASSERT_EQ(shaders.size(), 10u);
  for (auto& [name, s] : shaders) {
    ASSERT_TRUE(s) << name;
    // Drawing a quad with the shader compiles it on this context.
    auto mat = engine::Material::create(s);
    engine::DrawList list;
    list.add_rect({0, 0, 8, 8}, engine::Color::white());
    engine::Batcher b;
    b.begin();
    b.add(list, {}, engine::Color::white(), mat.get());
    draw_to_target(b);
    EXPECT_TRUE(s->error().empty()) << name << ": " << s->error();
  }
  EXPECT_EQ(Weather::shader("rain", "ignored"), Weather::shader("rain", "ignored too")) << "one per name";
}

}  // namespace
}  // namespace nadrel
