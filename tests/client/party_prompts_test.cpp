// The party service on a hand-stepped clock: the party after each event, who may be invited,
// the toasts, the frame's title and rows, and the invitation and encounter prompts with their
// countdowns (an expired prompt declines; a replaced or cancelled one answers nothing).
#include "client/party.h"
#include "tests/client/login_fixture.h"

#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace nadrel::testing_login {
namespace {

// Collects texts depth first, a parent before its children, so front() is the topmost text of a
// panel or prompt. Nodes queued for deletion are skipped with all below them, since they stay in
// the tree for a while and would show texts already gone. It appends to out and does not clear it.
void texts_of(const engine::Node* n, std::vector<std::string>& out) {
  if (n->is_queued_for_deletion()) return;
  if (auto* l = dynamic_cast<const engine::Label*>(n)) out.push_back(l->text());
  if (auto* r = dynamic_cast<const engine::RichTextLabel*>(n)) out.push_back(r->get_parsed_text());
  if (auto* b = dynamic_cast<const engine::Button*>(n)) out.push_back(b->text());
  for (const auto& c : n->children()) texts_of(c.get(), out);
}

// Finds the first live button with exactly this text, in the same order as texts_of. A disabled
// one is found too, which the tests rely on.
engine::Button* button(engine::Node* n, const std::string& text) {
  if (!n || n->is_queued_for_deletion()) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) return b;
  for (const auto& c : n->children())
    if (auto* b = button(c.get(), text)) return b;
  return nullptr;
}

// Plays the server for the party service: events go in through server_event, time moves only by
// steps, and results are read from the toasts, the prompts and the recorded HTTP calls.
class PartyServiceTest : public LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    ui->set_screen({1280, 800});
    // Every request succeeds at once, so the answers to invitations can be counted without any
    // failure handling in between.
    responder = [](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
      return json_reply(200, {{"ok", true}});
    };
    // The player's own id. Events that name "me" as leader, member or joiner are about this
    // player.
    game->pid = "me";
    game->playing = true;
    frames(2);
  }
  // The frames after the signal give the interface time to build or remove its nodes before a test
  // looks at them.
  void event(const std::string& name, const Json& data = Json::object()) {
    game->server_event.emit(name, data);
    frames(2);
  }
  void seconds(double s) {
    // Steps of 50 ms, so 1.0 s is 20 steps. The small margin stops rounding in the repeated 0.05
    // from adding a 21st.
    for (double t = 0; t < s - 1e-9; t += 0.05) {
      clock.advance_ms(50);
      tree->step();
    }
  }
  // Takes the first text of each toast panel; a panel with no live text is left out.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* p : ui->toast_panels()) {
      std::vector<std::string> t;
      texts_of(p, t);
      if (!t.empty()) out.push_back(t.front());
    }
    return out;
  }
  bool toasted(const std::string& text) {
    const auto t = toasts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // The "accepted" value of each response sent, so the length also tells how many were sent.
  std::vector<bool> answers() {
    std::vector<bool> out;
    for (const auto& c : http.calls_to("/api/party/respond"))
      out.push_back(engine::jbool(engine::json_parse(c->request.body).value_or(Json()), "accepted"));
    return out;
  }
  std::string countdown(engine::Control* prompt) {
    std::vector<std::string> t;
    texts_of(prompt, t);
    for (const auto& s : t)
      if (s.ends_with("s to respond")) return s;
    return {};
  }
};

