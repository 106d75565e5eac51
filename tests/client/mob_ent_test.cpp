// Monster entities on the world screen: the tables they read, labels and colours, humanoid looks,
// rig bodies from served pictures, bosses with their ring and warning, deaths, culling, the
// notice mark and the bar, and the light mode's half-rate updates.
#include "tests/client/world_map_fixture.h"
#include "tests/client/world_screen_fixture.h"

#include "client/world/entities/char_ent.h"
#include "client/world/fx/boss_fx.h"
#include "client/world/fx/dust.h"
#include "client/world/map/shadows.h"
#include "tests/support/temp_dir.h"

#include "engine/core/worker_pool.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

// A picture w × h with an opaque body in the rectangle.
engine::Image picture(int w, int h, engine::Rect2i body) {
  engine::Image img(w, h);
  // The rectangle's height is what the rigs measure as body: {16, 8, 32, 48} fills rows 8 to 55,
  // so 48 px. The fringe pixel lands in row 7, and a measurement that counted it would come out at
  // 49.
  for (int y = body.y; y < body.y + body.h; ++y)
    for (int x = body.x; x < body.x + body.w; ++x) img.set_pixel(x, y, engine::Color(0.6f, 0.4f, 0.2f));
  // A faint fringe that does not count as body.
  if (body.y > 0) img.set_pixel(body.x, body.y - 1, engine::Color(1, 1, 1, 16.0f / 255));
  return img;
}

// Looked up by sprite ("123_4"), by the part before the underscore ("123") or by look name
// ("bandit"). "123_4" stands in three tables with different scales on purpose, so that a test can
// tell which table wins.
Json tables() {
  return Json{
      {"NPC_LOOKS", {{"merchant", {{"body", "merchant"}}}}},
      {"MOB_RIGS",
       {{"default", {{"body", "biped"}, {"scale", 0.5}}},
        {"001", {{"body", "quad"}, {"scale", 0.8}}},
        {"123", {{"body", "blob"}, {"scale", 0.6}}},
        {"007", {{"body", "fly"}}}}},
      {"MOB_RIGS_SPRITE", {{"123_4", {{"body", "ghost"}, {"scale", 0.7}}}}},
      {"MOB_SCALE", {{"123_4", 1.5}, {"555_1", 2.0}}},
      {"MOB_LOOKS",
       {{"bandit",
         {{"body", "male"},
          {"hat", "hood"},
          {"vary", {{"hair", Json::array({"a", "b", "c", "d", "e"})}, {"torso", Json::array({"x", "y", "z"})}}}}},
        {"warlord", {{"body", "male"}, {"size", 1.5}, {"aura", "frost"}, {"boss_col", "#5aa0ff"}}}}}};
}

