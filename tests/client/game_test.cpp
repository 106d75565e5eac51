/*
 * Drives the game client's connection and session handling against a scripted HTTP server and fake
 * web sockets, on a clock that moves only when a test moves it. A login opens a socket, the open
 * socket leads to a session request, and the reply to that leads to a join event; most tests start
 * from this state and then cut the link, send server events or change the replies. Requests, sent
 * events and status texts are recorded in order, so a test can check what did not happen as well
 * as what did. Replies and socket changes take effect on a later frame, so their order with the
 * frames matters.
 */
#include "client/game.h"

#include "client/diag.h"
#include "client/net/api.h"
#include "tests/client/api_fixture.h"
#include "tests/client/server_socket.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttpCall;
using testing_support::FakeWebSocketFactory;
using testing_support::FakeWsLine;
using testing_support::http_reply;
using State = engine::WebSocketPeer::State;

// The content type marks the body as JSON, as the real server's replies are.
engine::HttpResponse json_reply(int code, const Json& body) {
  return http_reply(code, {"Content-Type: application/json"}, engine::json_dump(body));
}

// The fixture listens to the game's signals and plays the server. A test changes the server's
// behaviour through the two reply fields or by putting in a responder of its own.
class GameTest : public test::ApiFixture {
 protected:
  void SetUp() override {
    // A test may set one of these and leave it set, as NoRichAskedForPlainText does, so they are
    // reset before each test.
    engine::env_override("NADREL_NO_RICH", std::nullopt);
    engine::env_override("NADREL_DEBUG_NET", std::nullopt);
    ApiFixture::SetUp();
    // The wait before a reconnect is random; the seed makes it the same in every run.
    tree->rng().set_seed(7);
    // The address and the cookie are in place before the login, since the socket's URL and its
    // headers are made from them.
    api->base = "http://play.test";
    api->cookies.set("nadrel_session", "abc");
    game = tree->root()->make_child<Game>();
    // Connected before the login, so that `states` starts with the first text.
    game->net_state.connect([this](const std::string& s) { states.push_back(s); });
    game->server_event.connect([this](const std::string& n, const Json& d) { events.emplace_back(n, d); });
    // By default the server hands out session s1 and takes every answer.
    http.responder = [this](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
      // The reply fields are read when a request arrives, so a test can change them between two
      // requests.
      if (req.url.ends_with("/api/session/new")) return session_reply;
      if (req.url.ends_with("/api/session/input")) return choice_reply;
      if (req.url.ends_with("/api/client/crash")) return json_reply(200, {{"ok", true}});
      return http_reply(404);
    };
  }
  // Frames of 50 ms for `seconds` of tree time. The server pings an open socket every 10 s, so only
  // a test that cuts the link loses it.
  void run(double seconds) {
    // The small margin keeps rounding in the sum of 0.05 steps from adding a frame at the end.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) {
      clock.advance_ms(50);
      // "2" is the Engine.IO ping. It goes to a socket that is open, so a closed or connecting one
      // stays silent and can be given up.
      if (clock.monotonic_ms() - last_ping_ms >= 10000 && line() && line()->state == State::open) {
        last_ping_ms = clock.monotonic_ms();
        line()->push_text("2");
      }
      tree->step();
    }
  }
  // One short frame, enough to deliver what is waiting without moving the longer timers much.
  void frame() {
    clock.advance_ms(16);
    tree->step();
  }
  // The newest socket, or null before the first login. After a reconnect this is a different one,
  // so it should not be kept across a retry.
  FakeWsLine* line() { return sockets.last(); }
  // The server's Engine.IO open and Socket.IO connect on the newest socket.
  void connect_socket() {
    // A failed ASSERT in a helper leaves the helper alone, not the test that called it.
    ASSERT_TRUE(line());
    testing_support::socket_io_open(*line());
    // The packets are read on the next step, and the session request goes out in it too.
    frame();
    ASSERT_TRUE(game->socket->is_open());
  }
  void lose_socket() {
    // The link breaks without a closing message; the game notices it on the frame that follows.
    line()->state = State::closed;
    frame();
  }
  // The data of every event the client sent under this name, in order.
  std::vector<Json> sent(const std::string& name) { return testing_support::sent_events(sockets, name); }
  std::vector<std::shared_ptr<FakeHttpCall>> posts(const std::string& path) { return http.calls_to(path); }
  // Logs in and joins session s1.
  void join() {
    // Takes two frames after the login: the one in connect_socket() sends the session request, the
    // next one applies its reply and joins.
    game->connect_and_start();
    connect_socket();
    frame();
    ASSERT_EQ(game->session_id, "s1");
  }
  bool has_log(const std::string& prefix) {
    auto rows = game->diag->recent();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& r) { return r.find(prefix) != std::string::npos; });
  }

  FakeWebSocketFactory sockets;
  Game* game = nullptr;
  std::vector<std::string> states;
  // Time of the last server ping in clock milliseconds, shared by all calls of run(), so that the
  // ten seconds count across them.
  std::int64_t last_ping_ms = 0;
  std::vector<std::pair<std::string, Json>> events;
  engine::HttpResponse session_reply = json_reply(200, {{"session_id", "s1"}, {"resumed", true}});
  engine::HttpResponse choice_reply = json_reply(200, {{"ok", true}});
};

