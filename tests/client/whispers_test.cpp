// The whisper hub on the client's own services with a scripted website: panels that open for a
// received whisper, history merged without doubles, unread counts on the tabs, closing and
// opening again, labels, the stepped places of panels, groups with encoded ids, and blocking.
#include "client/ui/windows/whispers.h"
#include "tests/client/login_fixture.h"

#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

namespace nadrel::testing_login {
namespace {

// Builds a pm_received payload in the server's shape: a sender record, a recipient record, the
// text and the time. An empty account is left out altogether, so a test that omits it covers a
// sender with no account key at all.
Json whisper(const std::string& from, const std::string& from_name, const std::string& to, const std::string& text,
             const std::string& time = "10:00", const std::string& account = "") {
  Json f{{"pid", from}, {"name", from_name}};
  if (!account.empty()) f["account"] = account;
  return {{"from", f}, {"to", {{"pid", to}, {"name", "Me"}}}, {"message", text}, {"time", time}};
}

// Counts by node name in the panel's "Bubbles" column. A null panel or a missing column gives 0,
// and bubbles queued for deletion are skipped, so a redraw that replaces them is not counted
// twice.
size_t bubbles(engine::Control* panel) {
  auto* col = panel ? panel->find_child("Bubbles") : nullptr;
  size_t n = 0;
  if (col)
    for (const auto& c : col->children())
      n += c->name() == "Bubble" && !c->is_queued_for_deletion();
  return n;
}

class WhispersTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ui->set_screen({1280, 800});
    // The first entry whose key ends the URL answers, so "/api/whisper/block" does not catch a
    // call to "/api/whisper/blocks". Anything unscripted still succeeds, with an empty object.
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      for (const auto& [suffix, reply] : replies)
        if (r.url.ends_with(suffix)) return json_reply(200, reply);
      return json_reply(200, Json::object());
    };
    game->pid = "p_me";
    hub = root()->make_child<WhisperHub>();
    frames(2);
  }
  // Raises the event on the game itself, with no socket in between. The four frames give a request
  // made by the handler time to be answered and applied before the test looks.
  void event(const std::string& name, const Json& data) {
    game->server_event.emit(name, data);
    frames(4);
  }
  // Pairs of URL ending and reply, read at each request, so a test may fill this in after set-up
  // but must do so before the call it wants answered.
  std::vector<std::pair<std::string, Json>> replies;
  WhisperHub* hub = nullptr;
};

TEST_F(WhispersTest, AReceivedWhisperOpensItsPanelAndTheHistoryDoesNotDoubleIt) {
  // The history repeats the live whisper in a different form: "psst" at 10:00 sits under "message"
  // and has no sender name. The merge has to recognise it all the same.
  replies = {{"/api/whisper/history/p%7C7",
              {{"messages", Json::array({Json{{"from", "p|7"}, {"from_name", "Mira"}, {"text", "older"}, {"time", "9:00"}},
                                         Json{{"from", "p|7"}, {"message", "psst"}, {"time", "10:00"}}})}}}};
  event("pm_received", whisper("p|7", "Mira", "p_me", "psst", "10:00", "Mira"));
  ASSERT_TRUE(hub->panel_of("p|7"));
  EXPECT_EQ(hub->convos["p|7"].name, "Mira") << "an account equal to the name is not repeated";
  EXPECT_EQ(hub->tab_of("p|7")->text(), "💬 Mira") << "opening cleared the count";
  ASSERT_EQ(http.calls_to("/api/whisper/history/p%7C7").size(), 1u) << "the pid is percent-encoded";
  const auto& msgs = hub->convos["p|7"].messages;
  // Two and not three: the live "psst" matches the history's second entry by sender, text and
  // time, so it is not added again after "older".
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].text, "older");
  EXPECT_EQ(msgs[1].name, "Mira") << "a missing sender name is the peer's";
  EXPECT_EQ(bubbles(hub->panel_of("p|7")), 2u);

  // One's own line joins the conversation without a count; another's raises it while open.
  event("pm_sent", {{"from", {{"pid", "p_me"}, {"name", "Me"}}}, {"to", {{"pid", "p|7"}, {"name", "Mira"}}},
                    {"message", "hi"}, {"time", "10:01"}});
  EXPECT_EQ(hub->tab_of("p|7")->text(), "💬 Mira");
  event("pm_received", whisper("p|7", "Mira", "p_me", "again", "10:02"));
  EXPECT_EQ(hub->tab_of("p|7")->text(), "💬 Mira  (1)");
  // The two merged lines, one's own "hi" and the new "again" make four.
  EXPECT_EQ(bubbles(hub->panel_of("p|7")), 4u);
  hub->tab_of("p|7")->clicked.emit(engine::MOUSE_LEFT);
  frames(1);
  EXPECT_EQ(hub->tab_of("p|7")->text(), "💬 Mira");

  // Closing forgets it; opening again asks again, and what the server does not return is gone.
  hub->tab_of("p|7")->clicked.emit(engine::MOUSE_RIGHT);
  frames(2);
  EXPECT_FALSE(hub->convos.contains("p|7"));
  hub->open("p|7", "Mira");
  frames(4);
  EXPECT_EQ(http.calls_to("/api/whisper/history/p%7C7").size(), 2u);
  // Back to two: "hi" and "again" lived only in the conversation that closing threw away, and the
  // scripted history never held them.
  EXPECT_EQ(hub->convos["p|7"].messages.size(), 2u);
}

