// The party service as the server drives it: parties formed, updated, left and dissolved, who
// may be invited, and invitations declined at once while they are blocked.
#include "tests/client/login_fixture.h"

namespace nadrel::testing_login {
namespace {

class PartyTest : public LoginFixture {
 protected:
  void event(const std::string& name, const Json& data) {
    game->server_event.emit(name, data);
    frames(2);
  }
  std::vector<Json> responses() {
    std::vector<Json> out;
    for (const auto& call : http.calls_to("/api/party/respond"))
      out.push_back(engine::json_parse(call->request.body).value_or(Json()));
    return out;
  }
};

TEST_F(PartyTest, BlockedInvitationsAreDeclinedAtOnce) {
  const Json invite = {{"from_name", "Mira"}, {"expires_in", 30}};
  event("party_invite_received", invite);
  EXPECT_TRUE(responses().empty()) << "an open invitation waits for the player";
  party->blocked_invites = true;
  event("party_invite_received", invite);
  ASSERT_EQ(responses().size(), 1u);
  EXPECT_EQ(responses()[0], (Json{{"accepted", false}}));
  // The old names mean nothing.
  event("party_invite", invite);
  EXPECT_EQ(responses().size(), 1u);
}

TEST_F(PartyTest, PartyStateFollowsTheServer) {
  EXPECT_FALSE(party->in_party());
  EXPECT_TRUE(party->can_invite("p9"));
  event("party_formed", {{"leader", "p1"}, {"members", {"p1", "p2"}}, {"joined", "p2"}});
  ASSERT_TRUE(party->in_party());
  EXPECT_FALSE(party->can_invite("p2")) << "already a member";
  EXPECT_TRUE(party->can_invite("p9"));

  // Updates carry member records; a full party invites nobody.
  Json members = Json::array();
  for (const char* id : {"p1", "p2", "p3"}) members.push_back({{"username", id}, {"name", id}});
  event("party_hud_update", {{"leader", "p1"}, {"members", members}, {"max", 3}});
  EXPECT_EQ(party->party["members"], (Json{"p1", "p2", "p3"}));
  EXPECT_FALSE(party->can_invite("p9"));

  event("party_member_left", {{"username", "p3"}});
  EXPECT_EQ(party->party["members"], (Json{"p1", "p2"}));
  EXPECT_TRUE(party->can_invite("p9"));

  event("party_dissolved", Json::object());
  EXPECT_FALSE(party->in_party());
  event("party_member_left", {{"username", "p1"}});
  EXPECT_FALSE(party->in_party()) << "leaving a party that is gone changes nothing";
}

}  // namespace
}  // namespace nadrel::testing_login