TEST_F(GameTest, ChildrenAndService) {
  EXPECT_EQ(Game::inst(), game);
  // The order of the children is checked along with the pointers, which must refer to these nodes
  // and not to others.
  ASSERT_EQ(game->child_count(), 2u);
  EXPECT_EQ(game->child_at(0)->name(), "Diag");
  EXPECT_EQ(game->child_at(1)->name(), "Socket");
  EXPECT_EQ(game->diag, game->child_at(0));
  EXPECT_EQ(game->socket, game->child_at(1));
  EXPECT_EQ(SocketIO::user_agent(), Api::USER_AGENT);
}

TEST_F(GameTest, FirstLoginResumesAndJoinsWithoutReconnect) {
  game->connect_and_start();
  // The text is there at once, before any frame has run.
  EXPECT_EQ(states, std::vector<std::string>{"Connecting…"});
  ASSERT_TRUE(line());
  // The http address becomes a ws one, and the session cookie goes along in the handshake.
  EXPECT_EQ(line()->url, "ws://play.test/socket.io/?EIO=4&transport=websocket");
  EXPECT_TRUE(line()->has_header("Cookie: nadrel_session=abc"));
  connect_socket();
  // An empty text clears the notice.
  EXPECT_EQ(states.back(), "");
  auto calls = posts("/api/session/new");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->request.body, R"({"resume":true,"rich":true})");
  // The session request has gone out but its reply is applied one frame later, so the session id
  // is set only now.
  frame();
  EXPECT_EQ(game->session_id, "s1");
  auto joins = sent("join_session");
  ASSERT_EQ(joins.size(), 1u);
  // A first join carries no `reconnect`, which a rejoin after a loss does.
  EXPECT_EQ(joins[0], Json({{"session_id", "s1"}}));
}

TEST_F(GameTest, NoRichAskedForPlainText) {
  // Set after the game was made and before the login, so it has to be read no earlier than that.
  engine::env_override("NADREL_NO_RICH", "1");
  join();
  EXPECT_EQ(posts("/api/session/new")[0]->request.body, R"({"resume":true,"rich":false})");
}

TEST_F(GameTest, HeartbeatOnlyWithASession) {
  game->connect_and_start();
  // The connection is up but the session is refused, which separates the two conditions for a
  // heartbeat.
  session_reply = json_reply(403, {{"error", "no"}});
  connect_socket();
  // Longer than the 30 s between heartbeats, so one would have been due.
  run(31);
  EXPECT_TRUE(sent("heartbeat").empty());
  session_reply = json_reply(200, {{"session_id", "s1"}});
  game->start_game(Resume::yes);
  frame();
  ASSERT_EQ(game->session_id, "s1");
  // The 30 s count from the session, not from the connection: a timer running since the connection
  // would be due at about 60 s, and 31 + 29.5 is already past that.
  run(29.5);
  EXPECT_TRUE(sent("heartbeat").empty());
  run(1);
  auto beats = sent("heartbeat");
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_EQ(beats[0], Json({{"session_id", "s1"}}));
  // A further 30 s bring exactly one more.
  run(30);
  EXPECT_EQ(sent("heartbeat").size(), 2u);
}