TEST_F(PartyServiceTest, ThePartyFollowsTheEventsWithItsToasts) {
  EXPECT_TRUE(party->can_invite("anyone"));
  // The joiner is this player and someone else leads, so the toast speaks of the leader's party,
  // with the name looked up in "names".
  event("party_formed", {{"leader", "lead"}, {"members", Json::array({"lead", "me", "c"})},
                         {"names", {{"lead", "Lea"}, {"c", "Cy"}}}, {"joined", "me"}});
  EXPECT_TRUE(party->in_party());
  EXPECT_TRUE(toasted("Joined Lea's party!"));
  EXPECT_TRUE(party->frame() && party->frame()->visible());
  EXPECT_TRUE(party->collapsed()) << "a new frame starts collapsed";
  EXPECT_TRUE(party->can_invite("d")) << "3 of 6 when max is absent";
  EXPECT_FALSE(party->can_invite("c"));
  // No names come with this event: "Cy" has to be remembered from the one before. As this player
  // now both leads and joined, the wording changes to a party formed.
  event("party_formed", {{"leader", "me"}, {"members", Json::array({"me", "c"})}, {"joined", "me"}});
  EXPECT_TRUE(toasted("Party formed with Cy!"));
  event("party_formed", {{"leader", "me"}, {"members", Json::array({"me", "c", "e"})}, {"names", {{"e", "Eve"}}},
                         {"joined", "e"}, {"max", 3}});
  EXPECT_TRUE(toasted("Eve joined the party!"));
  EXPECT_FALSE(party->can_invite("new")) << "full";

  // Here the members are full records, not bare ids as in party_formed.
  event("party_hud_update", {{"leader", "me"},
                             {"members", Json::array({Json{{"username", "me"}, {"name", "Aria"}, {"level", 12}, {"hp", 50},
                                                           {"max_hp", 100}, {"mp", 5}, {"max_mp", 10}, {"account", "ari"}},
                                                      Json{{"username", "c"}, {"name", "Cy"}, {"online", false}, {"is_alive", false}},
                                                      Json{{"username", "e"}, {"name", "Eve"}, {"is_alive", false}}})},
                             {"max", 6}});
  EXPECT_EQ(party->frame_title()->text(), "⚔ PARTY 3/6");
  std::vector<std::string> rows;
  texts_of(party->frame_rows(), rows);
  // Cy is both offline and not alive, and only "Offline" shows, so being offline comes first. A
  // missing level reads as 1, and neither of these two gets HP or MP bars.
  EXPECT_EQ(rows, (std::vector<std::string>{"Aria  Lv12  ♛  ★  (ari)", "HP", "50/100", "MP", "5/10", "Cy  Lv1", "Offline",
                                            "Eve  Lv1", "✦ Fallen"}));
  event("party_member_left", {{"username", "e"}});
  EXPECT_TRUE(toasted("Eve left the party."));
  EXPECT_EQ(party->party["members"].size(), 2u);
  event("party_dissolved");
  EXPECT_FALSE(party->in_party());
  EXPECT_FALSE(party->frame()->visible());
  EXPECT_TRUE(toasted("Party disbanded."));
  // A "msg" in the event replaces the text built from the name.
  event("party_member_left", {{"username", "c"}, {"msg", "Cy went home."}});
  EXPECT_TRUE(toasted("Cy went home.")) << "the toast shows also outside a party";
  event("party_hud_update", Json::object());
  EXPECT_EQ(party->frame_title()->text(), "⚔ PARTY 0/6");
  EXPECT_EQ(party->frame_rows()->child_count(), 0u);
  event("party_invite_sent", {{"to", "Bob"}});
  event("party_invite_declined", {{"by", "Bob"}});
  event("party_invite_expired", {{"target", "Bob"}});
  // Data that is not a record falls back to the plain "Party error.", and the decline below, which
  // names nobody, to "Your party mate".
  event("party_error", "not a record");
  event("party_encounter_declined", {{"encounter", "Ogre Den"}});
  for (const char* t : {"Party invite sent to Bob", "Bob declined the party invite.", "Party invite to Bob expired.",
                        "Party error.", "Your party mate passed on \"Ogre Den\"."})
    EXPECT_TRUE(toasted(t)) << t;
}

