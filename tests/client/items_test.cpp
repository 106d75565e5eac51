/*
 * Checks the functions that turn an item's name or record into a base name, a picture path, markup
 * and plain tooltips, a stat label and gem pixels. The results depend on the arguments alone,
 * except for picture paths, which are read from the shared `MobEnt::tables`; tests that replace
 * those tables put them back. Texts are compared whole, so a change to spacing, colour, order or
 * escaping shows up as a failure.
 */
#include "client/ui/items.h"
#include "client/world/entities/mob_ent.h"

#include <gtest/gtest.h>

#include <string>

namespace nadrel {
namespace {

using engine::Json;

// Small tables that cover both ways to a picture: a name listed directly, and a mythic name made
// of an epithet and a piece.
class ItemsTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = MobEnt::tables;
    // A piece leads to an item name, not to a number: "Blade" gives "Iron Sword", which gives 3.
    MobEnt::tables = Json::parse(R"({
      "ITEM_IMAGES": {"Iron Sword": 3, "Wool Cap": 12},
      "MYTHIC_EPITHETS": ["Ashen", "Dawnforged"],
      "MYTHIC_PIECE_ICON": {"Blade": "Iron Sword", "Crown": "Wool Cap"}
    })");
  }
  void TearDown() override { MobEnt::tables = saved; }
  Json saved;
};

// A base name carries no level, burst or limit mark and no outer spaces. Pictures are looked up by
// it, so a mark left standing would lose the picture.
TEST(ItemsBaseName, StripsEveryMarkToAFixedPoint) {
  EXPECT_EQ(Items::base_name("Iron Sword +1"), "Iron Sword");
  EXPECT_EQ(Items::base_name("Iron Sword +10"), "Iron Sword");
  EXPECT_EQ(Items::base_name("Iron Sword +10 \u2014 LIMIT BREAK"), "Iron Sword");
  EXPECT_EQ(Items::base_name("Iron Sword +7 - MAX Burst"), "Iron Sword");
  // Removing one mark can expose another: the passes repeat until nothing changes.
  EXPECT_EQ(Items::base_name("Iron Sword +1 +10  "), "Iron Sword");
  // The marks are peeled from the end: first +3, then the limit mark, then the burst mark.
  EXPECT_EQ(Items::base_name("Iron Sword - MAX Burst \u2014 LIMIT BREAK +3"), "Iron Sword");
  EXPECT_EQ(Items::base_name("  Potion  "), "Potion");
  EXPECT_EQ(Items::base_name(""), "");
  // Stripping a name that is already stripped must change nothing, even after repeated marks.
  const std::string once = Items::base_name("Iron Sword +1 +1 - MAX Burst - MAX Burst");
  EXPECT_EQ(Items::base_name(once), once);
}

TEST_F(ItemsTables, LevelsAndBurstFormsShareOnePath) {
  for (const char* n : {"Iron Sword", "Iron Sword +1", "Iron Sword +10", "Iron Sword +10 \u2014 LIMIT BREAK",
                        "Iron Sword +5 - MAX Burst"}) {
    EXPECT_EQ(Items::url(n), "/images/items/item3.png") << n;
  }
}

TEST_F(ItemsTables, UrlThroughMythicEpithets) {
  // "+4" goes first. "Ashen Blade" is not listed itself, so it is split into a known epithet and
  // the piece "Blade".
  EXPECT_EQ(Items::url("Ashen Blade +4"), "/images/items/item3.png");
  EXPECT_EQ(Items::url("Dawnforged Crown"), "/images/items/item12.png");
  EXPECT_EQ(Items::url("Rusty Blade"), "");       // not an epithet
  EXPECT_EQ(Items::url("Ashen Gauntlet"), "");    // no such piece
  EXPECT_EQ(Items::url("Unknown"), "");
  MobEnt::tables = Json::object();
  EXPECT_EQ(Items::url("Iron Sword"), "");
  // Tables of the wrong type count as missing: the path comes back empty instead of an error being
  // thrown.
  MobEnt::tables = Json::parse(R"({"ITEM_IMAGES": [1, 2], "MYTHIC_EPITHETS": "Ashen"})");
  EXPECT_EQ(Items::url("Ashen Blade"), "");
}