TEST_F(GameTest, LossRetriesAndRejoinsWithOneReportPerTwoMinutes) {
  join();
  // Clears the texts of the login, so the loss is compared alone.
  states.clear();
  clock.advance_ms(2000);
  lose_socket();
  EXPECT_EQ(states, std::vector<std::string>{"Connection lost — reconnecting…"});
  EXPECT_TRUE(has_log("[net] lost: closed (-1 ) (focused true)"));
  // The wait is drawn between 0.8 and 3 s; the 0.02 leaves room for the 16 ms frame in which the
  // loss was noticed.
  const double delay = game->retry_in_s();
  EXPECT_GE(delay, 0.8 - 0.02);
  EXPECT_LE(delay, 3.0);
  const std::size_t peers = sockets.lines.size();
  // Stops 0.1 s before the retry is due, then passes it by 0.1 s, so a retry that comes too early
  // or too late is caught.
  run(delay - 0.1);
  EXPECT_EQ(sockets.lines.size(), peers);
  run(0.2);
  EXPECT_EQ(sockets.lines.size(), peers + 1);
  EXPECT_EQ(states.back(), "Reconnecting…");
  connect_socket();
  EXPECT_EQ(states.back(), "");
  auto joins = sent("join_session");
  ASSERT_EQ(joins.size(), 2u);
  // The rejoin keeps the session it had, so no second session request goes out.
  EXPECT_EQ(joins[1], Json({{"session_id", "s1"}, {"reconnect", true}}));
  EXPECT_EQ(posts("/api/session/new").size(), 1u);
  EXPECT_TRUE(has_log("[net] connected again after "));
  frame();
  // The report of a loss goes out once the connection is back, over the same path as crash reports
  // and with the kind "net".
  ASSERT_EQ(posts("/api/client/crash").size(), 1u);
  auto report = engine::json_parse(posts("/api/client/crash")[0]->request.body);
  ASSERT_TRUE(report);
  EXPECT_EQ(engine::jstr(*report, "kind"), "net");

  // A second loss 30 s later: reconnected again, but no second report.
  run(30);
  lose_socket();
  // The longest wait is 3 s, so after 3.1 s the new socket exists whatever was drawn.
  run(3.1);
  connect_socket();
  frame();
  // One join for the login and one for each of the two reconnects.
  EXPECT_EQ(sent("join_session").size(), 3u);
  EXPECT_EQ(posts("/api/client/crash").size(), 1u);
}

TEST_F(GameTest, RetryDelayFollowsTheSeededRandomSource) {
  // The seed is set before each login, so both runs draw the same numbers in the same order up to
  // the loss.
  auto delay_for_seed = [&](std::uint64_t seed) {
    tree->rng().set_seed(seed);
    game->connect_and_start();
    connect_socket();
    lose_socket();
    return game->retry_in_s();
  };
  const double a = delay_for_seed(99);
  // Ends the first run, so the second login starts anew and not in the middle of a retry.
  game->shutdown();
  const double b = delay_for_seed(99);
  EXPECT_DOUBLE_EQ(a, b);
}

