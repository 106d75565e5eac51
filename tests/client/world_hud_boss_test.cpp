// The boss displays on the real world screen and HUD, on a hand-stepped clock: the panel's range
// rules and lines, its trailing band, boss lines, the proximity warning, ground markings, the
// world-boss news and the story and level banners.
#include "client/ui/grad_bar.h"
#include "client/world/fx/boss_fx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// The texts of every label under a node, in order.
std::vector<std::string> texts_in(const engine::Node* n) {
  std::vector<std::string> out;
  // A std::function is used because the lambda has to call itself by name. A node's own text is
  // pushed before its children are visited, so the result is depth first in child order.
  // Visibility is not looked at, so hidden labels are listed too.
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* k) {
    if (auto* l = dynamic_cast<const engine::Label*>(k)) out.push_back(l->text());
    for (const auto& c : k->children()) walk(c.get());
  };
  walk(n);
  return out;
}

// Every test starts without a map. Tests that need the hero, the boss cache or the ground call
// enter_wide() first, while the static text helpers of WorldHud are called directly.
class WorldHudBossTest : public WorldFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since world is dereferenced right below, and the map has
    // to be in docs before enter("wide") asks for it.
    WorldFixture::SetUp();
    docs["wide"] = testing_world::map_doc(40, 12);
    hud = world->hud;
  }
  void enter_wide() {
    enter("wide");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(world->me);
    // The hero's fixed spot is what makes boss_at() offsets readable as distances.
    world->me->x = 100;
    world->me->y = 200;
    // The rows sent by boss_at() carry no name, level or maximum health. Those come from this
    // entry, so its default 800 health reads as 80%.
    world->mob_static["b1"] = Json{{"n", "Gorzak"}, {"lv", 12}, {"mhp", 1000}};
  }
  // The boss shares the hero's y, so dx alone is the distance. Keys in more are written last and
  // override the defaults.
  void boss_at(double dx, double hp = 800, const Json& more = Json::object()) {
    Json row{{"id", "b1"}, {"x", 100 + dx}, {"y", 200}, {"hp", hp}};
    for (auto it = more.begin(); it != more.end(); ++it) row[it.key()] = it.value();
    hud->boss_state(row, nullptr);
  }
  void run(double s) {
    // Time is counted in 0.016 s frames and rounds up: 0.4 s takes 25 frames, 0.5 s takes 32. The
    // 1e-9 keeps accumulated rounding from adding a frame to exact multiples.
    for (double t = 0; t < s - 1e-9; t += 0.016) frames(1);
  }
  // The HUD's children of that name that are not on their way out.
  std::vector<engine::Control*> overlays(const std::string& name) {
    // A node queued for deletion can still be among the children, so it is left out; otherwise a
    // replaced overlay would be counted beside its successor.
    std::vector<engine::Control*> out;
    for (const auto& c : hud->children())
      if (auto* ctl = dynamic_cast<engine::Control*>(c.get());
          ctl && ctl->name() == name && !ctl->is_queued_for_deletion())
        out.push_back(ctl);
    return out;
  }
  WorldHud* hud = nullptr;
};

TEST_F(WorldHudBossTest, ThePanelOpensNearFollowsFarAndClosesASecondAfterTheLastRow) {
  enter_wide();
  // Opening and staying open have different limits: 500 px opens the panel and 600 px does not,
  // yet an open panel accepts rows from 850 px.
  boss_at(600);
  frames(1);
  EXPECT_FALSE(hud->boss_panel()->visible()) << "600 px is too far to open it";
  boss_at(500);
  EXPECT_TRUE(hud->boss_panel()->visible());
  // Once open, rows out to 900 px keep it up well past the second.
  for (int i = 0; i < 6; ++i) {
    // Six gaps of 0.4 s make 2.4 s, each shorter than the one second timeout. The panel can only
    // last that long if the 850 px rows count as updates.
    run(0.4);
    boss_at(850);
  }
  EXPECT_TRUE(hud->boss_panel()->visible());
  // The last row that counts is the one at 850 px, so 0.5 + 0.6 s passes the timeout. Had the 901
  // px row counted, only 0.6 s would have gone by and the panel would still be up.
  run(0.5);
  boss_at(901);
  run(0.6);
  EXPECT_FALSE(hud->boss_panel()->visible()) << "a row beyond 900 px is no update";
  // The panel is opened again so that entering a map has something to hide.
  boss_at(500);
  hud->entered(testing_world::entry("wide"));
  EXPECT_FALSE(hud->boss_panel()->visible()) << "a new map hides it";
}

