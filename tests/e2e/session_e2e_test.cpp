// A whole game session through the real client services against the development server: login,
// the session request, joining over Socket.IO, answering a prompt, losing the link while the server
// is away, shard switches and restart retries of the session request. Also the asset cache across
// two runs.
#include "tests/e2e/devserver_suite.h"
#include "tests/e2e/session_client.h"
#include "tests/support/devserver.h"

#include "engine/platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::Json;
using testing_support::DevServerSuite;
using testing_support::SessionClient;
using testing_support::WithGame;
using namespace std::chrono_literals;

// Runs the real client services against a live development server and judges them from both ends:
// what the client shows and what the server logged. The fixture gathers state texts and server
// events in two vectors while frames are pumped; the tests upset the server through its /__test/
// paths and then read its log with wait_received(). A fault has to be posted before the action it
// should hit. Log counts add up over a test until the server restarts, so later checks include
// earlier requests.
class SessionE2E : public DevServerSuite<SessionE2E> {
 protected:
  void SetUp() override {
    DevServerSuite::SetUp();
    // A failed assertion in the base SetUp() returns from that function alone, so without this
    // check the lines below would go on without a working server.
    if (HasFatalFailure()) return;
    client = std::make_unique<SessionClient>(server->origin(), WithGame::yes);
    // Connected before any login, so the first text of a run lands in states.front().
    client->game->net_state.connect([this](const std::string& s) { states.push_back(s); });
    client->game->server_event.connect(
        [this](const std::string& n, const Json& d) { events.emplace_back(n, d); });
  }
  // Members are destroyed in reverse order, which would take events and states away before the
  // client whose handlers write to them. The reset ends the client while both vectors still exist.
  void TearDown() override { client.reset(); }

  // Returns once the game has a session id, which may be before the join or the first prompt has
  // arrived; tests that need those wait for them on their own.
  void login_and_play() {
    auto r = client->wait(client->api->login("tester", "tester-pass"));
    ASSERT_TRUE(r && r->ok);
    client->game->connect_and_start();
    ASSERT_TRUE(client->pump_until([&] { return !client->game->session_id.empty(); })) << server->output();
  }
  // Socket events the client sent with this name.
  Json sent(const std::string& event, std::chrono::milliseconds wait = 3s) {
    return server->wait_received("kind=socket&event=" + event, wait);
  }
  bool saw_event(const std::string& name) {
    return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == name; });
  }

  std::unique_ptr<SessionClient> client;
  std::vector<std::string> states;
  std::vector<std::pair<std::string, Json>> events;
};

TEST_F(SessionE2E, LoginStartsResumesJoinsAndAnswers) {
  login_and_play();
  auto news = server->wait_received("kind=http&path=/api/session/new", 2s);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0]["body"]["resume"], true);
  EXPECT_EQ(news[0]["body"]["rich"], true);
  auto joins = sent("join_session");
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0]["data"]["session_id"], client->game->session_id);
  // A first join leaves the key out altogether, while a rejoin carries it as true.
  EXPECT_FALSE(joins[0]["data"].contains("reconnect"));
  EXPECT_EQ(states.front(), "Connecting…");

  // The server's prompt arrives on the bus and is kept; the answer goes out once.
  ASSERT_TRUE(client->pump_until([&] { return !client->game->input_request.empty(); }));
  EXPECT_TRUE(saw_event("input_request"));
  client->game->send_choice("1");
  auto choices = server->wait_received("kind=choice", 5s);
  // A choice entry is an answer the server took, not a post it received: the retry test below sees
  // three posts but one such entry.
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0]["choice"], "1");
  EXPECT_EQ(choices[0]["session_id"], client->game->session_id);
}

