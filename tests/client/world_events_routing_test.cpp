// The world screen's routing of server events, on the real services with the placeholder layers
// and HUD recording what they are asked.
#include "tests/client/world_screen_fixture.h"

#include "client/world/sound/sfx.h"
#include "client/world/entities/char_ent.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

// The tests send an event and then look in StandInLog for the lines that the placeholder layers
// and HUD wrote. Log lines pile up until clear is called, so a test that counts them clears the
// log first or allows for the earlier ones.
class WorldEvents : public WorldFixture {
 protected:
  bool has(const std::string& line) const { return StandInLog::count(line) > 0; }
  std::size_t count_prefix(const std::string& p) const { return StandInLog::with_prefix(p).size(); }
};

TEST_F(WorldEvents, TableRowsReachTheHudAndLayers) {
  enter("town");
  ASSERT_TRUE(world->active());
  struct Row {
    std::string name;
    Json payload;
    std::string line;
  };
  // The rows share one entered map and run in order. Several events come with and without their
  // fields to pin the defaults: a respawn time of 10, no gold lost, empty dialog texts. A wait of
  // 125 s is written as 2m 5s, one of 45 s without minutes. A shard without a title is called
  // Shard, and without a bless value gives +0%.
  const std::vector<Row> rows = {
      {"world_pause", {{"fade", true}}, "hud.set_paused 1 fade"},
      {"world_pause", {{"text_ui", true}, {"dungeon", {{"n", "Crypt"}}}}, "hud.set_paused 1 text_ui dungeon"},
      {"world_resume", Json::object(), "hud.set_paused 0"},
      {"world_down", Json::object(), "hud.show_down 10"},
      {"world_down", {{"respawn_in", 4}}, "hud.show_down 4"},
      {"world_respawn", {{"x", 5}, {"y", 6}, {"gold_lost", 12}}, "hud.hide_down 12"},
      {"world_respawn", Json::object(), "hud.hide_down 0"},
      {"world_dialog", {{"name", "Ada"}, {"text", "Hi"}, {"vo", "v1"}}, "hud.npc_dialog Ada | Hi | v1"},
      {"world_dialog", Json::object(), "hud.npc_dialog  |  | "},
      {"world_confirm", {{"q", 1}}, R"(hud.confirm {"q":1})"},
      {"world_boss_event", {{"a", 1}}, R"(hud.boss_event {"a":1})"},
      {"duel_state", {{"s", 2}}, R"(hud.duel_state {"s":2})"},
      {"quest_state", {{"x", 1}}, R"(hud.quest_event quest_state {"x":1})"},
      {"quest_note", {{"x", 2}}, R"(hud.quest_event quest_note {"x":2})"},
      {"tutorial_state", {{"step", 3}}, R"(hud.tutorial_event {"step":3})"},
      {"world_unstuck", {{"ok", false}, {"wait", 125}}, "hud.feed [color=#e05555]Can't do that right now. (2m 5s)[/color]"},
      {"world_unstuck", {{"ok", false}, {"msg", "No"}, {"wait", 45}}, "hud.feed [color=#e05555]No (45s)[/color]"},
      {"world_unstuck", {{"ok", true}}, "hud.feed [color=#ffd75e]You find your way back to town.[/color]"},
      {"shard_restore", {{"region", 9}, {"title", "Ember"}, {"bless", 5}},
       "hud.story_banner Ember restored | Blessing of the Shards \u00b7 your party +5% ATK, INT and max HP | #fff6e0"},
      {"shard_restore", {{"region", -3}}, "hud.story_banner Shard restored | Blessing of the Shards \u00b7 your party +0% ATK, INT and max HP | #9be86a"},
  };
  for (const auto& r : rows) {
    // Without this, a line left by an earlier row could satisfy the check for a later one.
    StandInLog::clear();
    event(r.name, r.payload);
    EXPECT_TRUE(has(r.line)) << r.name << " " << engine::json_dump(r.payload) << " should record " << r.line;
  }
  event("world_pause");
  EXPECT_TRUE(world->paused);
  // A resume may also carry the player's state and position: self replaces self_state, and x and y
  // move the player.
  event("world_resume", {{"self", {{"hp", 3}}}, {"x", 40}, {"y", 44}});
  EXPECT_FALSE(world->paused);
  EXPECT_EQ(world->self_state, (Json{{"hp", 3}}));
  EXPECT_DOUBLE_EQ(world->me->x, 40.0);
  EXPECT_DOUBLE_EQ(world->me->y, 44.0);
  // Only x is sent, so y must keep the 44 from the resume above.
  event("world_unstuck", {{"ok", true}, {"x", 70}});
  EXPECT_DOUBLE_EQ(world->me->x, 70.0);
  EXPECT_DOUBLE_EQ(world->me->y, 44.0);
  // No homestead on this map: its update does nothing.
  StandInLog::clear();
  event("plot_state", {{"tut", {{"a", 1}}}});
  EXPECT_EQ(count_prefix("PlotLayer.apply"), 0u);
  // The tutorial part of the payload is dropped along with the rest when there is no homestead
  // layer.
  EXPECT_EQ(count_prefix("quest.tutorial"), 0u);
  event("game_stopped");
  EXPECT_FALSE(world->active());
}