TEST_F(WorldHudBossTest, AWallKeepsThePanelShutButDoesNotCloseItOnceOpen) {
  enter_wide();
  ASSERT_TRUE(world->col);
  // A wall tile half way between hero (100, 200) and boss (400, 200).
  const int tx = 250 / 32, ty = 200 / 32;
  // The grid holds one character per tile, row after row, with '0' for open ground. Clearing it
  // first leaves the tile set next as the only obstacle.
  world->col->grid.assign(std::size_t(world->col->w * world->col->h), '0');
  // 250 / 32 is 7 and 200 / 32 is 6, so the tile spans x 224 to 255 and y 192 to 223, across the
  // straight line at y 200. In a grid 40 wide its index is 6 * 40 + 7 = 247.
  world->col->grid[std::size_t(ty * world->col->w + tx)] = '1';
  boss_at(300);
  EXPECT_FALSE(hud->boss_panel()->visible());
  // The same row at the same distance now opens the panel, which shows that the wall alone had
  // kept it shut.
  world->col->grid.assign(std::size_t(world->col->w * world->col->h), '0');
  boss_at(300);
  ASSERT_TRUE(hud->boss_panel()->visible());
  world->col->grid[std::size_t(ty * world->col->w + tx)] = '1';
  // 0.5 + 0.7 s is longer than the timeout, so the panel survives only if the row sent from behind
  // the wall refreshed it. The 40% (400 of 1000) shows that its health was taken as well.
  run(0.5);
  boss_at(300, 400);
  run(0.7);
  EXPECT_TRUE(hud->boss_panel()->visible());
  EXPECT_EQ(hud->boss_bar()->text, "40%");
}

TEST_F(WorldHudBossTest, PanelLinesFollowTheRowAndTheCache) {
  struct Case {
    const char* what;
    // row stands for the live boss state and cached for the entry kept in mob_static; boss_lines()
    // merges the two without needing a HUD.
    Json row, cached;
    std::string name, meta, top, hp;
  };
  // Five entries prove the cut to three, and 12345 proves the thousands separator.
  const Json top5 = Json::array({Json::array({"Ada", 12345}), Json::array({"Bran", 900}), Json::array({"Cora", 40}),
                                 Json::array({"Dell", 2}), Json::array({"Eve", 1})});
  // Zero fighters, no time limit and no rage each drop their part of the meta line, separator
  // included. Percentages are rounded, not cut: 999 of 1000 gives 100% and 1 of 3 gives 33%. A
  // missing name becomes "Boss", a missing level 1 and missing health 0%.
  const std::vector<Case> cases = {
      {"quiet", {{"hp", 500}, {"nf", 0}, {"en", 0}}, {{"n", "Gorzak"}, {"lv", 12}, {"mhp", 1000}},
       "\u2620 Gorzak \u00b7 Lv12", "", "", "50%"},
      {"all parts", {{"hp", 333}, {"nf", 3}, {"left", 75}, {"en", 1}}, {{"n", "Gorzak"}, {"lv", 12}, {"mhp", 1000}},
       "\u2620 Gorzak \u00b7 Lv12", "3 fighting  \u00b7  1:15 left  \u00b7  ENRAGED", "", "33%"},
      {"null left is no limit", {{"hp", 1}, {"left", nullptr}, {"en", true}}, {{"n", "Gorzak"}, {"mhp", 3}},
       "\u2620 Gorzak \u00b7 Lv1", "ENRAGED", "", "33%"},
      {"top three of five", {{"hp", 999}, {"top", top5}}, {{"n", "Gorzak"}, {"lv", 2}, {"mhp", 1000}},
       "\u2620 Gorzak \u00b7 Lv2", "", "1. Ada  12,345    2. Bran  900    3. Cora  40", "100%"},
      {"nothing cached", {{"hp", 1}}, Json::object(), "\u2620 Boss \u00b7 Lv1", "", "", "100%"},
      {"no hp", Json::object(), {{"mhp", 50}}, "\u2620 Boss \u00b7 Lv1", "", "", "0%"},
  };
  for (const Case& c : cases) {
    const WorldHud::BossLines l = WorldHud::boss_lines(c.row, c.cached);
    EXPECT_EQ(l.name, c.name) << c.what;
    EXPECT_EQ(l.meta, c.meta) << c.what;
    EXPECT_EQ(l.top, c.top) << c.what;
    EXPECT_EQ(l.hp_text, c.hp) << c.what;
  }
}