TEST_F(SessionE2E, ReconnectsAfterTheServerWasAwayAndRejoins) {
  login_and_play();
  const std::string id = client->game->session_id;
  // The server goes away: the link is cut and the next two handshakes are refused.
  ASSERT_TRUE(server
                  ->post_json("/__test/fault",
                              R"({"path": "/socket.io/*", "kind": "status", "status": 503, "count": 2})")
                  .ok());
  // The fault is already in place when the link is cut. In the other order a quick reconnect could
  // slip through before the refusals begin.
  ASSERT_TRUE(server->post_json("/__test/disconnect", R"({"mode": "abort"})").ok());
  ASSERT_TRUE(client->pump_until(
      [&] { return std::count(states.begin(), states.end(), "Connection lost — reconnecting…") > 0; }));
  ASSERT_TRUE(client->pump_until(
      [&] {
        // A wait of 0 ms just looks at the log. This runs between two frames, so a longer wait
        // would hold up the very steps the client needs to reconnect.
        auto joins = server->wait_received("kind=socket&event=join_session", 0ms);
        return joins.size() >= 2;
      },
      20s));
  auto joins = sent("join_session");
  EXPECT_EQ(joins.back()["data"]["session_id"], id);
  EXPECT_EQ(joins.back()["data"]["reconnect"], true);
  // The last text is empty: the reconnect message has been taken down again.
  EXPECT_EQ(states.back(), "");
  EXPECT_EQ(client->game->session_id, id);
  EXPECT_GE(server->wait_received("kind=upgrade", 0ms).size(), 3u);
  // One network report about the reconnect.
  auto reports = server->wait_received("kind=http&path=/api/client/crash", 3s);
  // Two handshakes were refused and still one report is expected, so it stands for the outage and
  // not for an attempt.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["body"]["kind"], "net");
}

TEST_F(SessionE2E, ServerRestartRejoinsThenStartsAnewWhenTheSessionIsGone) {
  login_and_play();
  const std::string old_id = client->game->session_id;
  // A restart forgets the server's logins and sessions.
  ASSERT_TRUE(server->restart());
  ASSERT_TRUE(client->pump_until(
      [&] { return std::count(states.begin(), states.end(), "Connection lost — reconnecting…") > 0; }));
  // The player logs in again; the next retry takes the new cookie.
  auto again = client->wait(client->api->login("tester", "tester-pass"));
  ASSERT_TRUE(again && again->ok);
  // An empty id differs from the old one too, so both conditions are needed to be sure a new
  // session has begun.
  ASSERT_TRUE(client->pump_until(
      [&] { return !client->game->session_id.empty() && client->game->session_id != old_id; }, 20s))
      << server->output();
  auto joins = sent("join_session");
  // The join from before the restart is not in this list: the log starts again with the server.
  // That is why the first entry already has reconnect set, and why one session request is counted
  // below.
  ASSERT_EQ(joins.size(), 2u);
  // First the old session with reconnect set; the server no longer knows it, so a fresh one follows.
  EXPECT_EQ(joins[0]["data"]["session_id"], old_id);
  EXPECT_EQ(joins[0]["data"]["reconnect"], true);
  EXPECT_TRUE(saw_event("session_not_found"));
  EXPECT_EQ(joins[1]["data"]["session_id"], client->game->session_id);
  auto news = server->wait_received("kind=http&path=/api/session/new", 0ms);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0]["body"]["resume"], true);
}

TEST_F(SessionE2E, ShardSwitchMovesWithTheCookieAndStartsAfresh) {
  login_and_play();
  const std::string first = client->game->session_id;
  // Drops the texts of the first connection, so the loop at the end judges the switch alone.
  states.clear();
  ASSERT_TRUE(server
                  ->post_json("/__test/emit",
                              R"({"event": "shard_switch", "data": {"cookie": "nadrel_shard", "shard": 3}})")
                  .ok());
  ASSERT_TRUE(client->pump_until([&] {
    return !client->game->session_id.empty() && client->game->session_id != first;
  })) << server->output();
  // The event names both the cookie and its value; the number 3 is stored as the text "3" and has
  // to come back in the next connect.
  EXPECT_EQ(client->api->cookies.get("nadrel_shard"), "3");
  auto connects = server->wait_received("kind=connect", 0ms);
  ASSERT_GE(connects.size(), 2u);
  EXPECT_EQ(connects.back()["shard"], "3");
  auto news = server->wait_received("kind=http&path=/api/session/new", 0ms);
  ASSERT_EQ(news.size(), 2u);
  // The first request asked to resume. After a switch the client must not, or it would ask the new
  // shard for the old session.
  EXPECT_EQ(news[1]["body"]["resume"], false);
  EXPECT_EQ(sent("join_session").back()["data"]["session_id"], client->game->session_id);
  // A shard switch is quiet: no loss or reconnect texts.
  for (const std::string& s : states) EXPECT_EQ(s, "");
}

TEST_F(SessionE2E, SessionRequestWaitsOutARestart) {
  ASSERT_TRUE(server
                  ->post_json("/__test/fault",
                              R"({"path": "/api/session/new", "kind": "status", "status": 503, "count": 1})")
                  .ok());
  // The clock starts before the login, so the 3 s below are a lower bound for login, refused
  // request, pause and retry together.
  const auto start = std::chrono::steady_clock::now();
  login_and_play();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  EXPECT_EQ(std::count(states.begin(), states.end(), "Server restarting — reconnecting…"), 1);
  // One refused request and one that succeeded.
  EXPECT_EQ(server->wait_received("kind=http&path=/api/session/new", 0ms).size(), 2u);
}

TEST_F(SessionE2E, RefusedSessionShowsTheCode) {
  ASSERT_TRUE(
      server->post_json("/__test/fault", R"({"path": "/api/session/new", "kind": "status", "status": 403})")
          .ok());
  auto r = client->wait(client->api->login("tester", "tester-pass"));
  ASSERT_TRUE(r && r->ok);
  // login_and_play() would not do here: it waits for a session id, and a refused request brings
  // none.
  client->game->connect_and_start();
  ASSERT_TRUE(client->pump_until(
      [&] { return std::count(states.begin(), states.end(), "Couldn't start a game session (403).") > 0; }));
  // The condition cannot hold, so this simply runs frames for 500 ms. A second request sent right
  // after the refusal would then show in the count below.
  client->pump_until([] { return false; }, 500ms);
  EXPECT_EQ(server->wait_received("kind=http&path=/api/session/new", 0ms).size(), 1u);
}

TEST_F(SessionE2E, AnswersRetryOnlyWhileTheServerCannotHaveTakenThem) {
  login_and_play();
  ASSERT_TRUE(client->pump_until([&] { return !client->game->input_request.empty(); }));
  // Two gateway failures, then the answer gets through: three posts, one answer taken.
  ASSERT_TRUE(
      server
          ->post_json("/__test/fault",
                      R"({"path": "/api/session/input", "kind": "status", "status": 503, "count": 2})")
          .ok());
  client->game->send_choice("1");
  ASSERT_TRUE(client->pump_until([&] { return !server->wait_received("kind=choice", 0ms).empty(); }, 5s));
  // Leaves time for a surplus post, which would turn the three below into four.
  client->pump_until([] { return false; }, 300ms);
  EXPECT_EQ(server->wait_received("kind=http&path=/api/session/input", 0ms).size(), 3u);

  // A server error is final: one post, and the prompt comes back.
  ASSERT_TRUE(client->pump_until([&] { return !client->game->input_request.empty(); }));
  // A copy, because sending the next answer changes the game's own prompt.
  const Json prompt = client->game->input_request;
  ASSERT_TRUE(
      server
          ->post_json("/__test/fault",
                      R"({"path": "/api/session/input", "kind": "status", "status": 500, "count": 1})")
          .ok());
  // The earlier prompt is still in the list and would satisfy saw_event() at once.
  events.clear();
  client->game->send_choice("2");
  ASSERT_TRUE(client->pump_until([&] { return saw_event("input_request"); }, 5s));
  EXPECT_EQ(client->game->input_request, prompt);
  // The three posts from the first half plus the one that failed with 500; a retry would make
  // five. The choice count stays at one because the failed answer was not taken.
  EXPECT_EQ(server->wait_received("kind=http&path=/api/session/input", 0ms).size(), 4u);
  EXPECT_EQ(server->wait_received("kind=choice", 0ms).size(), 1u);
}

TEST_F(SessionE2E, AHungHandshakeIsGivenUpAndRetried) {
  auto r = client->wait(client->api->login("tester", "tester-pass"));
  ASSERT_TRUE(r && r->ok);
  ASSERT_TRUE(
      server->post_json("/__test/fault", R"({"path": "/socket.io/*", "kind": "hang", "count": 1})").ok());
  client->game->connect_and_start();
  // The hung attempt has to be given up before the retry, so this allows 25 s instead of the
  // default 10 s.
  ASSERT_TRUE(client->pump_until([&] { return !client->game->session_id.empty(); }, 25s)) << server->output();
  EXPECT_EQ(server->wait_received("kind=upgrade", 0ms).size(), 2u);
  EXPECT_EQ(sent("join_session").size(), 1u);
}

TEST_F(SessionE2E, VersionedAssetsComeFromDiskInTheNextRun) {
  ASSERT_TRUE(
      server->post_json("/__test/static_file", R"({"path": "static/e2e/tiles.json", "text": "[1,2,3]"})")
          .ok());
  auto first = client->wait(client->api->fetch_json("/static/e2e/tiles.json?v=7"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, Json::array({1, 2, 3}));
  EXPECT_TRUE(engine::files::exists(client->api->cache_path("/static/e2e/tiles.json?v=7")));

  // The next run: a fresh service on the same per-user folder asks nothing of the server.
  client->api->queue_free();
  // The queued node goes away in this step, so the old service and whatever it held in memory are
  // gone before the new one is made.
  client->tree->step();
  auto* api = client->tree->root()->make_child<nadrel::Api>();
  // The old pointer no longer leads to a living node, so the rig has to be given the new one.
  client->api = api;
  EXPECT_EQ(api->base, server->origin());
  auto again = api->fetch("/static/e2e/tiles.json?v=7");
  // No frame has run since fetch(), so a result that is ready here did not wait for a reply from
  // the network.
  ASSERT_TRUE(again.ready());
  EXPECT_EQ(again.value(), "[1,2,3]");
  // Still the one request from the first run.
  EXPECT_EQ(server->wait_received("kind=http&path=/static/e2e/tiles.json", 0ms).size(), 1u);
}

}  // namespace
