// The party records read the way the inventory window needs them: slot items from member-record
// shapes, the slot a piece goes to, comparison lines, the bag reply, and the acknowledged-request
// wrapper over a stand-in sender (answer, refusal, no record, disconnect, time-out).
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/party_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace nadrel {
namespace {

using engine::Json;

// Builds an amulet, ring or bracelet record. With no total given the key is left out altogether,
// which lets a test reach the fallback from "total" to "bonus".
Json acc(const char* name, const char* stat, int bonus, Json total = nullptr) {
  Json a = {{"name", name}, {"tier", "uncommon"}, {"bonus", bonus}, {"stat", stat}};
  if (!total.is_null()) a["total"] = total;
  return a;
}

TEST(PartyGearSlotItem, FromMemberShapes) {
  // Two shapes sit side by side: the weapon is spread over flat "weapon_" keys, while accessories
  // are nested records, with rings held in a list whose index is the slot number.
  const Json member = {
      {"weapon_name", "Iron Sword"}, {"weapon_tier", "epic"}, {"weapon_bonus", 12},
      {"weapon_bonus_stats", Json::array({{{"stat_name", "SPD"}, {"value", 2}}})},
      {"weapon_enhancement_level", 3}, {"armor_name", ""}, {"helm_name", 5},
      {"amulet", acc("Gold Amulet", "ATK", 3, 5)},
      {"rings", Json::array({nullptr, acc("Silver Ring", "SPD", 4)})},
      {"bracelets", "none"}};
  const ItemRecord w = PartyGear::slot_item(member, "weapon");
  EXPECT_EQ(w["name"], "Iron Sword");
  EXPECT_EQ(w["item_type"], "weapon");
  EXPECT_EQ(w["tier"], "epic");
  EXPECT_EQ(w["effect_value"], 12);
  // The member names no stat for its weapon, so ATK has to come from the slot itself.
  EXPECT_EQ(w["stat"], "ATK");
  EXPECT_EQ(w["enhancement_level"], 3);
  EXPECT_EQ(w["slot"], "weapon");
  // The effect value 12 plus the one bonus stat of 2 gives 14; the bonus counts although it is for
  // SPD and not for ATK.
  EXPECT_EQ(PartyGear::total(w), 14);
  const ItemRecord am = PartyGear::slot_item(member, "amulet");
  // The record has both bonus 3 and total 5. The total becomes the effect value, and the bonus is
  // kept apart as the rolled base.
  EXPECT_EQ(am["effect_value"], 5);
  EXPECT_EQ(am["rolled_base_stat"], 3);
  EXPECT_EQ(am["item_type"], "amulet");
  // Still 5: the rolled base of 3 is already inside the total and must not be added again.
  EXPECT_EQ(PartyGear::total(am), 5);
  const ItemRecord r1 = PartyGear::slot_item(member, "ring1");
  EXPECT_EQ(r1["effect_value"], 4) << "without total the bonus stands for it";
  EXPECT_EQ(r1["tier"], "uncommon");
  EXPECT_EQ(r1["slot"], "ring1");
  // Empty name, a name that is not text, a null entry, a list that is not one, past the end, no slot.
  for (const char* key : {"armor", "helm", "ring0", "bracelet0", "bracelet1", "boots"}) {
    EXPECT_TRUE(PartyGear::slot_item(member, key).empty()) << key;
  }
  // A member that is not an object gives an empty item instead of throwing.
  EXPECT_TRUE(PartyGear::slot_item(Json("x"), "weapon").empty());
}

TEST(PartyGearAutoSlot, FirstEmptyElseFirst) {
  struct Case {
    Json rings;
    const char* want;
  };
  // One ring at index 0 leaves ring1 free, and a null at index 0 counts as free even with a ring
  // behind it. With both taken, ring0 is the one to be replaced.
  for (const Case& c : {Case{Json::array(), "ring0"}, Case{Json::array({acc("A", "DEF", 1)}), "ring1"},
                        Case{Json::array({nullptr, acc("A", "DEF", 1)}), "ring0"},
                        Case{Json::array({acc("A", "DEF", 1), acc("B", "DEF", 1)}), "ring0"}}) {
    EXPECT_EQ(PartyGear::auto_slot(Json{{"rings", c.rings}}, "ring"), c.want) << c.rings.dump();
  }
  // A missing list reads as an empty one. A type with a single slot gives its own name, and a type
  // that is not worn gives an empty string.
  EXPECT_EQ(PartyGear::auto_slot(Json::object(), "bracelet"), "bracelet0");
  EXPECT_EQ(PartyGear::auto_slot(Json::object(), "helm"), "helm");
  EXPECT_EQ(PartyGear::auto_slot(Json::object(), "potion"), "");
}

TEST(PartyGearCompare, Cases) {
  const Json weapon_worn = {{"weapon_name", "Old [b]Blade"}, {"weapon_bonus", 12}};
  // Worth 10 + 3 + 2 = 15: bonus stats count even without a stat name. Against the worn weapon's
  // 12 that is the +3 expected below, and against an empty slot the full +15.
  const Json bag_weapon = {{"name", "Iron Sword"}, {"item_type", "weapon"}, {"effect_value", 10},
                           {"bonus_stats", Json::array({{{"value", 3}}, {{"value", 2}}})}};
  const Json amulet_worn = {{"amulet", acc("Gold Amulet", "ATK", 3)}};
  const Json bag_amulet = {{"name", "A"}, {"item_type", "amulet"}, {"effect_value", 5}, {"stat", "SPD"}};
  // With both slots taken the comparison is with ring0, as in auto_slot: 2 against 2 is no change,
  // and the 9 of ring1 plays no part.
  const Json both_rings = {{"rings", Json::array({acc("R0", "DEF", 2), acc("R1", "DEF", 9)})}};
  const Json ring0_only = {{"rings", Json::array({acc("R0", "DEF", 2)})}};
  const Json bag_ring = {{"name", "R"}, {"item_type", "ring"}, {"effect_value", 2}, {"stat", "DEF"}};
  struct Case {
    Json member;
    Json item;
    std::string want;
  };
  const std::string grey = "\n[color=#8b8fa0]vs. equipped ";
  // The "[" in the worn item's name must come out as "[lb]", or the name would open a tag of its
  // own in the rich text. Items with different stats are not netted against each other: the
  // amulets give a line for the 5 SPD gained and then one for the 3 ATK lost.
  const Case cases[] = {
      {weapon_worn, bag_weapon, grey + "Old [lb]b]Blade[/color]\n[color=#6fcf8a]\u25b2 +3 ATK[/color]"},
      {amulet_worn, bag_amulet,
       grey + "Gold Amulet[/color]\n[color=#6fcf8a]\u25b2 +5 SPD[/color]\n[color=#e05555]\u25bc \u22123 ATK[/color]"},
      {both_rings, bag_ring, grey + "R0[/color]\nNo stat change"},
      {ring0_only, bag_ring, grey + "slot is empty[/color]\n[color=#6fcf8a]\u25b2 +2 DEF[/color]"},
      {Json::object(), bag_weapon, grey + "slot is empty[/color]\n[color=#6fcf8a]\u25b2 +15 ATK[/color]"},
      {Json::object(), Json{{"item_type", "potion"}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartyGear::compare(Json::array({c.member}), 0, c.item), c.want) << c.item.dump();
  }
  // An index with no member behind it gives no text, both for an empty party and for one past the
  // last member.
  EXPECT_EQ(PartyGear::compare(Json::array(), 0, bag_weapon), "");
  EXPECT_EQ(PartyGear::compare(Json::array({weapon_worn}), 1, bag_weapon), "");
}

TEST(InventoryReplyRead, NonRecordsAreEmpty) {
  // The number 3 among the items is dropped, and text in place of a list gives an empty list. An
  // empty object still counts as a record, so "materials" keeps its one entry.
  const EquippableReply r = EquippableReply::from(
      Json{{"items", Json::array({{{"name", "S"}}, 3})}, {"other", "x"}, {"materials", Json::array({Json::object()})}});
  EXPECT_EQ(r.items.size(), 1u);
  EXPECT_TRUE(r.other.empty());
  EXPECT_EQ(r.mats.size(), 1u);
  EXPECT_TRUE(EquippableReply::from(Json::array()).items.empty());
}

// One captured send. Keeping the acknowledgement lets the test fire it late, twice or out of
// order.
struct Sent {
  std::string event;
  Json data;
  SocketIO::AckFn ack;
};

TEST(AckedRequestWait, AnswerRefusalNoRecordLostAndTimeout) {
  std::vector<Sent> sent;
  AckedRequest req;
  // Nothing answers by itself: each accepted send adds an entry to sent, and the request stays
  // busy until the test calls that entry's ack, reports a loss or moves time on.
  req.sender = [&sent](const std::string& e, const Json& d, SocketIO::AckFn a) { sent.push_back({e, d, a}); };
  std::vector<std::pair<Json, bool>> ends;
  auto done = [&ends](const Json& r, bool answered) { ends.emplace_back(r, answered); };

  // An answer, and a refusal: each frees the wait once.
  ASSERT_TRUE(req.send("party_swap_gear", Json{{"slot", "helm"}}, done));
  EXPECT_TRUE(req.busy());
  EXPECT_FALSE(req.send("party_swap_gear", Json::object(), done)) << "one at a time";
  // The rejected send never reached the sender.
  EXPECT_EQ(sent.size(), 1u);
  sent[0].ack(Json{{"ok", true}});
  EXPECT_FALSE(req.busy());
  sent[0].ack(Json{{"ok", true}});
  ASSERT_EQ(ends.size(), 1u) << "a second acknowledgement is dropped";
  EXPECT_TRUE(ends[0].second);

  ASSERT_TRUE(req.send("e", Json::object(), done));
  sent[1].ack(Json("done"));
  EXPECT_TRUE(ends[1].second);
  EXPECT_EQ(ends[1].first, Json("done")) << "a reply that is no record still ends the wait";

  // The connection lost, then the late acknowledgement: only the loss counts.
  ASSERT_TRUE(req.send("e", Json::object(), done));
  req.lost();
  EXPECT_FALSE(req.busy());
  EXPECT_FALSE(ends[2].second);
  sent[2].ack(Json{{"ok", true}});
  EXPECT_EQ(ends.size(), 3u);

  // The time-out, and the acknowledgement of an older request arriving during a newer one.
  ASSERT_TRUE(req.send("e", Json::object(), done));
  // This leaves half a second of the wait, so the next step of one second runs past the limit.
  req.advance(AckedRequest::TIMEOUT_S - 0.5);
  EXPECT_TRUE(req.busy());
  req.advance(1.0);
  EXPECT_FALSE(req.busy());
  EXPECT_FALSE(ends[3].second);
  ASSERT_TRUE(req.send("e", Json::object(), done));
  // Entry 3 belongs to the request that timed out and entry 4 to the one now waiting, so an
  // acknowledgement must be matched to its own send and not just to the busy state.
  sent[3].ack(Json{{"ok", true}});
  EXPECT_TRUE(req.busy()) << "the old acknowledgement does not end the new wait";
  sent[4].ack(Json{{"ok", true}});
  EXPECT_FALSE(req.busy());
  // Five accepted sends, five endings: each one ends exactly once, however many acknowledgements
  // arrive.
  EXPECT_EQ(ends.size(), 5u);
}

TEST(AckedRequestWait, FreedOwnerDropsTheAnswer) {
  SocketIO::AckFn kept;
  bool called = false;
  {
    // The request dies at the end of this block while kept, declared outside, still holds its
    // acknowledgement. Calling it afterwards must neither touch the dead request nor run the
    // callback.
    AckedRequest req;
    req.sender = [&kept](const std::string&, const Json&, SocketIO::AckFn a) { kept = std::move(a); };
    req.send("e", Json::object(), [&called](const Json&, bool) { called = true; });
  }
  kept(Json{{"ok", true}});
  EXPECT_FALSE(called);
}

TEST(AckedRequestFailure, ReplyRule) {
  struct Case {
    bool ok;
    Json body;
    bool failed;
  };
  // A reply fails when the request itself failed, whatever its body says, or when "error" holds
  // something: non-empty text or true. Empty text, null and 0 do not count, and neither does a
  // body that is no record.
  for (const Case& c : {Case{true, Json{{"ok", true}}, false}, Case{true, Json{{"error", "Nope"}}, true},
                        Case{true, Json{{"error", ""}}, false}, Case{true, Json{{"error", nullptr}}, false},
                        Case{true, Json{{"error", true}}, true}, Case{true, Json{{"error", 0}}, false},
                        Case{false, Json{{"ok", true}}, true}, Case{true, Json("text"), false}}) {
    RequestResult r;
    r.ok = c.ok;
    r.json = c.body;
    EXPECT_EQ(AckedRequest::reply_failed(r), c.failed) << c.ok << c.body.dump();
  }
}

}  // namespace
}  // namespace nadrel