TEST_F(PartyServiceTest, AnInvitationCountsDownAndAnExpiredOneDeclines) {
  event("party_invite_received", {{"from_name", "Bob"}, {"expires_in", 5}});
  engine::Control* p = party->invite_prompt();
  ASSERT_TRUE(p);
  // The screen is 1280 wide, so its centre is at 640.
  const engine::Rect2 box = p->get_root_rect();
  EXPECT_GE(box.size.x, 320.0f);
  EXPECT_NEAR(box.position.x + box.size.x / 2, 640.0f, 1.0f) << "at the top centre";
  EXPECT_NEAR(box.position.y, 120.0f, 1.0f);
  std::vector<std::string> seen{countdown(p)};
  // The first reading is taken before the loop and four more inside it. The fifth second ends the
  // prompt, so that pass adds nothing.
  for (int i = 0; i < 5; ++i) {
    seconds(1.0);
    if (party->invite_prompt()) seen.push_back(countdown(party->invite_prompt()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"5s to respond", "4s to respond", "3s to respond", "2s to respond",
                                            "1s to respond"}));
  frames(2);
  EXPECT_FALSE(party->invite_prompt());
  EXPECT_EQ(answers(), std::vector<bool>{false});

  event("party_invite_received", {{"from_name", "Cy"}, {"expires_in", 0}});
  frames(2);
  EXPECT_FALSE(party->invite_prompt());
  EXPECT_EQ(answers(), (std::vector<bool>{false, false})) << "0 s is a decline at once";

  // A second invitation replaces the first; only the second is answered.
  event("party_invite_received", {{"from_name", "Dee"}});
  // Dee's prompt goes without an answer: the list checked below grows by Eve's true alone.
  event("party_invite_received", {{"from_name", "Eve"}});
  std::vector<std::string> t;
  texts_of(party->invite_prompt(), t);
  EXPECT_EQ(t.front(), "Eve wants to form a party!");
  button(party->invite_prompt(), "Accept")->pressed.emit();
  frames(4);
  EXPECT_EQ(answers(), (std::vector<bool>{false, false, true}));
  // Time passing after the answer must not add a decline for a prompt that is already closed.
  seconds(3);
  EXPECT_EQ(answers().size(), 3u);

  // Fay's prompt stays open and unanswered from here on, so the one new false below belongs to
  // Gus.
  game->playing = false;
  event("party_invite_received", {{"from_name", "Fay"}});
  EXPECT_TRUE(button(party->invite_prompt(), "Accept")->is_disabled()) << "no game: decline only";
  party->blocked_invites = true;
  event("party_invite_received", {{"from_name", "Gus"}});
  frames(2);
  EXPECT_EQ(answers(), (std::vector<bool>{false, false, true, false})) << "blocked: declined at once";
  std::vector<std::string> t2;
  texts_of(party->invite_prompt(), t2);
  EXPECT_EQ(t2.front(), "Fay wants to form a party!") << "and shown nowhere";
}

TEST_F(PartyServiceTest, EncounterPromptsAnswerOverTheSocketAndFollowCancels) {
  // The "from" id is what a later cancel is matched against, not the shown name.
  event("party_encounter_request", {{"encounter", "Ogre Den"}, {"from", "p2"}, {"from_name", "Bob"}, {"expires_in", 30}});
  ASSERT_TRUE(party->encounter_prompt());
  std::vector<std::string> t;
  texts_of(party->encounter_prompt(), t);
  EXPECT_EQ(t.front(), "Bob: join \"Ogre Den\"?");
  event("party_encounter_cancel", {{"from", "p3"}});
  EXPECT_TRUE(party->encounter_prompt()) << "a cancel from someone else";
  event("party_encounter_cancel", {{"from", "p2"}});
  EXPECT_FALSE(party->encounter_prompt());
  // Without a sender's name the question is asked in its shorter form.
  event("party_encounter_request", {{"encounter", "Crypt"}});
  // Without this, front() would still be the text of the first prompt.
  t.clear();
  texts_of(party->encounter_prompt(), t);
  EXPECT_EQ(t.front(), "Join \"Crypt\"?");
  EXPECT_FALSE(button(party->encounter_prompt(), "Join")->is_disabled());
}

}  // namespace
}  // namespace nadrel::testing_login