TEST_F(WorldHudBossTest, TheTrailingBandFallsToTheHealthAndNeverRises) {
  enter_wide();
  boss_at(100, 1000);
  GradBar* bar = hud->boss_bar();
  EXPECT_DOUBLE_EQ(bar->lag, 1.0);
  // Health drops from 1.0 to 0.5 at once while the band trails. It reads about 0.8 after 0.8 s,
  // which is a quarter of the bar per second.
  boss_at(100, 500);
  run(0.8);
  boss_at(100, 500);
  EXPECT_NEAR(bar->lag, 0.8, 0.02);
  // Each wait stays below the one second timeout and is followed by a row, so the panel never
  // closes during the fall. After 2.6 s an unlimited fall would have reached about 0.35, so the
  // 0.5 below shows the stop at the health.
  run(0.9);
  boss_at(100, 500);
  run(0.9);
  boss_at(100, 900);
  EXPECT_DOUBLE_EQ(bar->lag, 0.5) << "it stops at the health and a heal does not raise it";
}

TEST_F(WorldHudBossTest, SpawnDirectionsAndNews) {
  struct Dir {
    // The offset from hero to boss. Screen y grows downwards, so a negative y is north.
    Vec2 v;
    const char* want;
  };
  // 150 px counts as here while 200 px already gets a direction. A small sideways part does not
  // make a diagonal: (900, 10) is plainly east.
  const std::vector<Dir> dirs = {
      {{150, 0}, " \u2014 right here!"},  {{0, -500}, " to the north"},     {{-300, 300}, " to the south-west"},
      {{900, 10}, " to the east"},        {{-400, -1}, " to the west"},     {{300, 300}, " to the south-east"},
      {{400, -400}, " to the north-east"}, {{0, 200}, " to the south"},
  };
  for (const Dir& d : dirs) EXPECT_EQ(WorldHud::spawn_direction(d.v), d.want) << d.v.x << "," << d.v.y;

  struct News {
    Json d;
    // Empty for a kind that makes no news.
    std::optional<std::pair<std::string, std::string>> want;
  };
  // With the hero at (100, 0), a spawn at (100, -300) is offset by (0, -300), hence north. A kill
  // lists at most three names without their numbers, and an empty list turns into "Victory!".
  const std::vector<News> news = {
      {{{"kind", "spawn"}, {"name", "Vrax"}, {"x", 100}, {"y", -300}},
       std::pair{"\u2620 Vrax has risen to the north", "World boss \u00b7 anyone can join the fight \u00b7 marked on your map"}},
      {{{"kind", "kill"}, {"name", "Vrax"}, {"top", Json::array()}}, std::pair{"\u2620 Vrax has fallen", "Victory!"}},
      {{{"kind", "kill"},
        {"name", "Vrax"},
        {"top", Json::array({Json::array({"Ada", 5}), Json::array({"Bran", 4}), Json::array({"Cora", 3}),
                             Json::array({"Dell", 2})})}},
       std::pair{"\u2620 Vrax has fallen", "1. Ada   2. Bran   3. Cora"}},
      {{{"kind", "expire"}, {"name", "Vrax"}}, std::pair{"Vrax retreats\u2026", "It will return"}},
      {{{"kind", "wander"}, {"name", "Vrax"}}, std::nullopt},
  };
  for (const News& n : news) {
    const auto got = WorldHud::boss_news(n.d, {100, 0});
    // This must be an ASSERT: the block below dereferences n.want once got holds a value.
    ASSERT_EQ(got.has_value(), n.want.has_value()) << engine::json_dump(n.d);
    if (got) {
      EXPECT_EQ(got->title, n.want->first);
      EXPECT_EQ(got->sub, n.want->second);
    }
  }
  // The event itself reaches the warning banner, measured from the hero.
  enter_wide();
  // The hero stands at (100, 200), so this spawn is 100 px away and counts as here.
  hud->boss_event({{"kind", "spawn"}, {"name", "Vrax"}, {"x", 200}, {"y", 200}});
  EXPECT_EQ(texts_in(hud->banner_column()),
            (std::vector<std::string>{"\u2620 Vrax has risen \u2014 right here!",
                                      "World boss \u00b7 anyone can join the fight \u00b7 marked on your map"}));
}

