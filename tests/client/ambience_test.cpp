// The ambient soundscape: profiles, sources, beds and their mixing, one-shot schedules,
// footsteps, rain and thunder, on a hand-stepped clock, a seeded random source and a pool run
// by hand.
#include "client/world/entities/mob_ent.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/ambience.h"
#include "engine/audio/audio_player.h"
#include "sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::test {
namespace {

using engine::Json;
using engine::Vec2;

// A map document of w × h tiles: a "Grass" base, and each extra layer given by its name and the
// cells (x, y) it covers.
Json doc(int w, int h, const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>>& layers,
         Json objects = Json::array()) {
  Json ls = Json::array();
  auto grass = MapView::FILL.find("Grass");
  ls.push_back({{"name", "Grass"}, {"type", "tilelayer"},
                {"data", std::vector<int>(std::size_t(w * h), grass == MapView::FILL.end() ? 1 : int(grass->second))}});
  for (const auto& [name, cells] : layers) {
    std::vector<int> data(std::size_t(w * h), 0);
    // A terrain layer's solid fill, so the tile reads as that ground and not as its edge.
    auto fill = MapView::FILL.find(name);
    const int v = fill == MapView::FILL.end() ? 5 : int(fill->second);
    for (auto [x, y] : cells) data[std::size_t(y * w + x)] = v;
    ls.push_back({{"name", name}, {"type", "tilelayer"}, {"data", data}});
  }
  ls.push_back({{"name", "props"}, {"type", "objectgroup"}, {"objects", std::move(objects)}});
  return {{"width", w}, {"height", h}, {"tilewidth", 32}, {"tileheight", 32}, {"layers", ls},
          {"tilesets", Json::array({{{"firstgid", 1}, {"columns", 8}}})}};
}

class AmbienceTest : public SoundFixture {
 protected:
  AmbienceTest() {
    Ambience::set_lite(false);
    MobEnt::tables = Json{{"AMBIENCE",
                           {{"glade", {{"brook", "Brook"}, {"fountain", true}, {"fire", true}, {"drone", true},
                                       {"steps", true}, {"birds", true}, {"frogs", 1}, {"surf", true}}},
                            {"lake", {{"surf", true}, {"lava", true}, {"gulls", true}}},
                            {"crypt", {{"birds", "night"}, {"drips", true}, {"steps", true}}},
                            {"off", {{"brook", false}, {"drone", 0}, {"birds", ""}}}}}};
    amb = tree->root()->make_child<Ambience>();
    amb->hero_source = [this] { return hero; };
    map = tree->root()->make_child<MapView>();
    step();
  }
  ~AmbienceTest() override {
    MobEnt::tables = Json::object();
    Ambience::set_lite(std::nullopt);
  }
  void load(const Json& d, Json lights = Json::array(), bool interior = false) {
    map->doc = *MapDocument::parse(d);
    map->meta.lights = std::move(lights);
    map->meta.interior = interior;
  }
  // Frames of the ambience (the world's tick), each after the tree's own frame.
  void ticks(int n, double dt = 1.0 / 60, double night = 0) {
    for (int i = 0; i < n; ++i) {
      step(dt);
      amb->tick(dt, false, night);
    }
  }
  double bus_db(const std::string& name) { return mixer.bus_volume_db(mixer.bus_index(name)); }
  std::vector<std::string> shots_since(std::size_t from) const {
    return {amb->shots().begin() + std::ptrdiff_t(std::min(from, amb->shots().size())), amb->shots().end()};
  }