// A line one sent oneself is filed under the recipient, here p2, because the sender is the
// player's own pid. It makes a conversation and no panel.
TEST_F(WhispersTest, OwnLinesOpenNothingAndLabelsCarryAnOtherAccount) {
  event("pm_sent", {{"from", {{"pid", "p_me"}, {"name", "Me"}}},
                    {"to", {{"pid", "p2"}, {"name", "Bob"}, {"account", "bobby"}}}, {"message", "hey"}});
  ASSERT_TRUE(hub->convos.contains("p2"));
  EXPECT_FALSE(hub->panel_of("p2"));
  EXPECT_EQ(hub->convos["p2"].unread, 0);
  EXPECT_EQ(hub->convos["p2"].name, "Bob (bobby)");
  // The sender is a bare string here instead of a record with a pid, so the count stays at the one
  // line sent above.
  event("pm_received", {{"from", "p2"}, {"to", {{"pid", "p_me"}}}, {"message", "x"}});
  EXPECT_EQ(hub->convos["p2"].messages.size(), 1u) << "a peer that is not a record is ignored";
}

TEST_F(WhispersTest, PanelsOpenedInTurnStepUpAndLeft) {
  hub->open("a", "A");
  hub->open("b", "B");
  hub->open("c", "C");
  frames(2);
  const char* ids[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    const engine::Vec2 p = hub->panel_of(ids[i])->get_position();
    // On a 1280 × 800 screen the three places are (940, 160), (920, 136) and (900, 112): each
    // further panel sits 20 px left of and 24 px above the one before.
    EXPECT_FLOAT_EQ(p.x, 1280 - 340 - 20 * i) << ids[i];
    EXPECT_FLOAT_EQ(p.y, 800 - 640 - 24 * i) << ids[i];
  }
  // Minimising takes away the panel but keeps the tab, unlike a right click on the tab, which
  // drops the whole conversation.
  hub->minimise("b");
  frames(1);
  EXPECT_FALSE(hub->panel_of("b"));
  EXPECT_TRUE(hub->tab_of("b"));
  // At this size the stepping rule alone would give 400 - 640 = -240 for y even on the first step,
  // so the panel must be clamped to the screen.
  ui->set_screen({500, 400});
  frames(1);
  hub->open("d", "D");
  frames(2);
  const engine::Vec2 p = hub->panel_of("d")->get_position();
  EXPECT_GE(p.x, 0);
  EXPECT_GE(p.y, 0) << "kept inside the screen";
}

TEST_F(WhispersTest, BlockingSwapsTheButtonAndStopsTheInput) {
  replies = {{"/api/whisper/block", {{"success", true}}}};
  hub->open("p9", "Zed");
  frames(2);
  hub->toggle_block("p9", "Zed");
  frames(4);
  EXPECT_TRUE(hub->is_blocked("p9"));
  engine::Control* panel = hub->panel_of("p9");
  ASSERT_TRUE(panel);
  EXPECT_EQ(static_cast<engine::Button*>(panel->find_child("BlockButton"))->text(), "🔓");
  EXPECT_FALSE(static_cast<engine::TextField*>(panel->find_child("Input"))->is_editable());
  EXPECT_TRUE(static_cast<engine::Button*>(panel->find_child("SendButton"))->is_disabled());
  // Taken just before the event, so the check holds whatever lines the panel already has.
  const size_t before = hub->convos["p9"].messages.size();
  event("pm_received", whisper("p9", "Zed", "p_me", "let me in"));
  EXPECT_EQ(hub->convos["p9"].messages.size(), before) << "a whisper from a blocked player is dropped";
}