TEST_F(GameTest, SessionRequestRetriesWhileTheServerRestarts) {
  // The responder counts this down: four requests get a 503 and the fifth gets the session.
  int failures = 4;
  std::vector<std::int64_t> at_ms;
  http.responder = [&](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
    if (!req.url.ends_with("/api/session/new")) return http_reply(404);
    at_ms.push_back(clock.monotonic_ms());
    if (failures-- > 0) return json_reply(503, {{"error", "restarting"}});
    return json_reply(200, {{"session_id", "s9"}});
  };
  game->connect_and_start();
  connect_socket();
  run(20);
  ASSERT_EQ(at_ms.size(), 5u);
  // The waits grow by a second each time. Together they are 18 s, so all five requests fit in the
  // 20 s run.
  const std::vector<std::int64_t> waits = {3000, 4000, 5000, 6000};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    // The clock moves in steps of 50 ms, so a request can be a frame or two late.
    EXPECT_NEAR(double(at_ms[i + 1] - at_ms[i]), double(waits[i]), 120.0) << i;
  }
  // One notice for each failed attempt, none for the one that succeeds.
  EXPECT_EQ(std::count(states.begin(), states.end(), "Server restarting — reconnecting…"), 4);
  EXPECT_EQ(game->session_id, "s9");
  EXPECT_EQ(sent("join_session").back(), Json({{"session_id", "s9"}}));
}

TEST_F(GameTest, SessionRequestRetriesStopAtTwentyAndOnShutdown) {
  // Code 0 with a failure stands for a server that cannot be reached, with no HTTP reply at all.
  session_reply = http_reply(0);
  session_reply.failure = engine::HttpFailure::connect;
  game->connect_and_start();
  connect_socket();
  run(200);
  // The first request and twenty retries. The waits cannot grow by a second without end: from 3 to
  // 22 s they would add up to 250 s, more than the 200 s run here.
  EXPECT_EQ(posts("/api/session/new").size(), 21u);
  EXPECT_EQ(states.back(), "Couldn't start a game session (Can't reach the server.).");

  game->connect_and_start();
  connect_socket();
  // By now the first attempt has failed and its retry is waiting, which is what the shutdown has
  // to cancel.
  run(1);
  const std::size_t before = posts("/api/session/new").size();
  game->shutdown();
  run(30);
  EXPECT_EQ(posts("/api/session/new").size(), before);
}

// In contrast to a 503 or a missing connection, a 403 ends the attempts at once, and the code is
// shown in the text.
TEST_F(GameTest, RefusedSessionIsNotRetried) {
  session_reply = json_reply(403, {{"error", "forbidden"}});
  game->connect_and_start();
  connect_socket();
  run(20);
  EXPECT_EQ(posts("/api/session/new").size(), 1u);
  EXPECT_EQ(states.back(), "Couldn't start a game session (403).");
  EXPECT_EQ(game->session_id, "");
}

// ---- answers ----

struct ChoiceCase {
  // Names the case in the output when a check fails.
  const char* what;
  std::vector<int> codes;  // status of each attempt in turn (the last repeats); 0: no answer
  std::size_t posts;       // how many answers go out
  bool prompt_back;        // the prompt is shown again
};