// Drives monsters the way the server does: a test sends a snapshot or an event to the world, lets
// frames run, then reads the entity. Monster pictures come from the `pictures` map through a
// wrapped HTTP responder, so fetching, decoding and rig building run for real.
class MobEntTest : public WorldFixture {
 protected:
  // The base set-up has to come first because it makes the responder that is wrapped here, and
  // entering the town comes last so that the tables and pictures are in place before an entity can
  // ask for them.
  void SetUp() override {
    WorldFixture::SetUp();
    MobEnt::tables = tables();
    // A constant in place of chance makes whatever the rigs draw from it the same on each run.
    MobEnt::rig_random = [] { return 0.5; };
    // A rectangle from -1e9 to 1e9 both ways holds any position used here, so nothing counts as
    // out of view because of a rectangle left by an earlier test.
    MobEnt::view = {-1e9f, -1e9f, 2e9f, 2e9f};
    // The keys are the escaped request paths, "%20" included, exactly as MobEnt::picture_url
    // builds them. A key with a plain space would not match.
    pictures["/images/monsters/Transparent/1x%20Size/001_1.png"] =
        test::png_bytes(picture(64, 64, {16, 8, 32, 48}), dir.path());
    pictures["/images/monsters/Transparent/1x%20Size/007_1.png"] =
        test::png_bytes(picture(64, 40, {8, 4, 48, 30}), dir.path());
    pictures["/images/monsters/Transparent/3x%20Size/090_1.png"] =
        test::png_bytes(picture(80, 320, {10, 12, 60, 300}), dir.path());
    // A copy of the base responder, taken before the member is replaced. Calling the member from
    // inside the new lambda would recurse without end.
    auto inner = responder;
    responder = [this, inner](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string path = r.url.substr(r.url.find("/", r.url.find("//") + 2));
      // The map is searched at request time, so entries added after SetUp are served too. A path
      // that is not in it goes on to the base responder, which is how the sprite "404_1" gets no
      // picture.
      if (auto it = pictures.find(path); it != pictures.end()) {
        return testing_support::http_reply(200, {"Content-Type: image/png"}, it->second);
      }
      return inner(r);
    };
    enter("town");  // the hero p1 stands at (100, 120)
  }
  void TearDown() override {
    // These are statics that outlive the fixture, so values left behind would reach the next test
    // in the same process.
    MobEnt::rig_random = {};
    MobRig::lite_override.reset();
    MobEnt::view = {-1e9f, -1e9f, 2e9f, 2e9f};
    WorldFixture::TearDown();
  }
  double now_s() const { return double(clock.monotonic_ms()) / 1000.0; }
  static Json row(const std::string& id, double x, double y, const Json& more = Json::object()) {
    Json r{{"id", id}, {"x", x}, {"y", y}, {"n", "Wolf"}, {"lv", 3}};
    // Fields in `more` replace the defaults of the same name, so {"n", "Gorzak"} renames the wolf,
    // and the others are added.
    for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
    return r;
  }
  // Sends a snapshot with this one row and returns the entity that came of it, or null if there is
  // none or it is not a monster. The pointer is only borrowed: the next spawn with another id
  // removes this monster, so it must not be used after that.
  MobEnt* spawn(const Json& r) {
    world->_on_snap({{"t", now_s()}, {"m", Json::array({r})}});
    settle();
    auto it = world->ents.find(engine::jstr(r, "id"));
    return it == world->ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get());
  }
  // Several monsters in one snapshot (a snapshot without a monster's row removes it).
  std::vector<MobEnt*> spawn_all(const std::vector<Json>& rows) {
    world->_on_snap({{"t", now_s()}, {"m", Json(rows)}});
    settle();
    std::vector<MobEnt*> out;
    // The result keeps the order and length of `rows`, with null for a missing monster, so callers
    // can index it by row.
    for (const auto& r : rows) {
      auto it = world->ents.find(engine::jstr(r, "id"));
      out.push_back(it == world->ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get()));
    }
    return out;
  }
  // Lets fetches, decodes and frames run.
  void settle(int n = 8) {
    // One round is not enough: a frame can hand new work to the pool, and its result is picked up
    // in a later frame. Waiting for the pool before each frame keeps the outcome independent of
    // thread speed. A frame is 0.016 s, so the default of 8 moves time on by about 0.13 s.
    for (int i = 0; i < n; ++i) {
      engine::WorkerPool::shared().wait_idle();
      frames(1);
    }
  }
  // The scene tree's time in seconds, needed to work out the same flicker phase as the ward ring.
  double tree_now() { return world->get_tree()->time_s(); }

  testing_support::TempDir dir;
  std::map<std::string, std::string> pictures;
};

// Body and scale are resolved separately. "123_4" takes its body from the sprite table, but its
// scale is 1.5 from MOB_SCALE, not that entry's 0.7. "123_1" falls back to family "123", and
// "555_1" to the default body with its own scale 2.0. "12" has no underscore and still gets the
// default.
TEST(MobEntTables, RigSpecPrecedenceAndScale) {
  MobEnt::tables = tables();
  struct Case {
    const char* sprite;
    const char* body;
    double scale;
  };
  for (const Case c : {Case{"123_4", "ghost", 1.5}, Case{"123_1", "blob", 0.6}, Case{"001_9", "quad", 0.8},
                       Case{"999_1", "biped", 0.5}, Case{"555_1", "biped", 2.0}, Case{"12", "biped", 0.5}}) {
    const Json s = MobEnt::rig_spec(c.sprite);
    EXPECT_EQ(engine::jstr(s, "body"), c.body) << c.sprite;
    EXPECT_DOUBLE_EQ(engine::jnum(s, "scale"), c.scale) << c.sprite;
  }
  // A fresh copy each time.
  Json s = MobEnt::rig_spec("123_4");
  s["body"] = "worm";
  EXPECT_EQ(engine::jstr(MobEnt::rig_spec("123_4"), "body"), "ghost");
  // With no default entry an unknown family gets an empty spec.
  MobEnt::tables = Json{{"MOB_RIGS", {{"001", {{"body", "quad"}}}}}};
  EXPECT_EQ(MobEnt::rig_spec("777_1"), Json::object());
  // The table is static and this test has no fixture to reset it, so it is left empty by hand.
  MobEnt::tables = Json::object();
}