TEST_F(WorldEvents, HomesteadUpdatesNeedTheLayerAndADictionary) {
  // The plot entry in the map data is what gives this map its homestead layer.
  enter("farm", {{"plot", {{"w", 4}}}});
  ASSERT_TRUE(world->plot);
  StandInLog::clear();
  // An array is not a dictionary, so the update stops before it reaches the layer.
  event("plot_state", Json::array({1}));
  EXPECT_EQ(count_prefix("PlotLayer.apply"), 0u);
  event("plot_state", {{"tut", {{"a", 1}}}});
  EXPECT_EQ(count_prefix("PlotLayer.apply"), 1u);
  EXPECT_TRUE(has(R"(quest.tutorial {"a":1})"));
  // The payload is a dictionary, so the layer is told again and its count rises to 2. The tut
  // value is a string, so the quest count stays at 1.
  event("plot_state", {{"tut", "no"}});
  EXPECT_EQ(count_prefix("PlotLayer.apply"), 2u);
  EXPECT_EQ(count_prefix("quest.tutorial"), 1u);
}

TEST_F(WorldEvents, ToastRepeatsWithinASecondAndAHalfShowOnce) {
  auto shown = [] { return StandInLog::with_prefix("toast ").size(); };
  // The clock moves 16 ms less than asked: 1000 becomes 984 and 1600 becomes 1584, which is still
  // longer than the 1.5 s window.
  auto after = [this](int ms) { clock.advance_ms(ms - 16); };
  event("toast", {{"message", "Hello"}});
  EXPECT_EQ(shown(), 1u);
  EXPECT_TRUE(toast_shows("Hello"));
  after(1000);
  event("toast", {{"message", "Hello"}});
  EXPECT_EQ(shown(), 1u);  // twice, 1 s apart
  after(1000);
  // A bare string counts as the same message as the dictionary form. It comes about 2 s after the
  // first toast, so it would show if the window ran from the first one instead of the latest
  // repeat.
  event("toast", "Hello");
  EXPECT_EQ(shown(), 1u);  // thrice: each repeat restarts the window
  after(1000);
  event("toast", {{"msg", "Other"}});
  EXPECT_EQ(shown(), 2u);
  after(1000);
  event("toast", {{"message", "Hello"}});
  EXPECT_EQ(shown(), 3u);  // a different message between lets it show again
  after(1600);
  event("toast", {{"message", "Hello"}, {"server", true}});
  EXPECT_EQ(shown(), 4u);  // more than 1.5 s later
}

TEST_F(WorldEvents, RewardReportsTheKillStepOnlyForMonsters) {
  struct Row {
    Json payload;
    bool step;
  };
  // A chest gives no kill step, and neither does a boss, whether the field is true or a name. A
  // boss field of false counts as no boss, and an empty payload still reports the step.
  const std::vector<Row> rows = {{{{"enemy", "Wolf"}}, true},
                                 {{{"enemy", "Chest"}}, false},
                                 {{{"enemy", "Wolf"}, {"boss", true}}, false},
                                 {{{"enemy", "Wolf"}, {"boss", "Gorzak"}}, false},
                                 {{{"enemy", "Wolf"}, {"boss", false}}, true},
                                 {Json::object(), true}};
  for (const auto& r : rows) {
    StandInLog::clear();
    event("world_reward", r.payload);  // also while no map is active
    EXPECT_EQ(count_prefix("hud.reward"), 1u);
    EXPECT_EQ(count_prefix("quest.step_done kill"), r.step ? 1u : 0u) << engine::json_dump(r.payload);
  }
}

TEST_F(WorldEvents, GatheredMaterialsFloatAndEmptyOnesOnlyTellTheHud) {
  enter("town");
  // The sound list is not emptied by clearing the log, so the count is taken first and compared
  // after the event.
  const std::size_t sounds = world->sfx->played().size();
  StandInLog::clear();
  event("world_gathered", {{"mats", Json::array()}});
  EXPECT_EQ(world->sfx->played().size(), sounds);
  EXPECT_EQ(count_prefix("float "), 0u);
  EXPECT_EQ(count_prefix("hud.gathered"), 1u);
  event("world_gathered", "junk");
  // The log was not cleared in between, so 2 means the HUD was told once for the empty list and
  // once for the junk payload.
  EXPECT_EQ(count_prefix("hud.gathered"), 2u);

  StandInLog::clear();
  // The string "x" is no material and is skipped, while the entries around it keep their order.
  // Herb has no qty and counts as 1. Tiers 9 and 0 still get a colour.
  event("world_gathered",
        {{"mats", Json::array({{{"qty", 2}, {"name", "Ore"}, {"tier", 9}}, "x", {{"name", "Herb"}, {"tier", 0}},
                               {{"qty", 3}, {"name", "Silk"}, {"tier", 3}}})}});
  EXPECT_EQ(world->sfx->played().back(), "pickup");
  EXPECT_EQ(StandInLog::with_prefix("float "),
            (std::vector<std::string>{"float +2 Ore #c89bff -64 0", "float +1 Herb #d8d0c0 -64 0",
                                      "float +3 Silk #ffd76a -64 0"}));
  EXPECT_EQ(count_prefix("hud.gathered"), 1u);
}