TEST(ItemsTip, ExactStringsAndColours) {
  struct Case {
    const char* record;
    const char* want;
  };
  // In the staff case a base of 10 and an effect of 16 give (+6), and INT going from 3 to 5 gives
  // (+2). SPD equals its original 4, so it has no arrow, and the bare 7 in the list is skipped. A
  // bonus without a stat name reads "Bonus". The relic has no item type and shows neither base
  // stat nor bonuses, and a bonus list that is a string is ignored.
  const Case cases[] = {
      {R"({"name":"Iron Sword","tier":"common","item_type":"weapon"})",
       "[b][color=#c8c8c8]Iron Sword[/color][/b]\n[color=#8b8fa0]Common  \u00b7  Weapon[/color]\n"
       "[color=#e6dfcf]+0 ATK[/color]"},
      {R"({"name":"Oak Staff +3","tier":"epic","item_type":"weapon","enhancement_level":3,
          "rolled_base_stat":10,"effect_value":16,"base_variance":10,"is_max_burst":true,
          "bonus_stats":[{"stat_name":"SPD","value":4,"is_max_roll":true},{"stat_name":"INT","value":5},7],
          "original_bonus_stats":[{"value":4},{"value":3}]})",
       "[b][color=#ffb347]Oak Staff +3[/color][/b]\n[color=#8b8fa0]Epic  \u00b7  Weapon[/color]\n"
       "[b][color=#44cc66]Enhancement +3[/color][/b]  [color=#cc55ff]\u2605 MAX[/color]\n"
       "[color=#ffd700][color=#8b8fa0]+10[/color] \u2192 +16 ATK \u2605 [color=#44cc66](+6)[/color][/color]\n"
       "[color=#ffd700]+4 SPD \u2605[/color]\n"
       "[color=#ffb347][color=#8b8fa0]+3[/color] \u2192 +5 INT [color=#44cc66](+2)[/color][/color]"},
      {R"({"name":"Cap +2 \u2014 LIMIT BREAK","tier":"legendary","item_type":"helm","enhancement_level":2,
          "stat":"DEF","effect_value":7,"bonus_stats":[{"value":2}]})",
       "[b][color=#c77dff]Cap +2 \u2014 LIMIT BREAK[/color][/b]\n[color=#8b8fa0]Legendary  \u00b7  Helm[/color]\n"
       "[b][color=#44cc66]Enhancement +2[/color][/b]  [color=#ff8844]\u26a1 LIMIT BREAK[/color]\n"
       "[color=#e6dfcf]+7 DEF[/color]\n[color=#c77dff]+2 Bonus[/color]"},
      // Server text is escaped wherever it lands in markup.
      {R"({"name":"[b]Evil","tier":"rare","item_type":"ring","description":"Grants [ATK]",
          "bonus_stats":[{"stat_name":"[color=#ff0000]X","value":1}]})",
       "[b][color=#c8c8c8][lb]b]Evil[/color][/b]\n[color=#8b8fa0]Rare  \u00b7  Ring[/color]\n"
       "[color=#e6dfcf]+0 ATK[/color]\n[color=#e6dfcf]+1 [lb]color=#ff0000]X[/color]\n"
       "[i][color=#c9c3b4]Grants [lb]ATK][/color][/i]"},
      {R"({"name":"Herb","item_type":"material","quantity":5})",
       "[b][color=#c8c8c8]Herb[/color][/b]\n[color=#8b8fa0]Common  \u00b7  Material[/color]\n"
       "[color=#8b8fa0]Quantity: 5[/color]"},
      {R"({"name":"Relic","tier":"mythic","bonus_stats":[{"value":3}]})",
       "[b][color=#ff6a3d]Relic[/color][/b]\n[color=#8b8fa0]Mythic[/color]"},
      {R"({"name":"Ring","tier":"uncommon","item_type":"ring","rolled_base_stat":4,"stat":"Max HP",
          "bonus_stats":"oops"})",
       "[b][color=#5fd38a]Ring[/color][/b]\n[color=#8b8fa0]Uncommon  \u00b7  Ring[/color]\n"
       "[color=#e6dfcf]+4 Max HP[/color]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Items::tip(Json::parse(c.record)), c.want) << c.record;
  // The extra text keeps its leading break, which makes the blank line, while the trailing break
  // and space are trimmed.
  EXPECT_EQ(Items::tip(Json::parse(R"({"name":"A"})"), "\n[color=#ffd700]12 gold[/color]\n "),
            "[b][color=#c8c8c8]A[/color][/b]\n[color=#8b8fa0]Common[/color]\n\n[color=#ffd700]12 gold[/color]");
  // A value that is not an object is treated as a nameless common item.
  EXPECT_EQ(Items::tip(Json::array()), "[b][color=#c8c8c8][/color][/b]\n[color=#8b8fa0]Common[/color]");
}