// The cases sit on both sides of each threshold. Against level 10, +4 is red, +3 and +2 are
// orange, +1 down to -3 is plain, and -4 is grey.
TEST(MobEntTables, LevelColoursAgainstThePlayersLevel) {
  MobEnt::my_level = 10;
  struct Case {
    int lv;
    const char* col;
  };
  for (const Case c : {Case{14, "#ee6a5c"}, Case{12, "#f0a14a"}, Case{11, "#e6dfcf"}, Case{6, "#8b8fa0"},
                       Case{7, "#e6dfcf"}, Case{13, "#f0a14a"}})
    EXPECT_EQ(MobEnt::level_color(c.lv), c.col) << c.lv;
  MobEnt::my_level = 1;
}

TEST(MobEntTables, VariedPartsAreStablePerIdAndKeysAreTakenOut) {
  EXPECT_EQ(MobEnt::vary_hash(""), 2166136261u);  // FNV-1a's offset basis
  // One round of the hash: the offset basis xor 0x61, times the FNV prime 16777619, modulo 2^32.
  EXPECT_EQ(MobEnt::vary_hash("a"), 0xe40c292cu);
  const Json entry = tables()["MOB_LOOKS"]["bandit"];
  const Json a = MobEnt::humanoid_look(entry, "m17");
  EXPECT_EQ(a, MobEnt::humanoid_look(entry, "m17"));
  EXPECT_FALSE(a.contains("vary"));
  EXPECT_EQ(a["hat"], "hood");
  const std::uint32_t h = MobEnt::vary_hash("m17");
  // Hair is picked with the hash itself and torso with the hash divided by 7, so the two do not
  // move in step. A hash of 38 would give hair 38 % 5 = 3, "d", and torso (38 / 7) % 3 = 5 % 3 =
  // 2, "z".
  EXPECT_EQ(a["hair"], entry["vary"]["hair"][h % 5]);
  EXPECT_EQ(a["torso"], entry["vary"]["torso"][(h / 7) % 3]);
  bool differs = false;
  // Two ids may well share a look, so it is enough that one of the twenty differs from m17's. The
  // loop stops at the first that does.
  for (int i = 0; i < 20 && !differs; ++i) differs = MobEnt::humanoid_look(entry, "m" + std::to_string(i)) != a;
  EXPECT_TRUE(differs);
  // Size, aura and boss colour are settings of the monster, not parts of the drawn character, so
  // only the body is left in the look.
  const Json w = MobEnt::humanoid_look(tables()["MOB_LOOKS"]["warlord"], "b1");
  EXPECT_EQ(w, (Json{{"body", "male"}}));
}

TEST(MobEntTables, PictureUrlsKeepTheSpriteInOneSegment) {
  EXPECT_EQ(MobEnt::picture_url("001_1", false), "/images/monsters/Transparent/1x%20Size/001_1.png");
  EXPECT_EQ(MobEnt::picture_url("090_1", true), "/images/monsters/Transparent/3x%20Size/090_1.png");
  // Escaping the slashes keeps the whole sprite name one path segment, so the dots cannot climb to
  // another folder. In the next case a bare "?" or "#" would end the path early.
  EXPECT_EQ(MobEnt::picture_url("../../api/me", false),
            "/images/monsters/Transparent/1x%20Size/..%2F..%2Fapi%2Fme.png");
  EXPECT_EQ(MobEnt::picture_url("a b?c#d", false), "/images/monsters/Transparent/1x%20Size/a%20b%3Fc%23d.png");
}

// The player is level 1, so a level 3 wolf is two above and gets the orange of that step. A
// champion's colour replaces the level colour, and a boss shows neither its level nor its champion
// word, even when the row carries one.
TEST_F(MobEntTest, LabelsForOrdinaryChampionAndBossMonsters) {
  MobEnt::my_level = 1;
  struct Case {
    Json more;
    std::string text;
    std::string col;
  };
  const std::vector<Case> cases = {
      {Json::object(), "Lv3 Wolf", "#f0a14a"},
      {{{"ch", "Savage"}}, "\u2605 Lv3 Savage Wolf", MobEnt::CHAMPION_COL},
      {{{"bo", 1}, {"s", "warlord"}}, "\u2620 Wolf", "#e6dfcf"},
      {{{"bo", 1}, {"ch", "Savage"}, {"s", "warlord"}}, "\u2620 Wolf", "#e6dfcf"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each case makes the world build a new entity instead of updating the last one.
    MobEnt* m = spawn(row("l" + std::to_string(n++), 300, 120, c.more));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->label()->text(), c.text);
    EXPECT_EQ(m->label()->theme_color("font_color"), engine::Color::hex(c.col)) << c.text;
  }
}