TEST_F(WorldEvents, UnsealOpensOnlyTheDoorsOfThatDungeon) {
  // Doors 0 and 3 share dungeon 2, so the unsealing must not stop at the first match. Door 2 has
  // no dg at all, which matters for the last event.
  Json doors = Json::array({{{"k", "dungeon"}, {"dg", 2}, {"sealed", true}},
                            {{"k", "dungeon"}, {"dg", 3}, {"sealed", true}},
                            {{"k", "door"}, {"sealed", true}},
                            {{"k", "dungeon"}, {"dg", 2}, {"sealed", true}}});
  enter("town", {{"doors", doors}});
  StandInLog::clear();
  event("dungeon_unseal", {{"dg", 2}});
  EXPECT_TRUE(has("Portals.unseal 2"));
  const Json& d = world->data["doors"];
  // Unsealing removes the sealed key instead of setting it to false, so the checks ask whether the
  // key exists.
  EXPECT_FALSE(d[0].contains("sealed"));
  EXPECT_TRUE(d[1].contains("sealed"));
  EXPECT_TRUE(d[2].contains("sealed"));
  EXPECT_FALSE(d[3].contains("sealed"));
  event("dungeon_unseal", Json::object());  // dg -1 unseals the doors without a dungeon
  EXPECT_FALSE(world->data["doors"][2].contains("sealed"));
  EXPECT_TRUE(world->data["doors"][1].contains("sealed"));
}

TEST_F(WorldEvents, PositionWritesNeedThePlayer) {
  // Before any map: no player to move, nothing breaks.
  event("world_correct", {{"x", 1}, {"y", 2}});
  event("world_respawn", {{"x", 1}, {"y", 2}});
  event("world_resume", {{"x", 1}, {"y", 2}});
  EXPECT_FALSE(world->me);
  enter("town");
  event("world_correct", {{"x", 40}, {"y", 50}});
  EXPECT_DOUBLE_EQ(world->me->x, 40.0);
  EXPECT_DOUBLE_EQ(world->me->y, 50.0);
  event("world_respawn", {{"x", 60}, {"y", 70}});
  EXPECT_DOUBLE_EQ(world->me->x, 60.0);
  EXPECT_DOUBLE_EQ(world->me->y, 70.0);
  // Leaving ends the active state but keeps the player object, so its last x of 60 can still be
  // read below.
  event("world_leave");
  event("world_correct", {{"x", 1}, {"y", 1}});  // only while active
  EXPECT_DOUBLE_EQ(world->me->x, 60.0);
}

TEST_F(WorldEvents, SnapshotTextThatIsNoObjectChangesNothing) {
  enter("town");
  const std::size_t n = world->ents.size();
  // These payloads must come before the good snapshot: the first accepted one sets the server
  // offset, and the check that it is unset would then say nothing about them.
  for (const Json& text : {Json("[1,2]"), Json("nonsense {"), Json("5"), Json(""), Json("\"str\"")}) {
    event("world_snap2", text);
    EXPECT_EQ(world->ents.size(), n);
    EXPECT_FALSE(world->srv_off_set());
  }
  // The text holds a valid object, so it is the event name that makes the difference: world_snap2
  // parses text, world_snap does not.
  event("world_snap", "{\"t\":5}");  // "world_snap" takes only dictionaries
  EXPECT_FALSE(world->srv_off_set());
  event("world_snap2", R"({"t":5,"p":[{"id":"q","x":10,"y":12,"n":"Quill"}]})");
  EXPECT_TRUE(world->srv_off_set());
  EXPECT_TRUE(world->ents.count("q"));
  // The newer event also accepts a dictionary that is already parsed.
  event("world_snap2", {{"t", 6}, {"p", Json::array({{{"id", "r"}, {"x", 1}, {"y", 1}}})}});
  EXPECT_TRUE(world->ents.count("r"));
}

TEST_F(WorldEvents, TheWholeStoneBannerComesAfterItsPause) {
  enter("town");
  StandInLog::clear();
  event("shard_whole", {{"story", {{"whole", true}}}});
  EXPECT_EQ(world->data["story"], (Json{{"whole", true}}));
  EXPECT_EQ(count_prefix("hud.story_banner"), 0u);
  // The story data is stored at once, but the banner waits. It must still be absent after 2600 ms
  // and be there once another 300 ms and two frames have passed.
  clock.advance_ms(2600);
  frames(1);
  EXPECT_EQ(count_prefix("hud.story_banner"), 0u);
  clock.advance_ms(300);
  frames(2);
  EXPECT_TRUE(has("hud.story_banner The Duzuduzir is whole | Its light shines over Vadudadoz | #ffe9a8"));
}

}  // namespace
}  // namespace nadrel