TEST_F(WorldHudBossTest, ABossLineReplacesTheLastAndSitsUnderAnOpenPanel) {
  enter_wide();
  hud->boss_say({{"intro", true}, {"n", "Gorzak"}, {"sub", "the ash king"}, {"s", "Kneel."}});
  // Frames are run before geometry is read, so that the new overlay has been laid out.
  frames(2);
  ASSERT_EQ(overlays("BossLine").size(), 1u);
  engine::Control* intro = hud->boss_line();
  EXPECT_EQ(texts_in(intro), (std::vector<std::string>{"GORZAK", "THE ASH KING", "\u201cKneel.\u201d"}));
  EXPECT_NEAR(intro->get_position().y, hud->get_size().y * 0.2f, 1.0f);
  EXPECT_NEAR(intro->get_position().x + intro->get_size().x / 2, hud->get_size().x / 2, 1.0f);

  // Opening the panel first makes the next line take its place under it instead of at the intro's
  // 20% of the height.
  boss_at(100);
  hud->boss_say({{"n", "Gorzak"}, {"s", "Burn!"}});
  frames(1);
  ASSERT_EQ(overlays("BossLine").size(), 1u) << "the intro went at once";
  engine::Control* line = hud->boss_line();
  // The intro may be freed by now, so only its address is compared.
  ASSERT_NE(line, intro);
  frames(1);
  EXPECT_EQ(texts_in(line), (std::vector<std::string>{"Gorzak:  \u201cBurn!\u201d"}));
  engine::Control* panel = hud->boss_panel();
  // The panel can be scaled, so its visible bottom uses the scaled height; the line follows 10 px
  // below.
  EXPECT_NEAR(line->get_position().y, panel->get_position().y + panel->get_size().y * panel->scale().y + 10, 1.0f);

  // In 0.35 s, held 3.6 s and 0.03 s a character, out over 0.8 s.
  run(0.35 + 3.6 + 0.15 + 0.4);
  EXPECT_EQ(overlays("BossLine").size(), 1u);
  run(0.6);
  EXPECT_TRUE(overlays("BossLine").empty());
}

TEST_F(WorldHudBossTest, WarningsStackAndLeaveAfterTheirFades) {
  enter_wide();
  // Unlike boss lines, a second warning joins the first instead of replacing it.
  hud->boss_near("Gorzak");
  hud->boss_near("Vrax");
  frames(2);
  const auto shown = overlays("BossNear");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(texts_in(shown[1]), (std::vector<std::string>{"THE GROUND TREMBLES\u2026", "Vrax is near"}));
  EXPECT_NEAR(shown[0]->get_position().y, hud->get_size().y * 0.18f, 1.0f);
  // Both warnings are still there at about 4.0 s and gone by 4.4 s, which brackets their lifetime.
  run(4.0);
  EXPECT_EQ(overlays("BossNear").size(), 2u);
  run(0.4);
  EXPECT_TRUE(overlays("BossNear").empty());
}

// The top centre keeps its pieces apart, 10 px or more: a warning under another, an intro under a
// warning still showing, a warning under an open boss panel, and the banner column under the panel.
TEST_F(WorldHudBossTest, WarningsLinesPanelAndBannersDoNotOverlap) {
  enter_wide();
  const auto bottom = [](const engine::Control* c) { return c->get_position().y + c->get_size().y * c->scale().y; };
  // Only vertical distance counts, in either order, with half a pixel allowed for rounding.
  const auto apart = [&](const engine::Control* a, const engine::Control* b) {
    return bottom(a) + 10 <= b->get_position().y + 0.5f || bottom(b) + 10 <= a->get_position().y + 0.5f;
  };
  hud->boss_near("Gorzak");
  frames(2);
  // The intro arrives while the warning is up, so it is the newcomer that has to give way.
  hud->boss_say({{"intro", true}, {"n", "Gorzak"}, {"sub", "the ash king"}, {"s", "Kneel."}});
  frames(2);
  ASSERT_EQ(overlays("BossNear").size(), 1u);
  engine::Control* warning = overlays("BossNear")[0];
  EXPECT_NEAR(warning->get_position().y, hud->get_size().y * 0.18f, 1.0f) << "the first keeps its place";
  EXPECT_TRUE(apart(warning, hud->boss_line()));
  hud->boss_near("Vrax");
  frames(2);
  const auto both = overlays("BossNear");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(apart(both[1], both[0]));
  EXPECT_TRUE(apart(both[1], hud->boss_line()));
  // This outlasts the warnings, so the part below starts without them and index 0 is then the new
  // warning.
  run(5.5);
  ASSERT_TRUE(overlays("BossNear").empty());

  boss_at(100);
  frames(2);
  engine::Control* panel = hud->boss_panel();
  ASSERT_TRUE(panel->visible());
  hud->boss_near("Gorzak");
  hud->banner("☠ Gorzak has risen", "World boss");
  frames(3);
  ASSERT_EQ(overlays("BossNear").size(), 1u);
  EXPECT_TRUE(apart(panel, overlays("BossNear")[0]));
  // Only a lower bound is checked, as the column may sit further down.
  EXPECT_GE(hud->banner_column()->get_position().y, bottom(panel) + 10 - 0.5f);
}