TEST_F(MobEntTest, ARigMonsterTakesItsPictureAndFlashesWhenHit) {
  MobEnt* m = spawn(row("w1", 300, 120, {{"s", "001_1"}}));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->picture(), MobEnt::Picture::ready);
  ASSERT_TRUE(m->rig());
  EXPECT_EQ(m->rig()->body(), MobRig::Body::quad);
  // The picture's body is 48 px tall and family "001" has scale 0.8, which gives 38.4 px.
  EXPECT_DOUBLE_EQ(m->rig()->body_height(), 48 * 0.8);  // the spec's scale
  EXPECT_FLOAT_EQ(m->label_height(), float(m->rig()->label_top()));
  EXPECT_FLOAT_EQ(m->bar_y(), -(m->label_height() + 2.0f));
  EXPECT_EQ(m->label()->text(), "Lv3 Wolf");
  EXPECT_TRUE(m->bar()->visible());
  // The blob is (40k + 6) by (14k + 3) px.
  EXPECT_FLOAT_EQ(m->blob()->scale().x * Shadows::BLOB_PX, float(40 * 0.8 + 6));
  // scale() is relative to the blob's own picture, so multiplying by BLOB_PX gives pixels: 38 wide
  // and 14.2 high at scale 0.8.
  EXPECT_FLOAT_EQ(m->blob()->scale().y * Shadows::BLOB_PX, float(14 * 0.8 + 3));
  ASSERT_TRUE(m->body_material());
  // Reads the material afresh on each call, so the same lambda shows the value before, during and
  // after the flash.
  auto fill = [m] { return std::get<float>(*m->body_material()->param("fill")); };
  EXPECT_EQ(fill(), 0.0f);
  // The flash is at full strength in the first frame after the hit and has ended 12 frames, about
  // 0.19 s, later.
  world->_event({{"t", "hit"}, {"id", "w1"}, {"a", 5}});
  frames(1);
  EXPECT_EQ(fill(), 1.0f);
  frames(12);
  EXPECT_EQ(fill(), 0.0f);
  // A swing starts the strike; the body and the cast shadow draw the rig's triangles.
  world->_event({{"t", "swing"}, {"id", "w1"}, {"k", "melee"}});
  EXPECT_TRUE(m->rig()->striking());
  frames(1);
  // Three indices to a triangle, 288 triangles. The shadow has the same count because it draws the
  // rig's mesh again, so it follows the body's pose.
  EXPECT_EQ(m->body()->draw_list().indices().size(), 288u * 3);
  EXPECT_EQ(m->cast_shadow()->draw_list().indices().size(), 288u * 3);
}

TEST_F(MobEntTest, ABossBodyStandsOneHundredFiftyPixelsTall) {
  MobEnt* b = spawn(row("b1", 300, 120, {{"s", "090_1"}, {"bo", 1}, {"st", "chase"}}));
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->rig());
  EXPECT_NEAR(b->rig()->body_height(), 150.0, 1e-9);  // 300 px of body at half scale
  EXPECT_TRUE(b->rig()->boss());
  EXPECT_TRUE(b->rig()->heavy());
  EXPECT_FLOAT_EQ(b->blob()->scale().x * Shadows::BLOB_PX, 102.4f);
  EXPECT_FLOAT_EQ(b->blob()->scale().y * Shadows::BLOB_PX, 32.0f);
  EXPECT_FALSE(b->bar()->visible());  // no bar over bosses
  ASSERT_TRUE(b->subtitle());
  EXPECT_EQ(b->subtitle()->text(), "WORLD BOSS \u00b7 Lv3");
  // An update for a monster already known: the same id keeps the entity, so `b` stays valid. The
  // row leaves out the sprite. "dk" turns the world boss into a dungeon boss and "en" adds the
  // enraged mark.
  world->_on_snap({{"t", now_s()}, {"m", Json::array({row("b1", 300, 120, {{"bo", 1}, {"en", 1}, {"dk", 1}})})}});
  // Embers appear over time, so 40 frames, 0.64 s, are run before they are counted.
  frames(40);
  EXPECT_EQ(b->subtitle()->text(), "DUNGEON BOSS \u00b7 Lv3 \u00b7 ENRAGED");
  EXPECT_GT(b->ember_count(), 0u);
}