  Ambience::Hero hero{{200, 200}, false, false};
  Ambience* amb = nullptr;
  MapView* map = nullptr;
};

TEST_F(AmbienceTest, ProfilesAreFoundByTheAreaIdBeforeItsSuffixes) {
  for (const char* id : {"glade", "glade#2", "glade~b", "glade~b#4", "glade#4~b"})
    EXPECT_TRUE(Ambience::profile_for(id).is_object()) << id;
  EXPECT_TRUE(Ambience::profile_for("nowhere").is_null());
  EXPECT_TRUE(Ambience::profile_for("").is_null());
}

TEST_F(AmbienceTest, StartFindsTheSourcesAndStartsTheBedsThatApply) {
  std::vector<std::pair<int, int>> brook{{1, 1}, {2, 1}}, sea{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {0, 5}, {2, 5}},
      green{{4, 0}, {5, 0}, {4, 1}};
  load(doc(8, 6, {{"Brook", brook}, {"Water", sea}, {"Water_Green", green}},
           Json::array({{{"name", "fountain"}, {"x", 100}, {"y", 60}}})),
       Json::array({Json::array({300, 40, 150, "#fff", "beacon"}), Json::array({20, 30, 150, "#fff", "bonfire"}),
                    Json::array({10, 10, 150}), Json::array({"x"})}));
  amb->start(nullptr, "glade#1", map);
  EXPECT_TRUE(amb->running());
  EXPECT_EQ(amb->sources("brook"), (std::vector<Vec2>{{48, 48}, {80, 48}}));
  EXPECT_EQ(amb->sources("sea"), (std::vector<Vec2>{{16, 144}, {80, 144}}));  // every second cell
  EXPECT_EQ(amb->sources("frogs"), (std::vector<Vec2>{{144, 16}}));
  EXPECT_EQ(amb->sources("fountains"), (std::vector<Vec2>{{131, 100}}));
  EXPECT_EQ(amb->sources("beacons"), (std::vector<Vec2>{{300, 40}}));
  EXPECT_EQ(amb->sources("fires"), (std::vector<Vec2>{{20, 30}}));
  std::vector<std::string> beds;
  for (const auto& [name, bed] : amb->beds()) beds.push_back(name);
  EXPECT_EQ(beds, (std::vector<std::string>{"brook", "drone", "fire", "fountain", "surf"}));
  EXPECT_EQ(amb->beds().at("surf").players.size(), 3u);
  EXPECT_GE(mixer.bus_index("Amb_brook"), 0);
  EXPECT_EQ(mixer.bus_send(mixer.bus_index("Amb_brook")), mixer.bus_index("Ambient"));
  EXPECT_EQ(bus_db("Amb_brook"), engine::Mixer::MIN_DB);

  // The renders come back as loops: noise beds cut to 8 s, the drone to exactly 10 s.
  finish_renders();
  for (const auto& [name, bed] : amb->beds()) {
    for (const auto& [layer, p] : bed.players) {
      ASSERT_TRUE(p->has_stream()) << name;
      EXPECT_TRUE(p->playing()) << name;
      const auto* s = dynamic_cast<const engine::PcmStream*>(p->stream().get());
      ASSERT_TRUE(s);
      EXPECT_TRUE(s->loop());
      EXPECT_EQ(s->frames(), name == "drone" ? 220500u : 176400u) << name;
    }
  }

  // A bonfire indoors makes no fire bed; surf without water makes no surf bed; stop frees them.
  load(doc(8, 6, {}), Json::array({Json::array({20, 30, 150, "#fff", "bonfire"})}), true);
  amb->start(nullptr, "glade", map);
  EXPECT_TRUE(amb->sources("fires").empty());
  EXPECT_EQ(amb->beds().count("surf"), 0u);
  EXPECT_EQ(amb->beds().count("fire"), 0u);
  amb->stop();
  EXPECT_TRUE(amb->beds().empty());
  EXPECT_FALSE(amb->running());
}

TEST_F(AmbienceTest, ClosenessAndPanFollowTheNearestSource) {
  const std::vector<Vec2> one{{1000, 0}};
  struct Case {
    float x;
    double c, pan;
  };
  const Case cases[] = {{930, 1.0, 0.21875}, {705, 0.5, 0.921875}, {480, 0.0, 1}, {1000, 1, 0}};
  for (const Case& c : cases) {
    const auto [cl, pan] = Ambience::_closeness(one, {c.x, 0}, 70, 520);
    EXPECT_NEAR(cl, c.c, 1e-9) << c.x;
    EXPECT_NEAR(pan, std::min(0.7, c.pan), 1e-9) << c.x;
  }
  EXPECT_NEAR(std::pow(0.5, 1.5), 0.354, 0.001);
  // 400 px to the right: the brook pans to its limit 0.7, the fountain to 0.6.
  EXPECT_DOUBLE_EQ(Ambience::_closeness(one, {600, 0}, 70, 520).second, 0.7);
  EXPECT_DOUBLE_EQ(Ambience::_closeness(one, {600, 0}, 60, 330, 260, 0.6).second, 0.6);
  // On a tie the earlier source wins; no sources count as a million pixels away.
  EXPECT_DOUBLE_EQ(Ambience::_closeness({{-100, 0}, {100, 0}}, {0, 0}, 10, 500).second, -100.0 / 320);
  EXPECT_EQ(Ambience::_closeness({}, {0, 0}, 70, 520).first, 0.0);
}

TEST_F(AmbienceTest, BedsFadeInByTheirRatesAndPauseDropsTheWholeAmbience) {
  load(doc(8, 6, {{"Brook", {{6, 6 - 1}}}}));
  hero.at = {208, 176};  // on the brook cell
  amb->start(nullptr, "glade", map);
  finish_renders();
  ticks(1);
  const auto& brook = amb->beds().at("brook");
  EXPECT_NEAR(brook.gain, 0.08, 1e-9);  // 8 % of the jump in one frame
  EXPECT_NEAR(amb->beds().at("drone").gain, 0.01 * 0.09, 1e-9);  // no beacons: 0.035 + 0.11 × 0.5
  ticks(60);
  EXPECT_GT(brook.gain, 0.99);
  EXPECT_NEAR(bus_db("Amb_brook"), 20 * std::log10(brook.gain * 2), 0.01);
  EXPECT_NEAR(bus_db("Ambient"), 20 * std::log10(0.6), 0.01);
  amb->tick(0, true, 0);
  EXPECT_NEAR(bus_db("Ambient"), 20 * std::log10(0.6 * 0.35), 0.01);
}

TEST_F(AmbienceTest, SeamlessLoopsCrossFadeFromWhatFollowedTheCut) {
  SampleBuffers b;
  for (auto& ch : b) {
    ch.resize(187425);
    for (std::size_t i = 0; i < ch.size(); ++i) ch[i] = float(i % 1000) / 1000.0f;
  }
  Ambience::_seamless(b, 8.0);
  ASSERT_EQ(b[0].size(), 176400u);
  EXPECT_FLOAT_EQ(b[0][0], float(176400 % 1000) / 1000.0f);  // wholly the material after the cut
  const double half = double(5512) / 11025;
  EXPECT_NEAR(b[1][5512], (5512 % 1000) / 1000.0 * half + ((176400 + 5512) % 1000) / 1000.0 * (1 - half), 1e-5);
  EXPECT_FLOAT_EQ(b[0][11025], float(11025 % 1000) / 1000.0f);
}

TEST_F(AmbienceTest, MutedAtStartTheMapStaysQuietEvenIfTheVolumeRises) {
  settings->set_value("mute_ambient", true);
  load(doc(8, 6, {{"Brook", {{1, 1}}}}));
  amb->start(nullptr, "glade", map);
  EXPECT_FALSE(amb->running());
  EXPECT_TRUE(amb->beds().empty());
  settings->set_value("mute_ambient", false);
  ticks(30);
  EXPECT_TRUE(amb->beds().empty());
  EXPECT_TRUE(amb->shots().empty());
  // Keys that are present but off count as off.
  amb->start(nullptr, "off", map);
  EXPECT_TRUE(amb->beds().empty());
}

TEST_F(AmbienceTest, FootstepsFollowTheTerrainAndTheWalkedDistance) {
  // Columns: grass, rock ("Mudstone_Brown"), water, sand, snow, ice, edge, none-covered grass.
  auto column = [](int x) { return std::vector<std::pair<int, int>>{{x, 0}, {x, 1}, {x, 2}, {x, 3}}; };
  load(doc(8, 6, {{"Mudstone_Brown", column(1)}, {"Water", column(2)}, {"Sand", column(3)}, {"Snow_1", column(4)},
                  {"Ice", column(5)}}));
  amb->start(nullptr, "crypt", map);
  struct Case {
    float x;
    const char* kind;
  };
  const Case cases[] = {{16, "rustle"}, {48, nullptr}, {80, nullptr}, {112, "sand"}, {144, "snow"}, {176, "ice"}};
  for (const Case& c : cases) {
    hero = {{c.x, 16}, false, false};
    ticks(1);
    const std::size_t before = amb->shots().size();
    hero.moving = true;
    for (int i = 0; i < 10; ++i) {
      ticks(1);
      hero.at.y += 0.1f;  // 0.1 px a frame and 4 px in total: tiny moves add up as well
    }
    for (int i = 0; i < 10; ++i) {
      hero.at.y += 4.0f;
      ticks(1);
    }
    std::vector<std::string> steps;
    for (const auto& s : shots_since(before))
      if (s.find("Ambient") != std::string::npos && s.find("cricket") == std::string::npos && s.find("drip") == std::string::npos)
        steps.push_back(s.substr(0, s.find(' ')));
    if (c.kind) {
      EXPECT_EQ(steps, std::vector<std::string>{c.kind}) << c.x;
    } else {
      EXPECT_TRUE(steps.empty()) << c.x;
    }
    hero.moving = false;
    ticks(1);
    EXPECT_EQ(amb->walked(), 0.0);
  }
  // Sprinting steps every 30 px; a jump of 40 px or more neither counts nor resets.
  hero = {{16, 16}, true, true};
  ticks(1);
  hero.at.y += 29;
  ticks(1);
  EXPECT_DOUBLE_EQ(amb->walked(), 29);
  hero.at.y += 45;
  ticks(1);
  EXPECT_DOUBLE_EQ(amb->walked(), 29);
  const std::size_t before = amb->shots().size();
  hero.at.y += 2;
  ticks(1);
  EXPECT_EQ(amb->walked(), 0.0);
  ASSERT_GT(amb->shots().size(), before);
}

TEST_F(AmbienceTest, OneShotSchedulesAndVariants) {
  // Bubbles at brook closeness 0.5 come every 120 to 300 ms.
  load(doc(40, 6, {{"Brook", {{0, 0}}}}));
  hero.at = {16 + 295, 16};
  amb->start(nullptr, "glade", map);
  finish_renders();
  ticks(15);  // the scan has measured the closeness
  const double due = amb->due("bubbles");
  const double now_ms = tree->time_s() * 1000;
  EXPECT_GE(due - now_ms, -20);
  EXPECT_LE(due - now_ms, 300);

  // With birds "night", at night level 1 a due check plays a cricket 85 % of the time.
  load(doc(8, 6, {}));
  int crickets = 0, checks = 0;
  amb->start(nullptr, "crypt", map);
  for (int i = 0; i < 400; ++i) {
    const std::size_t before = amb->shots().size();
    const double d = amb->due("birds");
    clock.advance_s(std::max(0.0, (d - tree->time_s() * 1000) / 1000) + 0.001);
    tree->step();
    amb->tick(0.0, false, 1.0);
    ++checks;
    for (const auto& s : shots_since(before)) crickets += s.rfind("cricket", 0) == 0;
    finish_renders();
  }
  EXPECT_NEAR(double(crickets) / checks, 0.85, 0.06);
  EXPECT_EQ(amb->variants("cricket"), Ambience::VARIANTS);  // then no more renders
  EXPECT_EQ(engine::WorkerPool::shared().queued(), 0u);

  // Full rain silences the birds: the check waits.
  amb->set_rain(true, 1.0);
  const double held = amb->due("birds");
  clock.advance_s(std::max(0.0, (held - tree->time_s() * 1000) / 1000) + 0.01);
  const std::size_t before = amb->shots().size();
  for (int i = 0; i < 30; ++i) ticks(1, 1.0 / 60, 1.0);
  for (const auto& s : shots_since(before)) EXPECT_NE(s.rfind("cricket", 0), 0u);
  EXPECT_EQ(amb->due("birds"), held);
}

TEST_F(AmbienceTest, RainFollowsTheWeatherAndThunderWaitsForItsDelay) {
  load(doc(8, 6, {}));
  amb->start(nullptr, "nowhere", map);  // no profile: rain and thunder still sound
  amb->set_rain(false, 1.0);
  ticks(2);
  EXPECT_EQ(amb->beds().count("rain"), 0u);  // it cannot rain here
  amb->set_rain(true, 1.0);
  ticks(1);
  ASSERT_EQ(amb->beds().count("rain"), 1u);
  EXPECT_NEAR(amb->beds().at("rain").gain, 0.08 * 0.45, 1e-9);
  amb->set_rain(true, 0.0);
  ticks(200);
  EXPECT_EQ(amb->beds().count("rain"), 1u);  // it stays, fading to silence
  EXPECT_LT(amb->beds().at("rain").gain, 0.001);

  amb->thunder(2.0, 0.6);
  EXPECT_EQ(amb->shots().back(), "thunder:1 Ambient");
  finish_renders();
  auto busy = [&] {
    int n = 0;
    for (const auto& c : amb->children())
      if (auto* p = dynamic_cast<const engine::AudioPlayer*>(c.get()); p && p->name() == "AmbShot") n += p->playing();
    return n;
  };
  EXPECT_EQ(busy(), 0);
  ticks(int(1.9 * 60));
  EXPECT_EQ(busy(), 0);
  ticks(10);
  EXPECT_EQ(busy(), 1);
}

TEST_F(AmbienceTest, LiteModeHasNoBedBusesAndPlaysOneShotsOnAmbient) {
  Ambience::set_lite(true);
  load(doc(8, 6, {}), Json::array({Json::array({100, 100, 150, "#fff", "bonfire"})}));
  MobEnt::tables["AMBIENCE"]["camp"] = {{"fire", true}};
  hero.at = {100, 100};
  const int buses = mixer.bus_count();
  amb->start(nullptr, "camp", map);
  EXPECT_EQ(mixer.bus_count(), buses);
  EXPECT_EQ(amb->beds().at("fire").bus, -1);
  finish_renders();
  const auto* s = dynamic_cast<const engine::PcmStream*>(amb->beds().at("fire").players[0].second->stream().get());
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->loop());  // lite players restart instead
  ticks(20);
  bool pop = false;
  for (const auto& shot : amb->shots()) pop = pop || shot == "pop Ambient";
  EXPECT_TRUE(pop);
  EXPECT_NEAR(amb->beds().at("fire").players[0].second->volume_db(),
              20 * std::log10(amb->beds().at("fire").gain * 2), 0.01);
}

}  // namespace
}  // namespace nadrel::test