TEST_F(GameTest, AnswersNeverAppliedTwice) {
  // No connection and the gateway codes 502, 503 and 504 are tried again, up to six times after
  // the first: seven posts in all. Any other code here settles the answer, and unless it is a 200
  // the prompt comes back.
  const std::vector<ChoiceCase> cases = {
      {"taken", {200}, 1, false},
      {"server down", {0}, 7, true},
      {"gateway then taken", {503, 502, 504, 200}, 4, false},
      {"server error is final", {500}, 1, true},
      {"refused is final", {400}, 1, true},
      {"unknown session is final", {404}, 1, true},
      {"replaced session is final", {409}, 1, true},
      {"no answer then refused", {0, 409}, 2, true},
  };
  join();
  const Json prompt = {{"prompt", "Pick"}, {"valid_options", {"1", "2"}}};
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Attempts and posts are counted per case; the recorded calls grow over the whole test, so the
    // number before the case is subtracted.
    std::size_t attempt = 0;
    const std::size_t before = posts("/api/session/input").size();
    http.responder = [&](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
      // Takes the next code and stays on the last one. With {0, 409} the first attempt gets no
      // answer, and the second and any later one a 409.
      const int code = c.codes[std::min(attempt++, c.codes.size() - 1)];
      if (code == 0) return testing_support::http_failure(engine::HttpFailure::connect);
      return json_reply(code, {{"ok", code == 200}});
      (void)req;
    };
    // Emits on the socket's own signal, as if the event had just come in.
    game->socket->event.emit("input_request", prompt);
    // The prompt itself was relayed as an event; clearing here leaves the events that follow the
    // answer.
    events.clear();
    game->send_choice("2");
    // The prompt is taken away as soon as the answer is sent, not when the server has accepted it.
    EXPECT_TRUE(game->input_request.empty());
    // Six retries half a second apart take 3 s, so every case is over after 5 s.
    run(5);
    auto calls = posts("/api/session/input");
    EXPECT_EQ(calls.size() - before, c.posts);
    EXPECT_EQ(calls.back()->request.body, R"({"session_id":"s1","choice":"2"})");
    if (c.prompt_back) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].first, "input_request");
      // The prompt comes back as a normal event with the same data, so listeners show it like one
      // from the server.
      EXPECT_EQ(events[0].second, prompt);
      EXPECT_EQ(game->input_request, prompt);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST_F(GameTest, AnswerRetriesAreHalfASecondApartAndYieldToANewPrompt) {
  join();
  std::vector<std::int64_t> at_ms;
  http.responder = [&](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
    at_ms.push_back(clock.monotonic_ms());
    return testing_support::http_failure(engine::HttpFailure::timeout);
  };
  game->socket->event.emit("input_request", Json{{"prompt", "old"}});
  game->send_choice("x");
  // Attempts at about 0, 0.5 and 1 s have gone out when the new prompt arrives.
  run(1.2);
  const Json fresh = {{"prompt", "new"}};
  game->socket->event.emit("input_request", fresh);
  events.clear();
  run(5);
  // The old answer still gets all of its seven attempts, but its failure must not put the old
  // prompt over the new one.
  ASSERT_EQ(at_ms.size(), 7u);
  for (std::size_t i = 1; i < at_ms.size(); ++i) EXPECT_NEAR(double(at_ms[i] - at_ms[i - 1]), 500.0, 60.0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(game->input_request, fresh);
}

TEST_F(GameTest, AnswerStopsWhenTheSessionChanged) {
  join();
  http.responder = [&](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
    return testing_support::http_failure(engine::HttpFailure::connect);
  };
  game->socket->event.emit("input_request", Json{{"prompt", "old"}});
  game->send_choice("x");
  // Lets the first attempt fail, so that a retry is waiting when the session changes.
  frame();
  game->session_id = "s2";
  events.clear();
  run(5);
  // The retry sees another session and gives up. The old prompt is not shown again either, since
  // it belonged to the session that is gone.
  EXPECT_EQ(posts("/api/session/input").size(), 1u);
  EXPECT_TRUE(events.empty());
}

TEST_F(GameTest, NoAnswerWithoutASession) {
  // Nothing has logged in yet, so the session id is empty and no request goes out, not even later.
  game->send_choice("x");
  run(1);
  EXPECT_TRUE(posts("/api/session/input").empty());
}

// ---- server events ----

TEST_F(GameTest, ShardSwitchSetsTheCookieAndStartsAfreshQuietly) {
  join();
  states.clear();
  // The shard comes as a number and is stored as text.
  game->socket->event.emit("shard_switch", Json{{"cookie", "nadrel_shard"}, {"shard", 3}});
  EXPECT_EQ(api->cookies.get("nadrel_shard"), "3");
  EXPECT_EQ(game->session_id, "");
  // "41" is the Socket.IO disconnect packet: the client leaves the old shard in good order.
  EXPECT_EQ(line()->sent_texts().back(), "41");
  // The old socket finishes closing; the retry follows 0.05 s later.
  line()->state = State::closed;
  // Counted before the run, so the one socket added is the one to the new shard.
  const std::size_t peers = sockets.lines.size();
  run(0.2);
  ASSERT_EQ(sockets.lines.size(), peers + 1);
  // The new handshake carries both cookies, the old session cookie and the shard just set.
  EXPECT_TRUE(line()->has_header("Cookie: nadrel_session=abc; nadrel_shard=3"));
  connect_socket();
  frame();
  auto calls = posts("/api/session/new");
  ASSERT_EQ(calls.size(), 2u);
  // `resume` is false here, where a first login sends true: the new shard is asked for a new
  // session.
  EXPECT_EQ(calls[1]->request.body, R"({"resume":false,"rich":true})");
  EXPECT_EQ(game->session_id, "s1");
  // Only the connection's own "back" text: no loss or reconnect texts.
  EXPECT_EQ(states, std::vector<std::string>{""});
  EXPECT_FALSE(has_log("[net] lost:"));
}

TEST_F(GameTest, ShardSwitchWithAnUnsafeCookieNameSetsNothing) {
  join();
  // Written into the header as name=value, this name would read as two cookies, x=1 and
  // nadrel_session=3, so it has to be refused as a whole.
  game->socket->event.emit("shard_switch", Json{{"cookie", "x=1; nadrel_session"}, {"shard", 3}});
  EXPECT_EQ(api->cookie_header(), "nadrel_session=abc");
}

TEST_F(GameTest, SessionEventsOnlyForTheCurrentSession) {
  join();
  events.clear();
  states.clear();
  game->socket->event.emit("session_not_found", Json{{"session_id", "other"}});
  game->socket->event.emit("session_retired", Json{{"session_id", "other"}});
  EXPECT_EQ(game->session_id, "s1");
  // Events about another session are still relayed to listeners; they just do not touch the game's
  // own session or its texts.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(states.empty());

  // For the current session the game asks for a new one by itself and is willing to resume.
  game->socket->event.emit("session_not_found", Json{{"session_id", "s1"}});
  frame();
  ASSERT_EQ(posts("/api/session/new").size(), 2u);
  EXPECT_EQ(posts("/api/session/new")[1]->request.body, R"({"resume":true,"rich":true})");
  EXPECT_EQ(game->session_id, "s1");

  // With `replaced` the session was taken over elsewhere. Asking again would take it back, so the
  // session is dropped and no request follows.
  game->socket->event.emit("session_not_found", Json{{"session_id", "s1"}, {"replaced", true}});
  EXPECT_EQ(game->session_id, "");
  EXPECT_EQ(states.back(), "You're playing on another device or tab now.");
  EXPECT_EQ(posts("/api/session/new").size(), 2u);

  // Put back by hand, so that the next event again concerns the current session.
  game->session_id = "s1";
  states.clear();
  game->socket->event.emit("session_retired", Json{{"session_id", "s1"}});
  EXPECT_EQ(game->session_id, "");
  EXPECT_EQ(states, std::vector<std::string>{"You're playing on another device or tab now."});
  // With the session gone, a whole heartbeat period passes without one.
  run(31);
  EXPECT_TRUE(sent("heartbeat").empty());
}

TEST_F(GameTest, StateKeptBeforeTheRelay) {
  bool playing_seen = false;
  // This listener looks at the game while the event is being relayed, so it fails if the state is
  // set only afterwards.
  game->server_event.connect([&](const std::string& n, const Json&) {
    if (n == "game_started") playing_seen = game->playing;
  });
  join();
  game->socket->event.emit("game_started", Json::object());
  EXPECT_TRUE(playing_seen);
  // Data of the wrong type leaves an empty object, so code reading the prompt can count on an
  // object.
  game->socket->event.emit("input_request", Json("not a dictionary"));
  EXPECT_TRUE(game->input_request.is_object());
  EXPECT_TRUE(game->input_request.empty());
  game->socket->event.emit("game_stopped", nullptr);
  EXPECT_FALSE(game->playing);
  // An event the game has no handling for is passed on all the same.
  game->socket->event.emit("mystery", Json{{"x", 1}});
  EXPECT_EQ(events.back().first, "mystery");
}

TEST_F(GameTest, BannedStopsReconnecting) {
  join();
  game->socket->event.emit("banned", Json{{"reason", "x"}});
  lose_socket();
  // A negative value means that no retry is planned.
  EXPECT_LT(game->retry_in_s(), 0.0);
  const std::size_t peers = sockets.lines.size();
  // Well past the longest wait of 3 s, to show that nothing else opens a socket either.
  run(20);
  EXPECT_EQ(sockets.lines.size(), peers);
}

// The server came back without the login: its connect error ends the reconnecting for good and
// is handed on with its reason, instead of a retry every few seconds.
TEST_F(GameTest, RefusedConnectStopsReconnectingAndSaysWhy) {
  std::vector<std::string> refusals;
  game->login_refused.connect([&](const std::string& why) { refusals.push_back(why); });
  join();
  lose_socket();
  // Past the longest wait, so the retry's socket is there to be refused.
  run(3.1);
  ASSERT_TRUE(line());
  states.clear();
  // The transport opens but the Socket.IO connect is not confirmed; "44" is its connect error,
  // with the reason as JSON.
  testing_support::engine_io_open(*line(), "e2");
  line()->push_text(R"(44{"message":"not logged in"})");
  frame();
  // The server closes the socket after the refusal. This must not be taken for a lost connection,
  // which would start the retries again.
  line()->state = State::closed;
  frame();
  EXPECT_EQ(refusals, std::vector<std::string>{"not logged in"});
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(states.empty()) << "no loss notice for a refusal: " << states.front();
  EXPECT_FALSE(game->wants_connection());
  EXPECT_EQ(game->session_id, "");
  EXPECT_LT(game->retry_in_s(), 0.0);
  EXPECT_TRUE(has_log("[net] refused: not logged in"));
  const std::size_t peers = sockets.lines.size();
  run(20);
  EXPECT_EQ(sockets.lines.size(), peers) << "the watchdog must not bring the refused login back";
}

// A shard that refuses the login is no better than a restarted server: no retries at 20 Hz.
TEST_F(GameTest, RefusedShardSwitchStopsToo) {
  std::vector<std::string> refusals;
  game->login_refused.connect([&](const std::string& why) { refusals.push_back(why); });
  join();
  const std::size_t before = sockets.lines.size();
  game->socket->event.emit("shard_switch", Json{{"cookie", "shard"}, {"shard", 2}});
  line()->state = State::closed;  // the old socket finishes closing
  // The switch retries after 0.05 s, so 0.2 s is enough for the new socket.
  run(0.2);
  ASSERT_EQ(sockets.lines.size(), before + 1) << "the switch opens a new socket";
  testing_support::engine_io_open(*line(), "e3");
  line()->push_text(R"(44{"message":"not logged in"})");
  frame();
  line()->state = State::closed;
  frame();
  EXPECT_EQ(refusals, std::vector<std::string>{"not logged in"});
  // Counted after the refusal; in the 5 s that follow no socket may be added.
  const std::size_t peers = sockets.lines.size();
  run(5);
  EXPECT_EQ(sockets.lines.size(), peers);
}

// The reason is taken from the `message` of a JSON object, from a JSON string, or from the plain
// text. An empty rest or an object without a message gives the default, and a text that does not
// report a refusal gives no value, so an ordinary loss is still retried.
TEST_F(GameTest, RefusalReasonsAsTheServerGivesThem) {
  EXPECT_EQ(Game::refusal_of(R"(refused: {"message":"not logged in"})"), "not logged in");
  EXPECT_EQ(Game::refusal_of(R"(refused: "banned from this shard")"), "banned from this shard");
  EXPECT_EQ(Game::refusal_of("refused: go away"), "go away");
  EXPECT_EQ(Game::refusal_of("refused: "), "not logged in");
  EXPECT_EQ(Game::refusal_of("refused: {}"), "not logged in");
  EXPECT_EQ(Game::refusal_of("closed (1006 )"), std::nullopt);
  EXPECT_EQ(Game::refusal_of("io server disconnect"), std::nullopt);
}

// Held events are handled and relayed in order once released, each exactly once; Game's own
// state follows only then.
TEST_F(GameTest, HeldEventsArriveInOrderOnRelease) {
  join();
  events.clear();
  game->hold_events();
  game->socket->event.emit("output", Json{{"text", "one"}});
  game->socket->event.emit("game_started", Json::object());
  game->socket->event.emit("output", Json{{"text", "two"}});
  EXPECT_TRUE(events.empty());
  // The game's own state waits together with the relay, so listeners do not see the two apart.
  EXPECT_FALSE(game->playing);
  game->release_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].second, Json({{"text", "one"}}));
  EXPECT_EQ(events[1].first, "game_started");
  EXPECT_EQ(events[2].second, Json({{"text", "two"}}));
  EXPECT_TRUE(game->playing);
  // The queue was emptied by the first release, so a second one delivers nothing again.
  game->release_events();
  EXPECT_EQ(events.size(), 3u);

  // A hold nobody releases lets go by itself.
  game->hold_events();
  game->socket->event.emit("output", Json{{"text", "three"}});
  run(1.2);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_FALSE(game->holding_events());
}

