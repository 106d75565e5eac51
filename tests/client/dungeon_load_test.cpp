// The dungeon card's words, palettes, picture paths and its counted minimum time.
#include "client/world/hud/dungeon_load.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace nadrel {
namespace {

using engine::Json;

// Every field of a card is optional here, and a missing, mistyped or out-of-range one must fall
// back instead of failing. An empty object, and even a bare string, still give palette 0 and level
// 1.
TEST(DungeonCard, KickerMetaAndPalette) {
  struct Case {
    Json card;
    int palette;
    std::string kicker, meta;
  };
  // Region 9 gives palette 6 and region -3 gives palette 0. With floors given, the boss is named
  // just on the last one: floor 1 of 3 leaves Mole Queen out, floor 3 of 3 shows her and also
  // changes the kicker.
  const Case cases[] = {
      {Json::object(), 0, "ENTERING", "Dungeon · Lv 1"},
      {{{"region", 9}, {"level", 20}, {"boss", "Ash Wyrm"}}, 6, "ENTERING", "Dungeon · Lv 20   ·   Boss: Ash Wyrm"},
      {{{"region", -3}, {"kind", "crypt"}, {"boss", ""}}, 0, "ENTERING", "Dungeon · Lv 1"},
      {{{"region", 3}, {"kind", "delve"}, {"floor", 1}, {"floors", 3}, {"level", 8}, {"boss", "Mole Queen"}},
       3, "ENTERING", "Delve · Lv 8   ·   Floor 1 of 3"},
      {{{"kind", "delve"}, {"floor", 3}, {"floors", 3}, {"level", 8}, {"boss", "Mole Queen"}},
       0, "DESCENDING TO FLOOR 3", "Delve · Lv 8   ·   Floor 3 of 3   ·   Boss: Mole Queen"},
      {{{"region", "two"}, {"floor", "x"}}, 0, "ENTERING", "Dungeon · Lv 1"},
      {Json("not a card"), 0, "ENTERING", "Dungeon · Lv 1"},
  };
  for (const Case& c : cases) {
    const auto t = DungeonLoad::texts(c.card);
    EXPECT_EQ(t.palette, c.palette) << c.card;
    EXPECT_EQ(t.kicker, c.kicker) << c.card;
    EXPECT_EQ(t.meta, c.meta) << c.card;
  }
  EXPECT_EQ(DungeonLoad::texts(Json{{"name", "Sunken Vault"}, {"sub", "Tide"}}).name, "SUNKEN VAULT");
  EXPECT_EQ(DungeonLoad::texts(Json{{"name", "Sunken Vault"}, {"sub", "Tide"}}).sub, "Tide");
}

TEST(DungeonCard, BossPicturePathsTakeOnlyPlainIds) {
  EXPECT_EQ(DungeonLoad::boss_path("stone_golem-2"), "/images/monsters/Transparent/3x%20Size/stone_golem-2.png");
  // A refused id yields an empty path, not a cleaned-up one, so a slash, a dot, a space or a
  // percent sign cannot alter the picture's address.
  for (const char* bad : {"", "../secret", "a/b", "a b", "a%2Fb", "a?b", "ä"}) EXPECT_EQ(DungeonLoad::boss_path(bad), "") << bad;
}

class DungeonCardClock : public testing::Test {
 protected:
  void SetUp() override {
    tree = std::make_unique<engine::SceneTree>(clock);
    card = tree->root()->make_child<DungeonLoad>();
    card->rng.set_seed(3);
  }
  // Time moves in 10 ms frames, so timers and fades pass through their middle states. The added
  // 0.5 rounds the count; plain truncation would lose a frame when s * 100 falls just below a
  // whole number.
  void run(double s) {
    for (int i = 0; i < int(s * 100 + 0.5); ++i) {
      clock.advance_ms(10);
      tree->step();
    }
  }
  // Declared before the tree that is built on it, so it is destroyed after the tree.
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  DungeonLoad* card = nullptr;
};

TEST_F(DungeonCardClock, HoldLeftCountsTheMinimumAndHideFades) {
  EXPECT_EQ(card->hold_left(), 0);
  EXPECT_FLOAT_EQ(card->glow.g, 0.6f);
  card->hide_card();
  EXPECT_FALSE(card->visible()) << "hiding a hidden card does nothing";
  card->show_card({{"region", 4}});
  EXPECT_TRUE(card->visible());
  EXPECT_FLOAT_EQ(card->glow.g, 0.45f);
  EXPECT_NE(std::find(DungeonLoad::TIPS.begin(), DungeonLoad::TIPS.end(), card->tip()), DungeonLoad::TIPS.end());
  run(1.2);
  // The minimum is 3 s: 1.2 s have run, which leaves 1.8.
  EXPECT_NEAR(card->hold_left(), 1.8, 1e-6);
  EXPECT_EQ(card->dots_text().substr(0, 10), "DESCENDING");
  card->hide_card();
  // Hiding drops the remaining minimum to zero at once, although the card stays visible while it
  // fades.
  EXPECT_EQ(card->hold_left(), 0);
  run(0.2);
  EXPECT_TRUE(card->visible()) << "still fading";
  // A new card during the fade stops it: opaque and shown again.
  card->show_card({{"region", 1}});
  run(0.5);
  EXPECT_TRUE(card->visible());
  EXPECT_FLOAT_EQ(card->modulate().a, 1.0f);
  EXPECT_TRUE(card->active);
  card->hide_card(0);
  EXPECT_FALSE(card->visible()) << "a zero fade hides at once";
  run(5);
  EXPECT_FALSE(card->visible());
}

TEST_F(DungeonCardClock, TheDotsGainOneEveryFourTenths) {
  card->show_card(Json::object());
  std::set<std::size_t> seen;
  // Two seconds cover the whole 1.6 s cycle of four texts. Without the wrap back to no dots, a
  // count above 3 would turn up in the set.
  for (int i = 0; i < 20; ++i) {
    run(0.1);
    // DESCENDING is ten bytes long, so the rest of the size is the number of dots.
    seen.insert(card->dots_text().size() - 10);
  }
  EXPECT_EQ(seen, (std::set<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace nadrel