TEST_F(WhispersTest, GroupsLoadSendAndInviteWithEncodedIds) {
  // The id "g/1 x" has a slash and a space, which must travel as %2F and %20 or the path would
  // split. The group has no name, and the block list mixes a bare pid with a record; both forms
  // count.
  replies = {{"/api/whisper/conversations", {{"groups", Json::array({Json{{"group_id", "g/1 x"}, {"members", Json::array({"Ann"})}}})}}},
             {"/api/whisper/blocks", {{"blocked", Json::array({"p5", Json{{"pid", "p6"}}})}}},
             {"/api/whisper/group/g%2F1%20x/send", {{"error", "Muted."}}},
             {"/api/whisper/group/g%2F1%20x/invite", {{"members", Json::array({Json{{"name", "Ann"}}, Json{{"name", "Bo"}}})}}}};
  event("game_started", Json::object());
  EXPECT_TRUE(hub->is_blocked("p5"));
  EXPECT_TRUE(hub->is_blocked("p6"));
  ASSERT_TRUE(hub->convos.contains("g/1 x"));
  EXPECT_EQ(hub->convos["g/1 x"].name, "Group");
  EXPECT_EQ(hub->tab_of("g/1 x")->text(), "👥 Group");
  event("group_message", {{"group_id", "g/1 x"}, {"group_name", "Raid"}, {"from", "p5x"}, {"from_name", "Ann"},
                          {"message", "go"}, {"time", "1"}});
  EXPECT_EQ(hub->tab_of("g/1 x")->text(), "👥 Group  (1)") << "the name of a known group stays";
  hub->open_convo("g/1 x");
  frames(4);
  EXPECT_EQ(http.calls_to("/api/whisper/group/g%2F1%20x/history").size(), 1u);
  hub->send("g/1 x", "  hello  ");
  frames(4);
  ASSERT_EQ(http.calls_to("/api/whisper/group/g%2F1%20x/send").size(), 1u);
  EXPECT_EQ(engine::json_parse(http.calls_to("/send")[0]->request.body).value_or(Json()), (Json{{"message", "hello"}}));
  // Ann's "go" and the warning: the refused text gets no bubble of its own.
  EXPECT_EQ(bubbles(hub->panel_of("g/1 x")), 2u) << "the refusal shows as a warning bubble";
  hub->invite("g/1 x", "   ");
  frames(2);
  EXPECT_TRUE(http.calls_to("/invite").empty()) << "an empty name sends nothing";
  hub->invite("g/1 x", "Bo");
  frames(4);
  // The invite's reply replaces the member list, which held Ann alone until now.
  EXPECT_EQ(hub->convos["g/1 x"].members.size(), 2u);
  event("group_invite", {{"group_id", "g2"}, {"name", "Hunt"}, {"members", Json::array()}});
  EXPECT_TRUE(hub->panel_of("g2"));
}

TEST(WhisperMerge, KeepsTheReplyFirstAndAddsWhatItLacks) {
  WhisperHub::Conversation c;
  c.type = "group";
  // The first line is also in the reply, the second is not.
  c.messages = {{"p1", "Ann", "a", "1"}, {"p2", "Bo", "late", "3"}};
  const Json reply{{"messages", Json::array({Json{{"from", "p1"}, {"text", "a"}, {"time", "1"}},
                                             Json{{"from", "p3"}, {"message", "b"}, {"time", "2"}}, "junk"})}};
  const auto m = WhisperHub::merged(reply, c);
  // The reply's "a" and "b" come first, then "late". The local "a" is dropped although it carries
  // the name Ann, since sender, text and time decide, and the entry "junk" is skipped as it is not
  // a record.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].name, "") << "a group gives no default name";
  EXPECT_EQ(m[1].text, "b");
  EXPECT_EQ(m[2].text, "late");
}

}  // namespace
}  // namespace nadrel::testing_login
