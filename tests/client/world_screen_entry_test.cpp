// Entering, leaving and re-entering maps: the order in which a map is put together, entries that
// overtake each other, builds that fail, per-map layers that come and go with the map, the door
// sounds of interiors, the looks kept across maps, and entries the screen must refuse.
#include "tests/client/world_screen_fixture.h"

#include "client/world/fx/vfx.h"
#include "client/world/map/lighting.h"

#include "client/diag.h"
#include "client/world/sound/sfx.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/atmo.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel::testing_world {
namespace {

// Adds nothing to WorldFixture; the separate type gives these tests a suite name of their own.
class WorldEntryTest : public WorldFixture {};

TEST_F(WorldEntryTest, BuildsEveryLayerInOrderThenSendsReadyAndLiftsTheCover) {
  struct Case {
    const char* what;
    std::string area;
    Json more;
    std::vector<std::string> layers;
  };
  const std::vector<std::string> tail{"Ambience.start ", "Lighting.setup", "Occlusion.setup",
                                      "Footprints.setup"};
  // The rows differ in the layers that depend on the map. The town gets Fountain.build between the
  // water and the rifts. The homestead has no fountain, gets ShrineFx.setup straight after the
  // portals, and PlotLayer.setup between the footprints and the shadows. Its shrine is also a
  // door, so two doors give "Portals.setup 2".
  const std::vector<Case> cases{
      {"town with a fountain",
       "town",
       Json::object(),
       {"Ambience.stop", "WorldObjects.build", "Ground.build", "Water.setup town",
        "Fountain.build", "Rifts.setup", "Portals.setup 0", "Ambience.start town",
        "Lighting.setup", "Occlusion.setup", "Footprints.setup", "Shadows.setup", "Weather.setup",
        "Fires.setup"}},
      {"homestead with a shrine and two doors",
       "farm",
       Json{{"plot", {{"w", 8}}},
            {"doors", Json::array({{{"k", "shrine"}, {"x", 64}, {"y", 32}, {"w", 32}, {"h", 32}},
                                   {{"k", "exit"}, {"x", 0}, {"y", 0}, {"w", 32}, {"h", 32}}})}},
       {"Ambience.stop", "WorldObjects.build", "Ground.build", "Water.setup farm",
        "Rifts.setup", "Portals.setup 2", "ShrineFx.setup", "Ambience.start farm",
        "Lighting.setup", "Occlusion.setup", "Footprints.setup", "PlotLayer.setup", "Shadows.setup",
        "Weather.setup", "Fires.setup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log starts afresh for each case, so that its first line below is the first of this
    // entry. Sent messages are not cleared here, which is why their number is noted before
    // entering.
    StandInLog::clear();
    const std::size_t ready_before = sent("world_ready").size();
    enter(c.area, c.more);
    EXPECT_EQ(build_calls(), c.layers);
    // The effect layer is the map's, set up as the current one, and comes before the lighting.
    ASSERT_TRUE(world->vfx);
    EXPECT_EQ(world->vfx->get_parent(), world->map);
    // In the second round this also shows that the homestead's effect layer has taken the place of
    // the town's as the current one.
    EXPECT_EQ(Vfx::inst(), world->vfx);
    ASSERT_TRUE(world->lighting);
    EXPECT_LT(world->vfx->index_in_parent(), world->lighting->index_in_parent());
    ASSERT_TRUE(world->col);
    EXPECT_EQ(world->col->w, docs[c.area]["width"].get<int>()) << "the collision grid is the new map's";
    // An ASSERT, because the next line calls back(), which needs at least one message.
    ASSERT_EQ(sent("world_ready").size(), ready_before + 1);
    EXPECT_EQ(sent("world_ready").back(), Json({{"z", 0}}));
    EXPECT_TRUE(world->active());
    EXPECT_FALSE(world->hud->covered());
    // The cover went up with the title first and came down after everything else.
    const auto& lines = StandInLog::lines();
    // The checks below read the first, the last and the last but one line, so fewer than two would
    // reach outside the log.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "hud.loading The " + c.area);
    // The same call raises and lifts the cover: with a title it covers, with an empty one it
    // uncovers. The entry is reported to the HUD just before the cover goes.
    EXPECT_EQ(lines.back(), "hud.loading ");
    EXPECT_EQ(*(lines.end() - 2), "hud.entered " + c.area);
  }
}

TEST_F(WorldEntryTest, TheMapDrawingIsTheRootsFirstChildAndTheHeroStandsOnIt) {
  enter("town");
  ASSERT_NE(world->map, nullptr);
  EXPECT_EQ(world->root->child_at(0), world->map);
  ASSERT_TRUE(world->me);
  EXPECT_EQ(world->me_id, "p1");
  EXPECT_DOUBLE_EQ(world->me->x, 100);
  EXPECT_DOUBLE_EQ(world->me->y, 120);
  EXPECT_EQ(world->me->f, "east");
  EXPECT_DOUBLE_EQ(world->me->stamina, WorldScreen::STAMINA_MAX);
  // The cast gives null both for an empty pointer and for an entity of another type, so the ASSERT
  // below covers the two cases at once.
  auto* hero = dynamic_cast<CharEnt*>(world->ents["p1"].get());
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->is_me);
  EXPECT_EQ(hero->get_parent(), world->map->actors);
  EXPECT_EQ(hero->position(), engine::Vec2(100, 120));
  // Out of town the hero carries the sword in hand.
  EXPECT_EQ(engine::jstr(hero->look, "weapon"), "sword");
}

TEST_F(WorldEntryTest, InASafeZoneTheHeroCarriesItsWeaponOnItsBack) {
  // The zone spans 0 to 400 both ways and the hero enters at (100, 120), so it is inside from the
  // first moment.
  enter("town", Json{{"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 400}, {"h", 400}}})}});
  auto* hero = dynamic_cast<CharEnt*>(world->ents["p1"].get());
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(engine::jstr(hero->look, "back"), "sword");
  // The sword has to move, not be doubled: it is on the back and no longer in the hand. Reading a
  // missing key here also yields null, so a removed "weapon" passes as well as a null one.
  EXPECT_TRUE(hero->look["weapon"].is_null());
  // What the server sent is remembered as it came.
  EXPECT_EQ(engine::jstr(world->looks["p1"], "weapon"), "sword");
}

TEST_F(WorldEntryTest, OfTwoQuickEntriesOnlyTheSecondBuildsAndIsReported) {
  // The path must be held before the event, or the town's document could arrive and its build
  // begin before the second entry.
  held.insert("/maps/town.json");
  event("world_enter", entry("town"));
  frames(6);
  EXPECT_TRUE(world->hud->covered());
  EXPECT_FALSE(world->active());
  // This document is not held, so the second entry runs to its end while the first is still
  // waiting for its own.
  enter("field");
  ASSERT_EQ(sent("world_ready").size(), 1u);
  EXPECT_TRUE(world->active());
  EXPECT_EQ(engine::jstr(world->data, "area"), "field");
  // The late document of the first map changes nothing.
  StandInLog::clear();
  // By now the field is in play. A late reply that still went on to build would show up as a
  // second "world_ready", as a log line naming the town, or as a changed area.
  release("/maps/town.json", json_reply(200, docs["town"]));
  EXPECT_EQ(sent("world_ready").size(), 1u);
  for (const auto& l : StandInLog::lines()) EXPECT_EQ(l.find("town"), std::string::npos) << l;
  EXPECT_TRUE(build_calls().empty());
  EXPECT_EQ(engine::jstr(world->data, "area"), "field");
}

// Unlike the test above, both documents are held, so the overtaken one arrives while the newer
// entry is itself still waiting and no finished map could hide a wrong build.
TEST_F(WorldEntryTest, AnEntryOvertakenBeforeItsDocumentArrivesCreatesNoLayerOfItsOwn) {
  held.insert("/maps/town.json");
  event("world_enter", entry("town"));
  frames(3);
  held.insert("/maps/field.json");
  event("world_enter", entry("field"));
  frames(3);
  release("/maps/town.json", json_reply(200, docs["town"]));
  // The town's document is there, but its entry is no longer the current one, so nothing is built
  // or reported until the field's arrives.
  EXPECT_TRUE(sent("world_ready").empty());
  EXPECT_TRUE(StandInLog::with_prefix("Water.setup").empty());
  release("/maps/field.json", json_reply(200, docs["field"]));
  EXPECT_EQ(sent("world_ready").size(), 1u);
  // Comparing the whole list proves two things: the field's water was set up once, and the town's
  // not at all.
  EXPECT_EQ(StandInLog::with_prefix("Water.setup"), std::vector<std::string>{"Water.setup field"});
  EXPECT_FALSE(world->hud->covered());
}

TEST_F(WorldEntryTest, AFailedBuildLiftsTheCoverToastsNamesTheAssetAndStaysInactive) {
  enter("town");
  ASSERT_EQ(sent("world_ready").size(), 1u);
  StandInLog::clear();
  enter("nowhere");  // no document is served for it
  EXPECT_EQ(sent("world_ready").size(), 1u);
  EXPECT_FALSE(world->active());
  EXPECT_FALSE(world->hud->covered());
  EXPECT_TRUE(StandInLog::with_prefix("Water.setup").empty());
  // A build that fails has already taken the old map down, unlike a refused entry, which leaves it
  // standing. count() looks without adding the key, as operator[] would.
  EXPECT_EQ(world->ents.count("p1"), 0u);  // the old map is gone
  EXPECT_TRUE(toast_shows(WorldScreen::LOAD_FAILED_TEXT));
  EXPECT_TRUE(logged("/maps/nowhere.json"));
  // The next entry loads as usual.
  enter("field");
  // Two in all: one from the town and one from the field, none from the failed entry between them.
  EXPECT_EQ(sent("world_ready").size(), 2u);
  EXPECT_TRUE(world->active());
}

TEST_F(WorldEntryTest, ShrineAndHomesteadExistOnlyOnTheMapsThatHaveThem) {
  const Json shrine_door = Json::array({{{"k", "shrine"}, {"x", 64}, {"y", 32}, {"w", 32}, {"h", 32}}});
  struct Case {
    std::string area;
    Json more;
    bool shrine, plot;
  };
  // The rows run one after another in the same world, so a row without a shrine or plot after one
  // that had it also proves that the old one went away. A plot counts when it is a dictionary,
  // even an empty one; a text in its place does not.
  const std::vector<Case> cases{
      {"farm", Json{{"plot", {{"w", 8}}}, {"doors", shrine_door}}, true, true},
      {"town", Json::object(), false, false},
      {"farm", Json{{"plot", "not a dictionary"}}, false, false},
      {"field", Json{{"doors", shrine_door}}, true, false},
      {"farm", Json{{"plot", Json::object()}}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area + " " + engine::json_dump(c.more));
    enter(c.area, c.more);
    ASSERT_TRUE(world->active());
    EXPECT_EQ(world->shrine != nullptr, c.shrine);
    EXPECT_EQ(world->plot != nullptr, c.plot);
    // The shrine stands midway across its door: 64 + 32 / 2 = 80. Its y of 37 is 5 past the door's
    // own y of 32, not at the middle, which would be 48.
    if (world->shrine) {
      EXPECT_EQ(world->shrine->get_parent(), world->map->actors);
      EXPECT_EQ(world->shrine->position(), engine::Vec2(80, 37));
    }
  }
}

TEST_F(WorldEntryTest, DoorSoundsMarkTheWayIntoAndOutOfInteriors) {
  struct Step {
    std::string area;
    bool interior;
    std::vector<std::string> sounds;  // played by this entry
  };
  // The order matters, since the sound depends on the map left as well as the one entered. Going
  // from house to house opens a door again and closes none; "door close" needs an interior behind
  // and none ahead; town to field is silent.
  const std::vector<Step> steps{
      {"town", false, {}},
      {"house", true, {"door open"}},
      {"house", true, {"door open"}},
      {"town", false, {"door close"}},
      {"field", false, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.area);
    // played() keeps growing over the entries, so the sounds of this one are those past the count
    // taken here.
    const std::size_t before = world->sfx->played().size();
    enter(s.area, Json{{"meta", {{"id", s.area}, {"interior", s.interior}}}});
    ASSERT_TRUE(world->active());
    std::vector<std::string> now(world->sfx->played().begin() + long(before), world->sfx->played().end());
    EXPECT_EQ(now, s.sounds);
  }
}

TEST_F(WorldEntryTest, LooksAndTheServerClockOutliveTheMapButEntitiesDoNot) {
  enter("town");
  // Neither record came with the entry: they stand for things learnt during play. The look must
  // survive the next map, the mob's fixed data must not.
  world->looks["c7"] = Json{{"body", "dark"}};
  world->mob_static["m1"] = Json{{"n", "Wolf"}};
  auto* hero = world->ents["p1"].get();
  ASSERT_NE(hero, nullptr);
  enter("field",
        Json{{"me", {{"id", 7}, {"x", 50}, {"y", 60}, {"look", {{"body", "light"}, {"hair", "red"}}}}}});
  frames(2);
  EXPECT_EQ(world->looks["c7"], Json({{"body", "dark"}}));
  // The look of the first map's player, kept under its old id although the player is now "7".
  EXPECT_EQ(world->looks["p1"], Json({{"body", "light"}, {"weapon", "sword"}}));
  // The id was sent as the number 7 and is used as the text "7" for looks, me_id and entities
  // alike.
  EXPECT_EQ(world->looks["7"], Json({{"body", "light"}, {"hair", "red"}}));
  EXPECT_TRUE(world->mob_static.empty());
  EXPECT_EQ(world->me_id, "7");
  EXPECT_EQ(world->ents.count("p1"), 0u);
  auto* me = dynamic_cast<CharEnt*>(world->ents["7"].get());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(engine::jstr(me->look, "hair"), "red");
  // This entry's "me" has no "f", so the hero faces south by default.
  EXPECT_EQ(me->facing, "south");
}

TEST_F(WorldEntryTest, AnEntryWithoutAUsablePlayerIsRefusedAndTheMapStays) {
  enter("town");
  MapView* kept = world->map;
  ASSERT_TRUE(world->active());
  const std::vector<std::pair<const char*, Json>> fixtures{
      {"no me",
       [] {
         // The key is taken out altogether here; a "me" that is present but null is a row of its
         // own.
         Json d = entry("field");
         d.erase("me");
         return d;
       }()},
      {"me is text", entry("field", Json{{"me", "p1"}})},
      {"me is a list", entry("field", Json{{"me", Json::array({1, 2})}})},
      {"me is null", entry("field", Json{{"me", nullptr}})},
      {"me without id", entry("field", Json{{"me", {{"x", 5}, {"y", 5}}}})},
      {"me with a null id", entry("field", Json{{"me", {{"id", nullptr}, {"x", 5}}}})},
      {"me with an empty id", entry("field", Json{{"me", {{"id", ""}, {"x", 5}}}})},
      {"me with a list id", entry("field", Json{{"me", {{"id", Json::array()}}}})},
      {"not a dictionary", Json("world")},
  };
  for (const auto& [what, d] : fixtures) {
    SCOPED_TRACE(what);
    logs.clear();
    StandInLog::clear();
    // The cover is raised by hand so that finding it lifted below proves the refusal lifts it.
    // Otherwise a player whose entry was refused would stay behind the cover.
    world->hud->loading("…");  // as after a "world_leave"
    event("world_enter", d);
    frames(4);
    EXPECT_EQ(world->map, kept);
    EXPECT_TRUE(world->active());
    EXPECT_FALSE(world->hud->covered());
    // Taking a map down would log at least "Ambience.stop". The message calls front() on a list
    // that should be empty, which is fine because gtest evaluates it only when the check fails.
    EXPECT_TRUE(build_calls().empty()) << build_calls().front();  // nothing torn down
    EXPECT_TRUE(logged("world_enter refused"));
    EXPECT_NE(world->ents["p1"].get(), nullptr);
  }
  // The one message is from the town at the start; the nine refused entries added none.
  EXPECT_EQ(sent("world_ready").size(), 1u);
}

TEST_F(WorldEntryTest, LeavingCoversTheMapWithoutTearingItDown) {
  for (const char* ev : {"world_leave", "game_stopped"}) {
    SCOPED_TRACE(ev);
    enter("town");
    MapView* kept = world->map;
    // Cleared after entering, so that the build calls checked below could come only from the leave
    // event.
    StandInLog::clear();
    event(ev);
    EXPECT_FALSE(world->active());
    EXPECT_TRUE(world->hud->covered());
    EXPECT_EQ(world->hud->cover_title(), "…");
    EXPECT_EQ(world->map, kept);
    EXPECT_TRUE(build_calls().empty());
  }
}

// Behind the login and the menu, with no map in play, the interface over the world and the
// atmosphere stand still; shown, or with a map in play behind a menu, they run.
TEST_F(WorldEntryTest, TheInterfaceOverTheWorldRunsOnlyWhileShownOrInPlay) {
  auto runs = [this] { return world->hud->can_process() && world->atmo->can_process(); };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool running;
  };
  // Each step acts on the state the last one left, so the order is part of the test. After
  // "world_leave" the map is no longer in play, and a hidden screen stands still again; showing it
  // is enough to set it running.
  const Step steps[] = {
      {"hidden, no map", [this] { world->hide(); }, false},
      {"shown, no map", [this] { world->show(); }, true},
      {"hidden, a map in play", [this] { world->hide(); enter("town"); }, true},
      {"left, hidden", [this] { event("world_leave"); }, false},
      {"shown again", [this] { world->show(); }, true},
  };
  for (const Step& step : steps) {
    step.change();
    frames(1);
    EXPECT_EQ(runs(), step.running) << step.what;
  }
}

TEST_F(WorldEntryTest, TheRunLogNamesEveryMapEntered) {
  auto* diag = Diag::inst();
  ASSERT_NE(diag, nullptr);
  enter("town");
  // The name in the log is the entry's "map"; without it the "area" is used, and without either a
  // "?".
  Json by_area = entry("field");
  by_area.erase("map");
  event("world_enter", by_area);
  Json nameless = entry("town");
  nameless.erase("map");
  nameless.erase("area");
  // Sent with no frames run since the field's entry, which it overtakes. Both must still be in the
  // log, so the line is written when an entry comes in, not when its map is finished.
  event("world_enter", nameless);
  frames(6);
  std::vector<std::string> entered;
  for (const auto& row : diag->recent()) {
    // Cutting the row at the phrase drops whatever stands before it, so the comparison holds from
    // there to the row's end.
    if (auto at = row.find("enter map "); at != std::string::npos) entered.push_back(row.substr(at));
  }
  EXPECT_EQ(entered, (std::vector<std::string>{"enter map town", "enter map field", "enter map ?"}));
}

TEST_F(WorldEntryTest, SelfStateReachesTheHudOnlyWhenItHasSomething) {
  enter("town", Json{{"self", {{"gold", 5}}}});
  EXPECT_EQ(world->self_state, Json({{"gold", 5}}));
  // The entry's own "self" already reached the HUD once, so the counts below start from one.
  EXPECT_EQ(StandInLog::count("hud.set_self"), 1u);
  event("world_self", Json::object());
  event("world_self", Json("text"));
  // Neither an empty dictionary nor a text is passed on; the gold of 5 stays until a state with
  // content replaces it.
  EXPECT_EQ(StandInLog::count("hud.set_self"), 1u);
  event("world_self", Json{{"gold", 9}});
  EXPECT_EQ(world->self_state, Json({{"gold", 9}}));
  EXPECT_EQ(StandInLog::count("hud.set_self"), 2u);
}

TEST_F(WorldEntryTest, NpcsStandWhereTheyAreWithTheLookOfTheirKey) {
  enter("town",
        Json{{"npcs",
              Json::array({
                  {{"id", "npc0"}, {"x", 400}, {"y", 50}, {"look", "guard"}, {"n", "Bran"}, {"f", "west"}},
                  {{"id", "npc1"},
                   {"x", 80},
                   {"y", 90},
                   {"cx", 84},
                   {"cy", 93},
                   {"look", "nobody"},
                   {"n", "Tess"},
                   {"r", true}},
                  {{"id", 2}, {"x", 10}, {"y", 10}},
                  "not a record",
              })}});
  // Four records give three NPCs: the text is skipped without stopping the others. The numeric id
  // 2 is found under "2".
  ASSERT_EQ(world->npcs.size(), 3u);
  auto* bran = world->npcs["npc0"].get();
  auto* tess = world->npcs["npc1"].get();
  auto* third = world->npcs["2"].get();
  ASSERT_TRUE(bran && tess && third);
  EXPECT_EQ(bran->kind, "npc");
  EXPECT_EQ(bran->facing, "west");
  EXPECT_EQ(bran->position(), engine::Vec2(400, 50));  // far from the player: it keeps its own facing
  EXPECT_EQ(engine::jstr(bran->look, "body"), "guard");
  EXPECT_EQ(bran->name_label()->text(), "Bran");
  EXPECT_EQ(bran->get_parent(), world->map->actors);
  // Where "cx" and "cy" are given the NPC stands there, while "x" and "y" stay its home: Tess
  // stands at (84, 93) and her hx and hy below are (80, 90).
  EXPECT_EQ(tess->position(), engine::Vec2(84, 93));
  EXPECT_EQ(engine::jstr(tess->look, "body"), "merchant");  // an unknown key wears the merchant's look
  EXPECT_EQ(tess->facing, "south");
  // The record is kept whole, as it came, under the NPC's id.
  EXPECT_EQ(world->npc_data["npc1"], engine::jarr(world->data, "npcs")[1]);

  ASSERT_TRUE(tess->npc_life);
  const NpcLife& life = *tess->npc_life;
  EXPECT_DOUBLE_EQ(life.hx, 80);
  EXPECT_DOUBLE_EQ(life.hy, 90);
  EXPECT_DOUBLE_EQ(life.x, 84);
  // The target starts out as the spot where she stands, so she does not set off at once.
  EXPECT_DOUBLE_EQ(life.tx, 84);
  EXPECT_DOUBLE_EQ(life.ty, 93);
  EXPECT_TRUE(life.roam);
  EXPECT_FALSE(bran->npc_life->roam);
  EXPECT_EQ(bran->npc_life->base_f, "west");
  EXPECT_DOUBLE_EQ(life.spd, 26.0);
  // Read after the entry, so it is a little later than the time the NPC's plans were made from.
  // Planned at 10.0, the earliest next step is 11.5; with now read as 10.3 the lower bound is 10.3
  // + 1.5 - 0.5 = 11.3 and still holds. The upper bounds need no slack, since a later now only
  // raises them.
  const double now = double(clock.monotonic_ms()) / 1000.0;
  EXPECT_GE(life.next, now + 1.5 - 0.5);
  EXPECT_LT(life.next, now + 5.5);
  EXPECT_GE(life.chat_at, now + 6.0 - 0.5);
  EXPECT_LT(life.chat_at, now + 20.0);
  EXPECT_EQ(life.work, 0);

  // A map without tables still dresses its NPCs, in an empty look.
  world->_tables = Json::object();
  // With the tables empty neither "guard" nor the merchant's look can be found, so the NPC gets an
  // empty dictionary, not null, and is still created.
  enter("field", Json{{"npcs", Json::array({{{"id", "npc0"}, {"x", 1}, {"y", 2}, {"look", "guard"}}})}});
  // One, not four: the town's three NPCs went with their map.
  ASSERT_EQ(world->npcs.size(), 1u);
  EXPECT_EQ(world->npcs["npc0"].get()->look, Json::object());
}

}  // namespace
}  // namespace nadrel::testing_world