TEST(ItemsTooltip, PlainLines) {
  EXPECT_EQ(Items::tooltip(Json::parse(R"({"name":"Iron Sword"})")), "Iron Sword");
  // Plain text, so the brackets stay as they are. 3 prints without decimals and 2.5 with them; the
  // missing stat name leaves a trailing space, and the entry "x" is skipped.
  EXPECT_EQ(Items::tooltip(Json::parse(R"({"name":"Tonic","tier":"uncommon","item_type":"mp_potion",
      "description":"Restores [MP]","bonus_stats":[{"value":3,"stat_name":"INT"},{"value":2.5},"x"]})")),
            "Tonic\nUncommon  Mp Potion\nRestores [MP]\n+3 INT\n+2.5 ");
}

TEST(ItemsEffectStat, DerivedFromTypeThenDescription) {
  struct Case {
    const char* record;
    const char* want;
  };
  // A text in `stat` wins, then the type decides, and jewellery falls back to its description.
  // There the order is fixed, not that of the text: "DEF and Max HP" gives Max HP, and "INT, SPD"
  // gives SPD. A number in `stat` is ignored.
  const Case cases[] = {
      {R"({"stat":"SPD","item_type":"weapon"})", "SPD"}, {R"({"item_type":"weapon"})", "ATK"},
      {R"({"item_type":"armor"})", "DEF"},              {R"({"item_type":"helm"})", "DEF"},
      {R"({"item_type":"ring","description":"DEF and Max HP"})", "Max HP"},
      {R"({"item_type":"amulet","description":"INT, SPD"})", "SPD"},
      {R"({"item_type":"ring"})", ""},                  {R"({"stat":5,"item_type":"ring"})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Items::effect_stat(Json::parse(c.record)), c.want) << c.record;
}

TEST(ItemsLists, TiersAndTypes) {
  EXPECT_EQ(Items::tier_hex("epic"), "#ffb347");
  EXPECT_EQ(Items::tier_hex("rare"), "#c8c8c8");
  EXPECT_TRUE(Items::is_consumable("mp_potion"));
  EXPECT_FALSE(Items::is_consumable("weapon"));
  EXPECT_EQ(Items::title_case("mp_potion"), "Mp Potion");
  // Words also break where lower case meets upper case and around digits, and each is then
  // capitalised: potion, MP, 2, x.
  EXPECT_EQ(Items::title_case("potionMP2x"), "Potion Mp 2 X");
}

TEST(ItemsGem, PixelSpotChecks) {
  const auto px = Items::gem_pixels("legendary");  // amber #ffaa00
  // The pixels are rows of 48 with four bytes each, so (14, 12) starts at (12 * 48 + 14) * 4 =
  // 2360.
  auto at = [&](int x, int y) { return std::array<int, 4>{px[(y * 48 + x) * 4], px[(y * 48 + x) * 4 + 1],
                                                           px[(y * 48 + x) * 4 + 2], px[(y * 48 + x) * 4 + 3]}; };
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(24, 3)[3], 0);
  EXPECT_EQ(at(10, 12)[3], 0);                                     // beside the crown
  EXPECT_EQ(at(14, 12)[0], 255);                                   // upper left, 1.15, capped
  // Green is 170 * 1.15 = 195.5, so either way of rounding is accepted. Red would be 293 and stops
  // at 255.
  EXPECT_NEAR(at(14, 12)[1], 196, 1);
  EXPECT_EQ(at(14, 12)[3], 255);
  // The darker facet: 255 * 0.6 = 153 and 170 * 0.6 = 102.
  EXPECT_EQ(at(30, 25), (std::array<int, 4>{153, 102, 0, 255}));  // lower right, 0.6
  EXPECT_EQ(at(16, 10), (std::array<int, 4>{255, 255, 255, 230}));
  const auto common = Items::gem_pixels("rare");
  EXPECT_EQ(common, Items::gem_pixels("common"));
}

TEST(ItemsPackagedTables, ThePackagedFileNamesPictures) {
  const Json saved = MobEnt::tables;
  // Emptied first, so the paths below can only come from the file that is loaded next.
  MobEnt::tables = Json::object();
  ASSERT_TRUE(MobEnt::load_tables());
  // The numbers from here on belong to the packaged data, so renumbering pictures there means
  // changing them here.
  EXPECT_EQ(Items::url("Iron Sword +7"), "/images/items/item1.png");
  EXPECT_EQ(Items::url("Ashen Blade"), "/images/items/item7.png");
  // Takes the whole way: marks stripped, epithet split off, piece turned into an item name, then
  // its number.
  EXPECT_EQ(Items::url("Voidborn Loop +3 — LIMIT BREAK"), "/images/items/item15.png");
  EXPECT_EQ(Items::url("Mana Potion"), "/images/items/item18.png");
  MobEnt::tables = saved;
}

}  // namespace
}  // namespace nadrel