TEST_F(GameTest, WatchdogDropsASilentSocket) {
  game->connect_and_start();
  // The socket never gets through: after 12 s the watchdog gives it up and a retry follows.
  line()->state = State::connecting;
  const std::size_t peers = sockets.lines.size();
  // Just short of the 12 s limit the game still waits on the same socket; the next 0.2 s go past
  // it.
  run(11.9);
  EXPECT_EQ(sockets.lines.size(), peers);
  run(0.2);
  // Zero or more means that a retry is planned.
  EXPECT_GE(game->retry_in_s(), 0.0);
  EXPECT_EQ(states.back(), "Connection lost — reconnecting…");
  run(3.1);
  EXPECT_GT(sockets.lines.size(), peers + 1);
  EXPECT_EQ(states.back(), "Reconnecting…");
}

TEST_F(GameTest, AccountFactsAndMail) {
  game->username = "before";
  // Facts come in loose forms: a 1 counts as true, a number as pid becomes text, and a missing
  // username keeps the one known before.
  game->set_me(Json{{"is_admin", true}, {"can_admin", 1}, {"pid", 42}});
  EXPECT_EQ(game->username, "before");
  EXPECT_TRUE(game->is_admin);
  EXPECT_TRUE(game->can_admin);
  EXPECT_EQ(game->pid, "42");
  game->set_me(Json{{"username", "tester"}, {"pid", "p1"}});
  EXPECT_EQ(game->username, "tester");
  // Unlike the username, a missing `is_admin` falls back to false, so the right does not outlast
  // the reply that gave it.
  EXPECT_FALSE(game->is_admin);
  EXPECT_EQ(game->pid, "p1");

  std::vector<int> mail;
  game->mail_changed.connect([&](int n) { mail.push_back(n); });
  game->set_mail_unread(2);
  // The same count again gives no signal, so listeners hear of changes alone.
  game->set_mail_unread(2);
  game->set_mail_unread(0);
  EXPECT_EQ(mail, (std::vector<int>{2, 0}));
}

TEST_F(GameTest, EmitDropsWhileClosedAndCarriesAcks) {
  // The socket is not open yet, so this event is not sent.
  game->emit("chat_send", Json{{"text", "hi"}});
  EXPECT_TRUE(sent("chat_send").empty());
  join();
  game->emit("ping_me");
  // An event without data is sent with an empty object.
  EXPECT_EQ(sent("ping_me").back(), Json::object());
  // A value no reply contains, so the check below shows that the callback has run.
  Json got = "unset";
  game->emit("ask", Json{{"q", 1}}, [&](const Json& v) { got = v; });
  const std::string last = line()->sent_texts().back();
  ASSERT_TRUE(last.starts_with("42"));
  // The acknowledgement id stands between the "42" and the bracket: in 427["ask",{"q":1}] it is 7.
  const std::string id = last.substr(2, last.find('[') - 2);
  // "43" with the same id is the acknowledgement. Its arguments come as an array, and the callback
  // gets the first of them, not the array.
  line()->push_text("43" + id + R"([{"ok":true}])");
  frame();
  EXPECT_EQ(got, Json({{"ok", true}}));
}

}  // namespace
}  // namespace nadrel