TEST_F(WorldHudBossTest, StoryAndLevelBannersGrowInHoldAndGo) {
  enter_wide();
  // Level 0 shows no banner at all, and an empty name further down is addressed as "You".
  hud->level_banner(0, "Ada");
  frames(2);
  EXPECT_TRUE(overlays("StoryBanner").empty());
  hud->level_banner(5, "Ada");
  hud->level_banner(6, "");
  frames(2);
  const auto shown = overlays("StoryBanner");
  ASSERT_EQ(shown.size(), 2u) << "banners do not replace each other";
  EXPECT_EQ(texts_in(shown[0]), (std::vector<std::string>{"LEVEL 5", "Ada grows stronger"}));
  EXPECT_EQ(texts_in(shown[1]), (std::vector<std::string>{"LEVEL 6", "You grow stronger"}));
  // Two frames in, size and opacity still have their starting values; they are complete by 2.1 s.
  EXPECT_FLOAT_EQ(shown[0]->scale().x, 0.85f);
  EXPECT_FLOAT_EQ(shown[0]->modulate().a, 0.0f);
  run(0.8 + 1.3);
  EXPECT_NEAR(shown[0]->scale().x, 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(shown[0]->modulate().a, 1.0f);
  // This brings the total to 6.7 s with both banners still present; 0.4 s later they are gone.
  run(3.6 + 1.0);
  EXPECT_EQ(overlays("StoryBanner").size(), 2u);
  run(0.4);
  EXPECT_TRUE(overlays("StoryBanner").empty());
}

TEST_F(WorldHudBossTest, MarkingsGoOnTheGroundForEverySpotAndRemoveThemselves) {
  hud->telegraph({{"spots", Json::array({Json::array({10, 10})})}});  // no map yet: nothing
  enter_wide();
  auto marks = [&] {
    std::size_t n = 0;
    // Markings are children of the map's ground node, not of the HUD, so overlays() cannot find
    // them.
    for (const auto& c : world->map->ground->children())
      if (c->name() == "Telegraph" && !c->is_queued_for_deletion()) ++n;
    return n;
  };
  // The call made before the map existed was dropped, not kept for later.
  ASSERT_EQ(marks(), 0u);
  // The third spot is no coordinate pair and is skipped without losing the two good ones.
  hud->telegraph({{"k", "mark"}, {"dur", 0.5}, {"spots", Json::array({Json::array({10, 10}), Json::array({90, 40}), "bad"})}});
  EXPECT_EQ(marks(), 2u);
  // A marking outlives its dur: with 0.5 s it is still there at 1.7 s and gone by 1.9 s.
  run(0.5 + 1.2);
  EXPECT_EQ(marks(), 2u);
  run(0.2);
  EXPECT_EQ(marks(), 0u);

  // The event's radius (60 when it gives none) and kind reach every marking, at its spot.
  struct Ev {
    Json ev;
    float r;
    float kind;
  };
  // The shader's kind number follows k: "mark" gives 1, "leap" gives 2 and no k gives 0. The first
  // event has no r and so takes 60.
  for (const Ev& e : {Ev{{{"k", "mark"}, {"spots", Json::array({Json::array({10, 10}), Json::array({90, 40}), Json::array({30, 70})})}}, 60, 1},
                      Ev{{{"k", "leap"}, {"r", 90}, {"dur", 0.3}, {"spots", Json::array({Json::array({5, 6})})}}, 90, 2},
                      Ev{{{"r", 40}, {"spots", Json::array({Json::array({7, 8})})}}, 40, 0}}) {
    // Markings of earlier rounds are still on the ground, so the new ones are found from this
    // index on. No frame runs in between, so nothing is removed and the count stays exact.
    const auto before = world->map->ground->children().size();
    hud->telegraph(e.ev);
    const auto& kids = world->map->ground->children();
    const auto& spots = e.ev["spots"];
    ASSERT_EQ(kids.size(), before + spots.size());
    for (std::size_t i = 0; i < spots.size(); ++i) {
      auto* s = dynamic_cast<engine::Sprite*>(kids[before + i].get());
      // Checked before use, since the cast gives null for a child that is not a Sprite.
      ASSERT_TRUE(s && s->material());
      EXPECT_FLOAT_EQ(std::get<float>(*s->material()->param("uR")), e.r);
      EXPECT_FLOAT_EQ(std::get<float>(*s->material()->param("uKind")), e.kind);
      EXPECT_EQ(s->position(), (Vec2{spots[i][0].get<float>(), spots[i][1].get<float>()}));
    }
  }
}

}  // namespace
}  // namespace nadrel