// The strengths fit a straight fall from 1 at 380 px to 0 at 580 px: at 500 px, (580 - 500) / 200
// = 0.4. A chasing boss shows no ring, however near the player is.
TEST_F(MobEntTest, TheWardRingFollowsThePlayersDistanceWhileIdle) {
  MobEnt* b = spawn(row("b1", 100, 120, {{"s", "090_1"}, {"bo", 1}, {"st", "idle"}}));
  ASSERT_TRUE(b && b->ward());
  struct Case {
    double d;
    const char* state;
    double full;  // of the flickering strength
  };
  for (const Case c : {Case{380, "idle", 1.0}, Case{200, "idle", 1.0}, Case{500, "idle", 0.4}, Case{580, "idle", 0},
                       Case{700, "idle", 0}, Case{380, "chase", 0}}) {
    b->state = c.state;
    // The hero stands on the boss's row, so the difference in x is the whole distance.
    world->me->x = 100 + c.d;
    world->me->y = 120;
    frames(1);
    // The flicker swings between 0.5 and 0.9 of the strength. The time is read after the frame, so
    // that it is the time the ring was computed with.
    const double want = c.full * (0.7 + 0.2 * std::sin(2.0 * tree_now()));
    EXPECT_NEAR(b->ring_alpha(), want, 1e-6) << c.d << " " << c.state;
    EXPECT_EQ(b->ward()->visible(), want > 0) << c.d;
    EXPECT_NEAR(std::get<float>(*b->ward()->material()->param("uA")), want, 1e-6);
  }
  // The last case left the boss chasing with its ring hidden, so this also shows that the material
  // is kept up to date while the ring is not visible.
  b->enraged = true;
  frames(1);
  EXPECT_EQ(std::get<float>(*b->ward()->material()->param("uEnr")), 1.0f);
  // A cold boss colour becomes the ring's fire colour.
  const auto fire = std::get<engine::Vec3>(*b->ward()->material()->param("uMid"));
  EXPECT_FLOAT_EQ(fire[0], 1.0f);
  EXPECT_FLOAT_EQ(fire[1], 0.24f);
  // This snapshot has no row for b1, so `b` must not be used from here on; `fire` was copied out
  // before. The warlord's own blue from the look table has to reach the ring.
  MobEnt* w = spawn(row("b2", 100, 120, {{"s", "warlord"}, {"bo", 1}, {"st", "idle"}}));
  ASSERT_TRUE(w && w->ward());
  const auto mid = std::get<engine::Vec3>(*w->ward()->material()->param("uMid"));
  EXPECT_NEAR(mid[2], engine::Color::hex("#5aa0ff").b, 1e-6);
}

// The ward lies on the ground: over the ground layer's flat props, under the attack warnings, and
// under the buildings and characters that stand in its ring, whichever side of the boss they are.
TEST_F(MobEntTest, TheWardLiesOnTheGroundUnderBuildingsAndCharacters) {
  MobEnt* b = spawn(row("b1", 100, 200, {{"s", "090_1"}, {"bo", 1}, {"st", "idle"}}));
  ASSERT_TRUE(b && b->ward() && world->map);
  // 200 px from the boss, where the ring has full strength. A hidden ward would not test the
  // order.
  world->me->x = 300;
  world->me->y = 200;
  frames(1);
  ASSERT_TRUE(b->ward()->visible());
  const auto put = [](engine::Node* parent, const char* name, engine::Vec2 at, int z = 0) {
    auto* s = parent->make_child<engine::Sprite>(name);
    s->set_texture(engine::Texture::blank(8, 8));
    s->set_position(at);
    s->set_z_index(z);
  };
  // One house stands above the boss on the screen and one below it. Sorting by y alone would put
  // the ward over one of them, so passing both means that it lies beneath the whole layer.
  put(world->map->actors, "house_behind", {60, 120});
  put(world->map->actors, "house_before", {140, 280});
  put(world->map->ground, "rug", {100, 200}, MapView::Z_FLAT);
  BossFx::telegraph(world->map->ground, {100, 200}, 80, 1.0, "slam");
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  ASSERT_TRUE(world->sub);
  // Building the frame fills draw_order. A later place in it is painted over an earlier one, so
  // the checks below compare indices.
  cr.build(world->sub, {1280, 720}, batch);
  const auto& order = cr.draw_order();
  const auto at = [&](const engine::CanvasItem* item) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == item) return int(i);
    return -1;
  };
  const auto named = [&](const std::string& name) {
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i]->name() == name) return int(i);
    return -1;
  };
  const int ward = at(b->ward());
  ASSERT_GE(ward, 0);
  // A missing item has index -1, and -1 < ward would let the rug's check pass without a rug, so
  // its presence is checked first. The checks with the ward on the left fail by themselves when
  // the item is missing.
  ASSERT_GE(named("rug"), 0);
  EXPECT_LT(named("rug"), ward);
  EXPECT_LT(ward, named("Telegraph"));
  EXPECT_LT(ward, named("house_behind"));
  EXPECT_LT(ward, named("house_before"));
  // The hero standing in the ring draws over it too.
  auto hero = world->ents.find(world->me_id);
  ASSERT_NE(hero, world->ents.end());
  int hero_items = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!hero->second.get()->is_ancestor_of(order[i])) continue;
    ++hero_items;
    EXPECT_GT(int(i), ward) << order[i]->name();
  }
  // Without this the loop above would pass even if nothing of the hero had been drawn.
  EXPECT_GT(hero_items, 0);
}

