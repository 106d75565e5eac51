// Art: the manifest lookup with its per-key cache, and the basic-attack table.
#include "client/ui/art.h"

#include "engine/platform/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nadrel {
namespace {

// The skills array is created before the loop, so a hero without skills still carries an empty
// array instead of no entry.
engine::Json hero(const std::string& kind, const std::vector<std::string>& skills) {
  engine::Json s = engine::Json::object();
  s["kind"] = kind;
  s["skills"] = engine::Json::array();
  for (const auto& n : skills) s["skills"].push_back({{"n", n}, {"mp", 5}});
  return s;
}

// The rows fix an order of rules, not of skills: bow, dagger, holy, staff, then sword. A ranged
// hero with Heal and Double Shot gets the bow although Heal is listed first. The kind is matched
// exactly, so "Ranged" falls through to the sword.
TEST(ArtTest, AttackIconFirstMatchWins) {
  struct Case {
    std::string kind;
    std::vector<std::string> skills;
    std::string key;
  };
  for (const Case& c : std::vector<Case>{
           {"ranged", {"Fireball", "Frost Nova"}, "attack:staff"},  // a mage without healing
           {"ranged", {"Fireball", "Mend"}, "attack:holy"},
           {"ranged", {"Holy Light"}, "attack:holy"},
           {"melee", {"Heal"}, "attack:sword"},  // healing counts only for ranged heroes
           {"melee", {"Arrow Shot"}, "attack:bow"},
           {"ranged", {"Heal", "Double Shot"}, "attack:bow"},  // the bow comes first
           {"ranged", {"Quick Strike", "Mend"}, "attack:dagger"},
           {"melee", {"Arrow Shot", "Poison Blade"}, "attack:bow"},
           {"melee", {}, "attack:sword"},
           {"", {}, "attack:sword"},
           {"Ranged", {}, "attack:sword"},
       }) {
    EXPECT_EQ(Art::attack_key(hero(c.kind, c.skills)), c.key) << c.kind;
    // The overload taking bare names has its arguments the other way round and must agree with the
    // one reading the state.
    EXPECT_EQ(Art::attack_key(c.skills, c.kind), c.key) << c.kind;
  }
}

TEST(ArtTest, MalformedHeroStateGetsTheSword) {
  // Each text parses but has the wrong shape. The bare string "Arrow Shot" must not count as a
  // skill, or the bow would come out; a numeric kind keeps Heal from giving holy.
  for (const char* text : {"null", "[]", "{\"skills\": 3}", "{\"skills\": [1, \"Arrow Shot\", {\"n\": 7}]}",
                           "{\"kind\": 5, \"skills\": [{\"n\": \"Heal\"}]}"}) {
    const auto doc = engine::json_parse(text);
    ASSERT_TRUE(doc) << text;
    EXPECT_EQ(Art::attack_key(*doc), "attack:sword") << text;
  }
}

TEST(ArtTest, ManifestKeysLoadOnceAndMissesGiveNone) {
  // Starts from an empty cache, whatever ran earlier in the process.
  Art::reload();
  for (const char* key : {"attack:bow", "attack:dagger", "attack:holy", "attack:staff", "attack:sword",
                          "potion:hp", "potion:mp", "skill:Arrow Shot", "skill:Heal"}) {
    const auto tex = Art::get_tex(key);
    ASSERT_NE(tex, nullptr) << key;
    EXPECT_GT(tex->width(), 0);
    EXPECT_EQ(Art::get_tex(key), tex) << "loaded once per key";
  }
  EXPECT_EQ(Art::get_tex("skill:Nothing Like It"), nullptr);
  EXPECT_EQ(Art::get_tex(""), nullptr);
  EXPECT_EQ(Art::potion("hp"), Art::get_tex("potion:hp"));
  EXPECT_EQ(Art::potion("gold"), nullptr);
  EXPECT_EQ(Art::attack(hero("ranged", {"Mend"})), Art::get_tex("attack:holy"));
  // A skill without its own picture falls back on its effect's.
  EXPECT_EQ(Art::skill("Heal", "fire"), Art::get_tex("skill:Heal"));
  // Two nulls would also compare equal, so the next check is needed to prove a picture was found.
  EXPECT_EQ(Art::skill("Fireball", "fire"), Art::get_tex("effect:fire"));
  EXPECT_NE(Art::skill("Fireball", "fire"), nullptr);
  EXPECT_EQ(Art::skill("Fireball"), nullptr);
  // After a reload the pictures are read again.
  const auto before = Art::get_tex("attack:bow");
  Art::reload();
  const auto after = Art::get_tex("attack:bow");
  // A null would pass the inequality below, so it is ruled out first.
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace nadrel
