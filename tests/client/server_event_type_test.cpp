// The server-wide event types: keys, labels and the setting each carries, in the order offered;
// a type the client does not know reads as its own key. And the letters in the administrators'
// list: their attachments line and what became of them.
#include "client/ui/windows/letter_records.h"
#include "client/ui/windows/server_event_type.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using S = ServerEventType::Setting;

// The order of the rows is part of the check, because entry i of all() must match row i in key,
// label and setting.
TEST(ServerEventTypes, KeysLabelsAndSettingsInOrder) {
  struct Row {
    const char* key;
    const char* label;
    S setting;
  };
  const Row rows[] = {
      {"exp_boost", "🔥 EXP Boost", S::multiplier},
      {"gold_boost", "💰 Gold Boost", S::multiplier},
      {"double_drop", "🎁 Double Drops", S::none},
      {"dungeon_discount", "\U0001F5DD\uFE0F Dungeon Discount", S::discount_pct},
      {"free_heal", "✚ Free Healing Day", S::none},
      {"world_boss_rush", "🌍 World Boss Rush", S::none},
      {"holiday", "🎉 Holiday Event", S::none},
      {"custom", "⭐ Custom Event", S::none},
  };
  const auto& all = ServerEventType::all();
  // This stops the test on a size mismatch, because the loop below indexes rows with positions
  // taken from all().
  ASSERT_EQ(all.size(), std::size(rows));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].key, rows[i].key);
    EXPECT_EQ(all[i].label, rows[i].label);
    EXPECT_EQ(all[i].setting, rows[i].setting) << rows[i].key;
    // Comparing addresses shows that find() hands out the entry inside all() itself and not a
    // copy.
    EXPECT_EQ(ServerEventType::find(rows[i].key), &all[i]);
  }
  // For an unknown key find() gives null, while label_of() falls back to the key, so an empty key
  // gives an empty label.
  EXPECT_EQ(ServerEventType::find("lunar_tide"), nullptr);
  EXPECT_EQ(ServerEventType::label_of("lunar_tide"), "lunar_tide");
  EXPECT_EQ(ServerEventType::label_of(""), "");
  EXPECT_EQ(ServerEventType::setting_key(S::multiplier), "multiplier");
  EXPECT_EQ(ServerEventType::setting_key(S::discount_pct), "discount_pct");
  EXPECT_EQ(ServerEventType::setting_key(S::none), "");
}

TEST(AdminLetters, AttachmentsLineAndStatus) {
  const Json gold = {{"kind", "gold"}, {"qty", 300}};
  const Json bow = {{"kind", "item"}, {"name", "Hunting Bow"}, {"qty", 2}};
  struct Case {
    Json letter;
    const char* attached;
    const char* status;
  };
  // The rows fix which status wins when several flags are set: revoked beats claimed, and claimed
  // beats read. The third letter has all three and reads "refunded". In the last row the
  // attachments are a string and "read" is not a boolean, so both count as absent.
  const Case cases[] = {
      {Json{{"attachments", Json::array({gold, bow})}}, "300 gold, 2× Hunting Bow", "waiting"},
      {Json{{"attachments", Json::array({bow})}, {"claimed", true}, {"claimed_by", "Aria"}, {"read", true}}, "2× Hunting Bow",
       "taken by Aria"},
      {Json{{"attachments", Json::array({gold})}, {"revoked", true}, {"claimed", true}, {"read", true}}, "300 gold", "refunded"},
      {Json{{"attachments", Json::array()}, {"read", true}}, "—", "read"},
      {Json{{"read", false}}, "—", "unread"},
      {Json{{"attachments", "gold"}, {"read", "yes"}}, "—", "unread"},
  };
  for (const Case& c : cases) {
    const AdminLetter l = AdminLetter::from(c.letter);
    EXPECT_EQ(l.attachments_text(), c.attached) << c.letter.dump();
    EXPECT_EQ(l.status(), c.status) << c.letter.dump();
  }
  const AdminLetter l = AdminLetter::from(Json{{"created_at", "2026-12-30 10:00"}, {"to", "*"}, {"sender", "NADREL Online"}, {"subject", "Hi"}});
  EXPECT_EQ(l.to, "*");
  EXPECT_EQ(l.created_at, "2026-12-30 10:00");
  // An array holds none of the named fields, yet from() still returns a letter with the default
  // status.
  EXPECT_EQ(AdminLetter::from(Json::array()).status(), "unread");
}

}  // namespace
}  // namespace nadrel