// Two distances keep the warning from repeating at the edge. It fires somewhere between 320 and
// 290 px and is armed again only somewhere between 650 and 710 px, so stepping out to 650 and back
// to 250 gives no second one.
TEST_F(MobEntTest, TheBossWarningFiresOnceAndAgainOnlyAfterLeaving) {
  // 900 px away while the boss is spawned, so that the warning cannot fire before the log is
  // cleared.
  world->me->x = 1000;
  MobEnt* b = spawn(row("b1", 100, 120, {{"s", "090_1"}, {"bo", 1}, {"st", "idle"}, {"n", "Gorzak"}}));
  ASSERT_TRUE(b);
  auto go = [&](double d) {
    world->me->x = 100 + d;
    frames(2);
  };
  // The log and the screen shake are static and may hold values from earlier, so both start from
  // nothing here.
  StandInLog::clear();
  Dust::shake = 0;
  go(320);
  EXPECT_FALSE(b->warned());
  go(290);
  EXPECT_TRUE(b->warned());
  EXPECT_EQ(StandInLog::count("hud.boss_near Gorzak"), 1u);
  EXPECT_GT(Dust::shake, 0.5);
  EXPECT_GT(b->roar(), 0.5);
  go(100);
  go(650);
  go(250);
  EXPECT_EQ(StandInLog::count("hud.boss_near Gorzak"), 1u);
  go(710);
  EXPECT_FALSE(b->warned());
  go(250);
  EXPECT_EQ(StandInLog::count("hud.boss_near Gorzak"), 2u);
}

TEST_F(MobEntTest, AWallBetweenHoldsTheWarningBack) {
  // A wall across column 8 of a walled field.
  Json doc = testing_world::map_doc(30, 20);
  std::string grid(30 * 20, '0');
  // The grid is stored row by row, 30 tiles to a row, so y * 30 + 8 is column 8 of row y. At 32 px
  // a tile the wall covers x from 256 to 288.
  for (int y = 0; y < 20; ++y) grid[std::size_t(y * 30 + 8)] = '1';
  doc["properties"] = Json::array({{{"name", "collision"}, {"value", grid}}});
  // The document has to be registered before the map is entered, because entering loads it.
  docs["walled"] = doc;
  enter("walled");
  world->me->x = 900;
  MobEnt* b = spawn(row("b1", 400, 120, {{"s", "090_1"}, {"bo", 1}, {"st", "idle"}}));
  ASSERT_TRUE(b);
  world->me->x = 150;  // 250 px away, behind the wall
  frames(2);
  EXPECT_FALSE(b->warned());
  // Now 100 px from the boss with the wall behind the hero. The warning was held back, not used
  // up, so it still fires.
  world->me->x = 300;  // on its side
  frames(2);
  EXPECT_TRUE(b->warned());
}

TEST_F(MobEntTest, HumanoidDeathsFadeAndEndOnTime) {
  struct Case {
    Json more;
    double fade_from, gone_at;
  };
  const std::vector<Case> cases = {{{{"s", "bandit"}}, 0.7, 1.2}, {{{"s", "warlord"}, {"bo", 1}}, 1.26, 2.16}};
  int n = 0;
  for (const auto& c : cases) {
    MobEnt* m = spawn(row("h" + std::to_string(n++), 160, 120, c.more));
    ASSERT_TRUE(m && m->character());
    EXPECT_FALSE(m->blob()->visible());
    EXPECT_EQ(m->character()->kind, "npc");
    EXPECT_EQ(m->character()->track.get(), m);
    // The entity is destroyed in the loop below, so its life is watched through a weak reference
    // and `m` is not touched after that.
    engine::Weak<MobEnt> weak(m);
    m->die();
    EXPECT_TRUE(m->character()->down);
    EXPECT_FALSE(m->label()->visible());
    double t = 0;
    double faded_at = -1;
    // The limit of 4 s ends the test with a failure if the monster never goes. The tolerance of
    // 0.035 s below is about two frames, as time is counted here in whole frames.
    while (weak.get() && t < 4) {
      frames(1);
      t += 0.016;
      if (auto* live = weak.get(); live && faded_at < 0 && live->character()->modulate().a < 0.999f) faded_at = t;
    }
    EXPECT_NEAR(faded_at, c.fade_from, 0.035);
    EXPECT_NEAR(t, c.gone_at, 0.035);
  }
  // The warlord is a big humanoid: its character at 1.5 and its label over that.
  MobEnt* w = spawn(row("h9", 160, 120, {{"s", "warlord"}}));
  ASSERT_TRUE(w);
  EXPECT_FLOAT_EQ(w->label_height(), 75.0f);
  // humanoid_look takes the aura out of the look, so it has to reach the character by another way.
  EXPECT_EQ(w->character()->aura, "frost");
}

TEST_F(MobEntTest, CullingHidesAndADyingMonsterOutOfViewGoesAtOnce) {
  // The camera keeps to the small town, so these stand far outside its view.
  auto all = spawn_all({row("c1", 3000, 120, {{"s", "bandit"}}), row("c2", 3000, 120, {{"s", "001_1"}}),
                        row("c3", 3000, 120, {{"s", "090_1"}, {"bo", 1}})});
  MobEnt *m = all[0], *r = all[1], *b = all[2];
  ASSERT_TRUE(m && r && b);
  frames(2);
  EXPECT_TRUE(m->culled());
  EXPECT_FALSE(m->visible());
  EXPECT_FALSE(m->character()->is_processing());
  EXPECT_TRUE(r->culled());
  EXPECT_FALSE(r->rig()->in_view);
  EXPECT_FALSE(b->culled());  // bosses never are
  // The rig's own clock: if it stands still over the next frames, no animation work was done.
  const double t_out = r->rig()->t();
  frames(3);
  EXPECT_DOUBLE_EQ(r->rig()->t(), t_out);  // no rig work out of view
  // Back in view: shown again, the jump not taken as motion.
  world->_on_snap({{"t", now_s() + 5}, {"m", Json::array({row("c2", 300, 120), row("c1", 3000, 120), row("c3", 3000, 120)})}});
  // The snapshot had rows for all three monsters, though only c2 moved. Leaving c1 out would have
  // removed it, and its death out of view is still to be tested.
  settle(30);
  EXPECT_FALSE(r->culled());
  EXPECT_TRUE(r->visible());
  EXPECT_GT(r->rig()->t(), t_out);
  EXPECT_TRUE(r->rig()->in_view);
  // Dying out of view ends at once.
  engine::Weak<MobEnt> weak(m);
  // The same kind of monster takes 1.2 s to die in view. Here it has to be gone within two frames.
  m->die();
  frames(2);
  EXPECT_FALSE(weak.get());
}

TEST_F(MobEntTest, TheNoticeMarkShowsOnAChaseAfterCalmOnly) {
  struct Case {
    Json more;
    std::vector<std::string> states;
    bool mark;
  };
  const std::vector<Case> cases = {
      {{{"s", "bandit"}}, {"chase"}, false},        // first seen chasing
      {{{"s", "bandit"}}, {"idle", "chase"}, true},
      {{{"s", "bandit"}}, {"attack", "chase"}, false},
      {{{"s", "001_1"}}, {"chase"}, false},
      {{{"s", "001_1"}}, {"idle", "chase"}, true},
      {{{"s", "warlord"}, {"bo", 1}}, {"idle", "chase"}, false},  // bosses never
      {{{"s", "090_1"}, {"bo", 1}}, {"idle", "chase"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "n" + std::to_string(n++);
    Json first = c.more;
    first["st"] = c.states[0];
    MobEnt* m = spawn(row(id, 200, 120, first));
    ASSERT_TRUE(m);
    // Collected over all steps, starting with the spawn, so that a mark that shows too early is
    // caught as well.
    bool seen = m->notice_mark() != nullptr;
    for (std::size_t i = 1; i < c.states.size(); ++i) {
      // The same id with only the state changed, so the entity sees a change from its last state
      // and is not first seen in this one.
      world->_on_snap({{"t", now_s()}, {"m", Json::array({row(id, 200, 120, {{"st", c.states[i]}})})}});
      frames(2);
      seen = seen || m->notice_mark();
    }
    EXPECT_EQ(seen, c.mark) << engine::json_dump(c.more) << " " << c.states.back();
    if (auto* mark = m->notice_mark()) {
      EXPECT_EQ(mark->text(), "!");
      frames(60);  // risen, held, faded and gone after 0.9 s
      EXPECT_FALSE(m->notice_mark());
    }
  }
}

TEST_F(MobEntTest, AMonsterWhosePictureFailedShowsItsPlaceholder) {
  MobEnt* m = spawn(row("p1x", 200, 120, {{"s", "404_1"}, {"hp", 5}, {"mhp", 10}}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->picture(), MobEnt::Picture::failed);
  EXPECT_FALSE(m->rig());
  EXPECT_TRUE(m->blob()->visible());
  EXPECT_EQ(m->label()->text(), "Lv3 Wolf");
  EXPECT_FLOAT_EQ(m->label_height(), 48.0f);
  // The bar sits 2 px above the label height, and up is negative: -(48 + 2).
  EXPECT_FLOAT_EQ(m->bar_y(), -50.0f);
  EXPECT_TRUE(m->bar()->visible());
  EXPECT_FALSE(m->bar()->draw_list().empty());
  engine::Weak<MobEnt> weak(m);
  m->die();
  frames(1);
  EXPECT_FALSE(weak.get());  // nothing to play: gone at once
}

TEST_F(MobEntTest, TheBarShowsTheShareOfHitPoints) {
  MobEnt* m = spawn(row("hp1", 200, 120, {{"s", "bandit"}, {"hp", 2}, {"mhp", 10}}));
  ASSERT_TRUE(m);
  const auto& l = m->bar()->draw_list();
  ASSERT_FALSE(l.empty());
  // The fill is the last rectangle: 6 px of 30, in the low colour below 30 %.
  const auto& v = l.vertices();
  // A rectangle has four vertices, so this asks for at least three rectangles, and the loop below
  // measures the width of the last four vertices.
  ASSERT_GE(v.size(), 12u);
  float x0 = 1e9f, x1 = -1e9f;
  for (std::size_t i = v.size() - 4; i < v.size(); ++i) {
    x0 = std::min(x0, v[i].x);
    x1 = std::max(x1, v[i].x);
  }
  EXPECT_FLOAT_EQ(x1 - x0, 6.0f);
  EXPECT_EQ(v.back().color, engine::Color::hex("#ff5a4a").to_rgba8());
  MobEnt* w = spawn(row("hp2", 200, 120, {{"s", "warlord"}, {"bo", 1}}));
  frames(2);
  EXPECT_FALSE(w->bar()->visible());
}

TEST_F(MobEntTest, LightModeUpdatesOrdinaryRigsEveryOtherFrame) {
  // Set before the monsters are spawned, because the ordinary rig is expected to have the smaller
  // mesh. The boss keeps the full one.
  MobRig::lite_override = true;
  auto both = spawn_all({row("l1", 200, 120, {{"s", "001_1"}}), row("l2", 200, 120, {{"s", "090_1"}, {"bo", 1}})});
  MobEnt *a = both[0], *b = both[1];
  ASSERT_TRUE(a && a->rig() && b && b->rig());
  EXPECT_EQ(a->rig()->vertex_count(), 81u);
  EXPECT_EQ(b->rig()->vertex_count(), 169u);
  int a_steps = 0, b_steps = 0;
  double ta = a->rig()->t(), tb = b->rig()->t();
  for (int i = 0; i < 10; ++i) {
    frames(1);
    // Counts the frames in which the rig's clock moved. Over ten frames, every other one gives 5
    // whichever frame comes first.
    a_steps += a->rig()->t() != ta;
    b_steps += b->rig()->t() != tb;
    ta = a->rig()->t();
    tb = b->rig()->t();
  }
  EXPECT_EQ(a_steps, 5);
  EXPECT_EQ(b_steps, 10);
  // The skipped frame's time is carried into the next update.
  const double before = a->rig()->t();
  // Two frames hold exactly one update, and it has to advance by both frames' time, 2 * 0.016 =
  // 0.032 s. Otherwise light mode would play the animation at half speed.
  frames(2);
  EXPECT_NEAR(a->rig()->t() - before, 0.032, 1e-9);
}

TEST_F(MobEntTest, AChampionGrowsAndWearsItsHalo) {
  MobEnt* m = spawn(row("ch1", 200, 120, {{"s", "001_1"}, {"ch", "Savage"}}));
  ASSERT_TRUE(m && m->halo());
  EXPECT_FLOAT_EQ(m->scale().x, MobEnt::CHAMPION_SCALE);
  // Below the body by z-index and first among the children, so the halo is painted behind the
  // monster.
  EXPECT_EQ(m->halo()->z_index(), -1);
  EXPECT_EQ(m->children().front().get(), m->halo());
  frames(1);
  EXPECT_FALSE(m->halo()->draw_list().empty());
}

}  // namespace
}  // namespace nadrel
