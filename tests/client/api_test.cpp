/*
 * Drives the client's Api against a scripted transport and checks what it sends, what it makes of
 * the answers and what it keeps. Many tests set a responder, start a request and pass its future
 * to wait(), which steps the tree until the answer has come through the main queue; tests that
 * need a transfer to stay open set no responder. The later tests follow an asset from one shared
 * transfer through memory and disk to a decoded picture, counting recorded calls and pool jobs to
 * prove what was reused.
 */
#include "client/net/api.h"

#include "tests/client/api_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/base64.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::HttpFailure;
using testing_support::FakeHttp;
using testing_support::http_failure;
using testing_support::http_reply;

// Adds a one-line way to script the transport; the tree, the clock, the user folder and `api` come
// from the fixture and are new for each test.
class ApiTest : public test::ApiFixture {
 protected:
  // Every request answered by `reply` unless the test says otherwise.
  void answer_all(engine::HttpResponse reply) {
    // The reply is captured by value because the responder outlives this call and may answer many
    // requests. Calling answer_all() again replaces the responder, which affects only requests
    // started afterwards.
    http.responder = [reply](const engine::HttpRequest&) { return reply; };
  }
};

TEST(ApiServerOrigin, CommandLineThenEnvironmentAndTrailingSlashesCut) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, Api::DEFAULT_SERVER},
      {{"--", "--server=https://a.test/"}, std::nullopt, "https://a.test"},
      {{"--", "--server=https://a.test/"}, "https://b.test//", "https://b.test"},
      {{"--server=https://engine.test", "--", "--server=https://user.test"},
       std::nullopt,
       "https://user.test"},
      {{"--server=https://one.test", "--server=https://two.test///"}, std::nullopt, "https://two.test"},
  };
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  for (const Case& c : cases) {
    // Arguments and environment must be in place before the Api is made below, since `base` is
    // checked straight after with no frame stepped.
    engine::CommandLine::set(c.args);
    engine::env_override("NADREL_SERVER", c.env);
    // The clock is declared before the tree that is given it, so it is destroyed after the tree.
    // Both end with each pass, which lets the next row start with a new Api.
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    Api* api = tree.root()->make_child<Api>();
    EXPECT_EQ(api->base, c.want);
    EXPECT_EQ(Api::inst(), api);
    EXPECT_TRUE(engine::files::is_dir(api->CACHE_DIR));
  }
  // The last tree is gone by now, so inst() must have been reset and not left pointing at a dead
  // node.
  EXPECT_EQ(Api::inst(), nullptr);
  // These settings belong to the whole process and would otherwise reach the tests that run next.
  engine::CommandLine::set(std::vector<std::string>{});
  engine::env_clear_overrides();
  engine::set_user_data_dir({});
}

TEST(ApiStatics, HeaderValueAndUserAgent) {
  // The first line only begins with the wanted name and must not match. The second matches in
  // spite of its case and has its spaces trimmed, and it wins over the third because it comes
  // first.
  const std::vector<std::string> lines = {"Content-Type-Options: nosniff", "content-TYPE:  text/html ",
                                          "Content-Type: application/json"};
  EXPECT_EQ(Api::header_value(lines, "Content-Type"), "text/html");
  EXPECT_EQ(Api::header_value(lines, "location"), "");
  EXPECT_EQ(Api::user_agent_for(42), "NadrelClient/42 (NadrelEngine; Linux)");
}

TEST(ApiStatics, OriginsCompareSchemeHostAndPort) {
  // An origin comes out in lower case with the port written in, 443 for https and 80 for http, so
  // two spellings of one server compare equal as strings.
  EXPECT_EQ(Api::origin_of("https://Play.Test/x"), "https://play.test:443");
  EXPECT_EQ(Api::origin_of("https://play.test:443"), "https://play.test:443");
  EXPECT_EQ(Api::origin_of("http://play.test/"), "http://play.test:80");
  EXPECT_EQ(Api::origin_of("https://play.test:8443/"), "https://play.test:8443");
  // What follows the last "@" is the host, whatever came before it.
  EXPECT_EQ(Api::origin_of("https://play.test@evil.test/"), "https://evil.test:443");
  // The colons inside the brackets belong to the address; only the one after "]" starts the port.
  EXPECT_EQ(Api::origin_of("https://[::1]:99/"), "https://[::1]:99");
  // Another scheme, a relative path or a missing host has no origin, and the answer is an empty
  // string.
  EXPECT_EQ(Api::origin_of("ftp://play.test/"), "");
  EXPECT_EQ(Api::origin_of("/relative"), "");
  EXPECT_EQ(Api::origin_of("https:///nohost"), "");
}

// Each line of the answer tries one rule. An empty value, Max-Age=0 and an Expires in the past
// each remove a cookie, while a line without a name or without "=" is ignored, as is a header
// whose name merely ends in Set-Cookie.
TEST_F(ApiTest, CookiesTakenFromSetCookieLines) {
  api->cookies.set("keep", "1");
  api->cookies.set("old", "x");
  api->cookies.set("gone", "y");
  api->cookies.set("gone2", "z");
  answer_all(http_reply(200, {
                                 "Set-Cookie: sid=abc; Path=/; HttpOnly",
                                 "set-cookie:  old = new ; Secure",
                                 "Set-Cookie: gone=; Path=/",
                                 "SET-COOKIE: gone2=v; MAX-AGE=0",
                                 "Set-Cookie: =nameless",
                                 "Set-Cookie: novalue",
                                 "Set-Cookie: dead=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                                 "X-Set-Cookie: fake=1",
                             }));
  // Set after the responder but before the request, so the expired line still has a cookie to
  // remove.
  api->cookies.set("dead", "1");
  RequestResult r = wait(api->get_json("/api/me"));
  EXPECT_TRUE(r.ok);
  // "old" takes its new value with the spaces around name and value trimmed and stays ahead of
  // "sid", which is new and goes last.
  EXPECT_EQ(api->cookie_header(), "keep=1; old=new; sid=abc");
}

TEST_F(ApiTest, RequestHeadersInOrderAndBodies) {
  api->cookies.set("a", "1");
  api->cookies.set("b", "2");
  answer_all(http_reply(200));
  wait(api->post_json("/api/session/new", {{"resume", true}, {"rich", false}}));
  auto call = http.last();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->request.method, "POST");
  EXPECT_EQ(call->request.url, "https://play.test/api/session/new");
  // An assertion and not an expectation, because the lines below index the list.
  ASSERT_EQ(call->request.headers.size(), 3u);
  EXPECT_EQ(call->request.headers[0], "User-Agent: " + Api::USER_AGENT);
  EXPECT_EQ(call->request.headers[1], "Cookie: a=1; b=2");
  EXPECT_EQ(call->request.headers[2], "Content-Type: application/json");
  EXPECT_EQ(call->request.body, R"({"resume":true,"rich":false})");
  // The transport is told to follow nothing: Api takes each hop itself and can then decide about
  // cookies for every URL.
  EXPECT_EQ(call->request.max_redirects, 0);
  EXPECT_DOUBLE_EQ(call->request.timeout_s, Api::TIMEOUT_S);

  // Form fields go out in the order they were added, "username" before "n". A space becomes %20
  // and not "+", and "&" and "=" inside a value are escaped so that they cannot start another
  // field.
  engine::Json form = engine::Json::object();
  form["username"] = "a b&c=d";
  form["n"] = 5;
  wait(api->request("POST", "/form", form, BodyEncoding::form));
  EXPECT_EQ(http.last()->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(http.last()->request.body, "username=a%20b%26c%3Dd&n=5");

  // With an empty jar the Cookie line is left out altogether, not sent empty, and a GET without a
  // body names no content type.
  api->cookies.clear();
  wait(api->get_json("/plain"));
  EXPECT_FALSE(http.last()->has_header("Cookie:"));
  EXPECT_FALSE(http.last()->has_header("Content-Type:"));
}

TEST_F(ApiTest, ContentTypesAndStatuses) {
  struct Case {
    int code;
    std::string type;  // "" for no header
    std::string body;
    bool ok;
    bool text;
    bool json;
  };
  // Any code below 400 in the table is ok, 399 being the edge. `text` is filled for textual types
  // and when no type is given, whereas `json` needs both the JSON type and a body that parses. An
  // error status does not stop the parsing, so a 404 can still carry a readable JSON message.
  const std::vector<Case> cases = {
      {200, "application/json; charset=utf-8", R"({"a":1})", true, true, true},
      {200, "image/png", "\x89PNG", true, false, false},
      {200, "", R"({"a":1})", true, true, false},
      {200, "text/html", "<p>", true, true, false},
      {200, "application/javascript", "x()", true, true, false},
      {200, "application/xml", "<a/>", true, true, false},
      {200, "application/json", "{broken", true, true, false},
      {399, "text/plain", "edge", true, true, false},
      {400, "text/plain", "bad", false, true, false},
      {404, "application/json", R"({"error":"nope"})", false, true, true},
      {500, "text/plain", "boom", false, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    if (!c.type.empty()) headers.push_back("Content-Type: " + c.type);
    answer_all(http_reply(c.code, headers, c.body));
    RequestResult r = wait(api->get_json("/x"));
    SCOPED_TRACE(c.type + " " + std::to_string(c.code));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.code, c.code);
    // An HTTP status, even 500, is an answer from the server and leaves `error` empty; callers
    // must look at `ok` or `code` to notice it.
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.text, c.text ? c.body : "");
    EXPECT_EQ(!r.json.is_null(), c.json);
  }
}

TEST_F(ApiTest, FailureTexts) {
  struct Case {
    HttpFailure failure;
    int number;
    std::string text;
  };
  // The number shows up in the text only for start_failed and other; the remaining kinds have a
  // fixed sentence.
  const std::vector<Case> cases = {
      {HttpFailure::start_failed, 3, "request failed (3)"},
      {HttpFailure::resolve, 6, "Can't reach the server."},
      {HttpFailure::connect, 7, "Can't reach the server."},
      {HttpFailure::timeout, 28, "The server took too long to answer."},
      {HttpFailure::tls, 35, "Secure connection failed."},
      {HttpFailure::other, 18, "Network error (18)."},
  };
  for (const Case& c : cases) {
    engine::HttpResponse failure = http_failure(c.failure, c.number);
    // A transfer can break off after some bytes have come in. They are put here to show that the
    // result drops them, so no caller mistakes half a body for a whole one.
    failure.body = "half a body";
    answer_all(failure);
    RequestResult r = wait(api->get_json("/x"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.error, c.text);
    EXPECT_EQ(r.body, "");
  }
}

// Tests both directions: the session cookie must not be sent to another origin, and a Set-Cookie
// line from another origin must not enter the jar.
TEST_F(ApiTest, CookieJarNeverLeavesTheServersOrigin) {
  api->cookies.set("nadrel_session", "secret");
  // Every answer tries to plant a cookie, so its absence after the loop covers all the foreign
  // URLs at once.
  answer_all(http_reply(200, {"Set-Cookie: planted=1"}));
  const std::vector<std::string> foreign = {
      "https://cdn.other.test/a.png",
      "http://play.test/a",        // another scheme
      "https://play.test:8443/a",  // another port
      "https://play.test@evil.test/a",
  };
  for (const std::string& url : foreign) {
    wait(api->request("GET", url));
    SCOPED_TRACE(url);
    EXPECT_FALSE(http.last()->has_header("Cookie:"));
  }
  EXPECT_FALSE(api->cookies.get("planted").has_value());
  // A relative path cannot turn the server's name into user info: it stays a path on the server.
  wait(api->request("GET", "@evil.test/a"));
  EXPECT_EQ(http.last()->request.url, "https://play.test/@evil.test/a");
  // The relative request above did go to the server's own origin, so its answer planted the
  // cookie. It is removed here so that the last check can only be met by the request that follows.
  api->cookies.remove("planted");

  // Upper case in the host and a written default port still name the same origin, so cookies flow
  // both ways again.
  wait(api->request("GET", "https://PLAY.test:443/own"));
  EXPECT_EQ(http.last()->header("Cookie"), "nadrel_session=secret");
  EXPECT_EQ(api->cookies.get("planted"), "1");
}

// The chain runs from /start to /next, over to the cdn host, back to /dir/end and on to /dir/last:
// five requests, of which only the third leaves the server.
TEST_F(ApiTest, RedirectsFollowedHopByHopWithCookiesOnlyOnOwnHops) {
  api->cookies.set("nadrel_session", "secret");
  http.responder = [](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
    if (req.url == "https://play.test/start") return http_reply(302, {"Location: /next?x=1"});
    if (req.url == "https://play.test/next?x=1") return http_reply(303, {"Location: https://cdn.test/file"});
    if (req.url == "https://cdn.test/file")
      return http_reply(302, {"Set-Cookie: nadrel_session=stolen", "Location: https://play.test/dir/end"});
    // A relative Location is resolved against the URL that sent it: "last" answered by /dir/end
    // becomes /dir/last.
    if (req.url == "https://play.test/dir/end") return http_reply(301, {"Location: last"});
    if (req.url == "https://play.test/dir/last") return http_reply(200, {"Content-Type: text/plain"}, "done");
    return http_reply(404);
  };
  RequestResult r = wait(api->request("POST", "/start", {{"k", "v"}}, BodyEncoding::json, Redirects::follow));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "done");
  ASSERT_EQ(http.calls.size(), 5u);
  // One entry for each hop in order; the jar is closed for the cdn hop and opens again once the
  // chain is back on the server.
  const std::vector<bool> cookie_sent = {true, true, false, true, true};
  for (std::size_t i = 0; i < http.calls.size(); ++i) {
    SCOPED_TRACE(http.calls[i]->request.url);
    // The whole cookie is compared, so the last two hops also show that the value sent by the cdn
    // host did not replace the session.
    EXPECT_EQ(http.calls[i]->has_header("Cookie: nadrel_session=secret"), cookie_sent[i]);
    EXPECT_EQ(http.calls[i]->request.max_redirects, 0);
  }
  // A 302 answer to a POST turns the next hop into a GET without the body.
  EXPECT_EQ(http.calls[0]->request.method, "POST");
  EXPECT_EQ(http.calls[1]->request.method, "GET");
  EXPECT_EQ(http.calls[1]->request.body, "");
  EXPECT_EQ(api->cookies.get("nadrel_session"), "secret");
}

TEST_F(ApiTest, RedirectsNotFollowedUnlessAskedAndCapped) {
  answer_all(http_reply(302, {"Location: /again"}));
  // Without Redirects::follow the 302 itself is the result, and it counts as ok because it is
  // below 400.
  RequestResult r = wait(api->get_json("/x"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.code, 302);
  EXPECT_EQ(http.calls.size(), 1u);

  http.calls.clear();
  // /again redirects to itself for ever, so only the cap ends this. Every hop is answered through
  // the main queue, hence 100 frames in place of the usual 30.
  r = wait(api->request("GET", "/x", nullptr, BodyEncoding::json, Redirects::follow), 100);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  // The first request is not a redirect, which accounts for the one on top of the cap.
  EXPECT_EQ(http.calls.size(), std::size_t(Api::MAX_REDIRECTS) + 1);
}

TEST(ApiLoginResult, AnswerTable) {
  struct Case {
    int code;
    std::string location;
    std::string body;
    bool ok;
    bool twofa;
    std::string error;
  };
  const std::string verify =
      "Verify your email first — check your inbox (or log in on the website to resend it).";
  // A redirect is judged by where it leads: /login/code asks for the second step, /login with a
  // query is a failure, and other places mean success. A 200 is the login page shown again, so its
  // error banner is searched for a reason, trimmed and freed of HTML entities; a banner that never
  // closes gives the general message.
  const std::vector<Case> cases = {
      {302, "/login/code", "", false, true, ""},
      {303, "https://play.test/login?error=unverified_email", "", false, false, verify},
      {302, "/login?failed=1", "", false, false, "Login failed."},
      {301, "/", "", true, false, ""},
      {302, "/home", "", true, false, ""},
      {200, "", R"(<div class="banner-error">  Don&#39;t &amp; &quot;try&quot; </div>)", false, false,
       "Don't & \"try\""},
      {200, "", R"(<div class="banner-error">no end)", false, false, "Login failed."},
      {200, "", "<p>nothing</p>", false, false, "Login failed."},
      {500, "", "", false, false, "Login failed."},
  };
  for (const Case& c : cases) {
    RequestResult r;
    r.code = c.code;
    // Rows without a redirect get no Location line at all, not an empty one.
    if (!c.location.empty()) r.headers.push_back("Location: " + c.location);
    r.text = c.body;
    LoginResult got = Api::login_result_of(r);
    SCOPED_TRACE(c.location + c.body);
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.twofa, c.twofa);
    EXPECT_EQ(got.error, c.error);
  }
  // With no answer from the server the code stays at its default, and the transfer's own message
  // is passed on in place of "Login failed."
  RequestResult none;
  none.error = "Can't reach the server.";
  EXPECT_EQ(Api::login_result_of(none).error, "Can't reach the server.");
}

TEST_F(ApiTest, LoginGetsThePageThenPostsTheFormWithoutFollowing) {
  http.responder = [](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
    // The page is fetched first because it hands out a cookie that the POST must carry.
    if (req.method == "GET") return http_reply(200, {"Set-Cookie: nadrel_site=s1"}, "<form>");
    return http_reply(302, {"Location: /", "Set-Cookie: nadrel_session=abc; HttpOnly"});
  };
  LoginResult r = wait(api->login("tester", "p&ss word"));
  EXPECT_TRUE(r.ok);
  // Two calls and no third: the redirect after the POST is read for its meaning and not followed.
  ASSERT_EQ(http.calls.size(), 2u);
  EXPECT_EQ(http.calls[0]->request.url, "https://play.test/login");
  EXPECT_EQ(http.calls[1]->request.method, "POST");
  EXPECT_EQ(http.calls[1]->request.body, "username=tester&password=p%26ss%20word");
  // The session cookie arrives only with the answer to this POST, so the request itself holds just
  // the one from the page.
  EXPECT_EQ(http.calls[1]->header("Cookie"), "nadrel_site=s1");
  EXPECT_EQ(api->cookie_header(), "nadrel_site=s1; nadrel_session=abc");

  http.responder = [](const engine::HttpRequest&) { return http_reply(302, {"Location: /"}); };
  wait(api->login_code("123456"));
  EXPECT_EQ(http.last()->request.url, "https://play.test/login/code");
  EXPECT_EQ(http.last()->request.body, "code=123456");
  // A resend request replaces the code field and does not send an empty code along.
  wait(api->login_code("", CodeResend::yes));
  EXPECT_EQ(http.last()->request.body, "resend=1");
}

// The jar has to be emptied whether or not the server could be told; otherwise a lost connection
// would leave the session cookie in use.
TEST_F(ApiTest, LogoutEmptiesTheJarEvenWhenItFails) {
  api->cookies.set("nadrel_session", "abc");
  answer_all(http_failure(HttpFailure::connect));
  RequestResult r = wait(api->logout());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(http.last()->request.url, "https://play.test/logout");
  EXPECT_TRUE(api->cookies.empty());
}

TEST_F(ApiTest, ARequestWhoseApiDiesIsCancelledAndSettles) {
  // No responder is set, so the transfer stays open until the service is gone.
  auto future = api->get_json("/slow");
  ASSERT_EQ(http.calls.size(), 1u);
  auto call = http.last();
  // The node is freed during the next step, which is what cancels the transfer.
  api->queue_free();
  tree->step();
  EXPECT_TRUE(call->cancelled());
  // A cancelled call is never answered by the transport, so the result has to come from the
  // client's side. Whoever waits gets an ordinary result with ok false and an error text, not a
  // failed future.
  tree->step();
  ASSERT_TRUE(future.ready());
  EXPECT_FALSE(future.failed());
  EXPECT_FALSE(future.value().ok);
  EXPECT_FALSE(future.value().error.empty());
}

// ---- fetch cache ----

TEST_F(ApiTest, OneTransferForManyWaiters) {
  // The transfer is left open while the others join it. The third caller uses the absolute URL,
  // which shows that sharing goes by the resolved address and not by the string passed in.
  auto a = api->fetch("/static/map.json");
  auto b = api->fetch("/static/map.json");
  auto c = api->fetch("https://play.test/static/map.json");
  ASSERT_EQ(http.calls.size(), 1u);
  EXPECT_EQ(http.last()->request.max_redirects, 0);
  EXPECT_DOUBLE_EQ(http.last()->request.timeout_s, Api::FETCH_TIMEOUT_S);
  http.last()->answer(http_reply(200, {"Content-Type: application/json"}, "[1]"));
  EXPECT_EQ(wait(a), "[1]");
  EXPECT_EQ(wait(b), "[1]");
  EXPECT_EQ(wait(c), "[1]");
  // Asked after the transfer has ended, so this one is served from memory.
  EXPECT_EQ(wait(api->fetch("/static/map.json")), "[1]");
  EXPECT_EQ(http.calls.size(), 1u);
  EXPECT_EQ(wait(api->fetch_json("/static/map.json")), engine::Json::array({1}));
}

TEST_F(ApiTest, FailureRemembered_NothingOnDisk) {
  answer_all(http_reply(404, {}, "not here"));
  EXPECT_EQ(wait(api->fetch("/static/a.png?v=3")), "");
  EXPECT_EQ(wait(api->fetch("/static/a.png?v=3")), "");
  EXPECT_EQ(http.calls.size(), 1u);
  // The URL has a version and a good answer to it would be stored, so an empty folder shows that
  // failures are not written.
  EXPECT_TRUE(engine::files::list_dir(api->CACHE_DIR)->empty());
  // Each kind of fetch reports the failure as its own empty value: an empty string, a null Json or
  // a null pointer.
  EXPECT_TRUE(wait(api->fetch_json("/static/a.png?v=3")).is_null());
  EXPECT_EQ(wait(api->fetch_image("/static/a.png?v=3")), nullptr);
}

TEST_F(ApiTest, OnlyDefiniteAnswersAreRememberedForTheRun) {
  struct Case {
    const char* name;
    engine::HttpResponse reply;
    bool remembered;
  };
  // A 404 or 410 says the asset does not exist and is kept. Time-outs, lost connections and 5xx
  // answers may pass, so they must leave the way open for another try.
  const Case cases[] = {
      {"not found", http_reply(404, {}, "x"), true},
      {"gone", http_reply(410, {}, "x"), true},
      {"time-out", http_failure(HttpFailure::timeout, 28), false},
      {"no connection", http_failure(HttpFailure::connect, 7), false},
      {"server error", http_reply(500, {}, "x"), false},
      {"unavailable", http_reply(503, {}, "x"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Every row has its own URL, since a remembered failure would otherwise decide the rows after
    // it.
    const std::string url = "/static/asset" + std::to_string(n++) + ".json";
    answer_all(c.reply);
    const std::size_t before = http.calls.size();
    EXPECT_EQ(wait(api->fetch(url)), "") << c.name;
    EXPECT_EQ(wait(api->fetch(url)), "") << c.name;
    // Two fetches make one request if the first failure was remembered and two if it was not.
    EXPECT_EQ(http.calls.size() - before, c.remembered ? 1u : 2u) << c.name;
    // Once the server answers, the asset arrives.
    answer_all(http_reply(200, {}, "[2]"));
    // A remembered failure holds even though the server would now answer with "[2]".
    EXPECT_EQ(wait(api->fetch(url)), c.remembered ? "" : "[2]") << c.name;
  }
}

TEST_F(ApiTest, AStoredCopyThatDoesNotDecodeIsFetchedAgain) {
  engine::Image picture(2, 2, engine::Color(0, 1, 0, 1));
  const std::string png_path = (dir / "g.png").string();
  ASSERT_TRUE(picture.save_png(png_path));
  const std::string png = engine::files::read_file(png_path).value_or("");
  answer_all(http_reply(200, {"Content-Type: image/png"}, png));
  ASSERT_TRUE(engine::files::make_dirs(api->CACHE_DIR).ok);
  // The first bytes are those of a real PNG, so the file passes as a picture and fails only when
  // it is decoded.
  const std::string damaged = std::string("\x89PNG\r\n\x1a\n", 8) + "cut short";
  // Written under the name the service itself would use, so it is taken for a copy stored by an
  // earlier run.
  ASSERT_TRUE(engine::files::write_atomic(api->cache_path("/static/g.png?v=1"), damaged).ok);
  ASSERT_TRUE(engine::files::write_atomic(api->cache_path("/static/m.json?v=1"), "{broken").ok);

  auto image = wait(api->fetch_image("/static/g.png?v=1"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 2);
  // The new bytes have replaced the damaged file, so a later run will not stumble over it again.
  EXPECT_EQ(engine::files::read_file(api->cache_path("/static/g.png?v=1")).value_or(""), png);

  answer_all(http_reply(200, {"Content-Type: application/json"}, "{\"ok\":1}"));
  EXPECT_EQ(wait(api->fetch_json("/static/m.json?v=1")), engine::Json::parse("{\"ok\":1}"));
  // One request for the picture and one for the JSON: each bad copy cost a single new transfer.
  EXPECT_EQ(http.calls.size(), 2u);

  // A server that keeps sending something undecodable is asked once more, then left alone.
  answer_all(http_reply(200, {}, "not a picture"));
  EXPECT_EQ(wait(api->fetch_image("/static/bad.png")), nullptr);
  EXPECT_EQ(wait(api->fetch_image("/static/bad.png")), nullptr);
  // The first fetch asks twice and the second not at all, which takes the count from 2 to 4.
  EXPECT_EQ(http.calls.size(), 4u);
}

TEST_F(ApiTest, AbsoluteUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"/static/a.png", "https://play.test/static/a.png"},
      {"static/a.png", "https://play.test/static/a.png"},
      {"//static/a.png", "https://play.test/static/a.png"},
      {"", "https://play.test/"},
      {"https://cdn.test/x", "https://cdn.test/x"},
      {"HTTP://cdn.test/x", "HTTP://cdn.test/x"},
      {"http://cdn.test/x", "http://cdn.test/x"},
      {"httpfoo/bar", "https://play.test/httpfoo/bar"},
      {"https:relative", "https://play.test/https:relative"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(api->absolute_url(path), want) << path;
  // A slash at the end of the base must not be doubled by the one that starts the path.
  api->base = "https://play.test/";
  EXPECT_EQ(api->absolute_url("/x"), "https://play.test/x");
}

TEST_F(ApiTest, VersionedUrlsComeFromDiskInTheNextRun) {
  answer_all(http_reply(200, {}, "OggS-bytes"));
  EXPECT_EQ(wait(api->fetch("/music/title_theme.ogg?v=1")), "OggS-bytes");
  EXPECT_EQ(wait(api->fetch("/music/plain.ogg")), "OggS-bytes");
  ASSERT_EQ(http.calls.size(), 2u);
  // The file name is the hash of the absolute URL, query included, with the extension kept;
  // another version or another server therefore gets another file.
  const std::string name = engine::sha256_hex("https://play.test/music/title_theme.ogg?v=1") + ".ogg";
  EXPECT_EQ(api->cache_path("/music/title_theme.ogg?v=1").filename(), name);
  auto listing = engine::files::list_dir(api->CACHE_DIR);
  ASSERT_TRUE(listing);
  // Only the finished file: no temporary file is left, and unversioned URLs are never stored.
  ASSERT_EQ(listing->size(), 1u);
  EXPECT_EQ((*listing)[0].name, name);

  // The next run: a fresh service.
  api->queue_free();
  tree->step();
  api = tree->root()->make_child<Api>();
  api->base = "https://play.test";
  EXPECT_EQ(wait(api->fetch("/music/title_theme.ogg?v=1")), "OggS-bytes");
  EXPECT_EQ(http.calls.size(), 2u);
  EXPECT_EQ(wait(api->fetch("/music/plain.ogg")), "OggS-bytes");
  // The unversioned URL was not stored and has to be asked for again, which is the third request.
  EXPECT_EQ(http.calls.size(), 3u);

  // Another server's file under the same path is another asset.
  api->base = "https://other.test";
  // Different bytes make it plain that the answer came from the new server and not from the stored
  // file.
  answer_all(http_reply(200, {}, "other-bytes"));
  EXPECT_EQ(wait(api->fetch("/music/title_theme.ogg?v=1")), "other-bytes");
  EXPECT_EQ(http.calls.size(), 4u);
}

TEST(ApiCachePath, ExtensionRules) {
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  Api* api = tree.root()->make_child<Api>();
  api->base = "https://play.test";
  // A name without any dot would come back whole, because npos + 1 wraps to 0. The rows wanting ""
  // therefore also require the dot to be there when no extension follows it.
  auto ext = [&](const std::string& url) {
    std::string name = api->cache_path(url).filename().string();
    return name.substr(name.find('.') + 1);
  };
  // Only what follows the last dot of the last path segment counts: "x.tar.gz" gives "gz", while
  // the dot in the folder "a.b" gives nothing.
  EXPECT_EQ(ext("/music/title_theme.ogg?v=1"), "ogg");
  EXPECT_EQ(ext("/static/a.b/file?v=2"), "");
  EXPECT_EQ(ext("/static/x.tar.gz?v=2"), "gz");
  EXPECT_EQ(ext("/static/evil.p/../../x?v=1"), "");
  EXPECT_EQ(ext("/static/evil.a%2F..?v=1"), "");
  // The file lies directly in the cache folder, whatever slashes or dots the URL has.
  EXPECT_EQ(api->cache_path("/a?v=1").parent_path(), api->CACHE_DIR);
  engine::set_user_data_dir({});
}

// The picture is 3 by 2, so tests can tell from a width of 3 that this very image was decoded.
std::string png_bytes(const testing_support::TempDir& dir) {
  engine::Image image(3, 2, engine::Color(1, 0, 0, 1));
  const std::string path = (dir / "p.png").string();
  EXPECT_TRUE(image.save_png(path));
  return engine::files::read_file(path).value_or("");
}

TEST_F(ApiTest, ImagesDecodedByTheirFirstBytes) {
  const std::string png = png_bytes(dir);
  // A 1x1 lossless WebP.
  const std::string webp = *engine::base64_decode("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==");
  // The length is given because the bytes include NULs, at which a plain C string would end.
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + std::string(20, '\0');
  // The bytes are held by reference and must outlive the last fetch of this test. Only the PNG is
  // sent with a content type; the WebP is recognised without one.
  http.responder = [&](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
    if (req.url.ends_with(".png")) return http_reply(200, {"Content-Type: image/png"}, png);
    if (req.url.ends_with(".webp")) return http_reply(200, {}, webp);
    if (req.url.ends_with(".gif")) return http_reply(200, {}, gif);
    return http_reply(200, {}, "\x89P but not a picture");
  };
  auto image = wait(api->fetch_image("/a.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 3);
  EXPECT_EQ(image->height(), 2);
  auto w = wait(api->fetch_image("/b.webp"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->width(), 1);
  // A format that is not decoded gives a null picture, just like bytes that only begin as a PNG
  // does.
  EXPECT_EQ(wait(api->fetch_image("/c.gif")), nullptr);
  EXPECT_EQ(wait(api->fetch_image("/d.bin")), nullptr);
  auto texture = wait(api->fetch_texture("/a.png"));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 3);
  EXPECT_EQ(wait(api->fetch_texture("/c.gif")), nullptr);

  // Input too short to hold a signature, even an empty string, gives null as well.
  EXPECT_EQ(Api::decode_image(std::string("\xFF\xD8", 2)), nullptr);
  EXPECT_EQ(Api::decode_image(""), nullptr);
}

// The shared pool held in manual mode for one test: decoding runs only when the test says so.
struct ManualWorkers {
  // The pool is shared by the whole process, so the destructor has to take it out of manual mode
  // even when an assertion ends the test early. It empties the queue first, so no job is left for
  // the next test.
  ManualWorkers() { engine::WorkerPool::shared().set_manual(true); }
  ~ManualWorkers() {
    engine::WorkerPool::shared().wait_idle();
    engine::WorkerPool::shared().set_manual(false);
  }
};

TEST_F(ApiTest, ManyWaitersForOnePictureShareOneDecodeAndOneTexture) {
  ManualWorkers manual;
  engine::WorkerPool& pool = engine::WorkerPool::shared();
  http.responder = [png = png_bytes(dir)](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
    return http_reply(200, {"Content-Type: image/png"}, png);
  };
  // The counter runs on across tests, so only the difference from here on means anything.
  const std::uint64_t jobs_before = pool.submitted();
  std::vector<engine::Future<std::shared_ptr<engine::Texture>>> textures;
  std::vector<engine::Future<std::shared_ptr<engine::Image>>> images;
  for (int i = 0; i < 20; ++i) {
    // The path and its absolute URL name one asset.
    textures.push_back(api->fetch_texture(i % 2 ? "/sheet.png" : "https://play.test/sheet.png"));
    images.push_back(api->fetch_image("/sheet.png"));
  }
  // Steps until the answer has arrived and the decode is queued. wait() will not do here: it calls
  // wait_idle() on the pool before each frame.
  for (int i = 0; i < 10 && pool.queued() == 0; ++i) tree->step();
  EXPECT_EQ(http.calls.size(), 1u);
  // Forty waiters, twenty for textures and twenty for images, have led to one transfer and one
  // job.
  EXPECT_EQ(pool.queued(), 1u);
  EXPECT_FALSE(textures[0].ready()) << "nothing is decoded until the job runs";
  EXPECT_EQ(pool.run_queued(), 1u);
  tree->step();

  ASSERT_TRUE(textures[0].ready() && textures[0].value());
  for (const auto& t : textures) {
    ASSERT_TRUE(t.ready());
    // These are shared pointers, so equality means the very same object and not merely an equal
    // picture.
    EXPECT_EQ(t.value(), textures[0].value());
  }
  for (const auto& im : images) {
    ASSERT_TRUE(im.ready());
    EXPECT_EQ(im.value(), images[0].value());
  }
  EXPECT_EQ(images[0].value()->width(), 3);
  EXPECT_EQ(textures[0].value()->width(), 3);
  // Kept for the run: later callers get the same objects at once, with no new transfer or decode.
  auto again = api->fetch_texture("/sheet.png");
  // No frame is stepped in between: the future is ready as soon as it is returned.
  ASSERT_TRUE(again.ready());
  EXPECT_EQ(again.value(), textures[0].value());
  auto picture = api->fetch_image("https://play.test/sheet.png");
  ASSERT_TRUE(picture.ready());
  EXPECT_EQ(picture.value(), images[0].value());
  EXPECT_EQ(pool.submitted() - jobs_before, 1u);
  EXPECT_EQ(http.calls.size(), 1u);
}

TEST_F(ApiTest, FailedDecodeIsNotKeptAndAFreedServiceSettlesItsPictures) {
  ManualWorkers manual;
  engine::WorkerPool& pool = engine::WorkerPool::shared();
  answer_all(http_reply(200, {}, "\x89P but not a picture"));
  const std::uint64_t jobs_before = pool.submitted();
  // Two decodes and two requests happen here; the texture on the next line adds a third decode
  // from the cached bytes and no request.
  EXPECT_EQ(wait(api->fetch_image("/broken.png")), nullptr);
  EXPECT_EQ(wait(api->fetch_texture("/broken.png")), nullptr);
  // The first failure drops the bytes and asks the server once more; after that the bytes stay
  // cached and each request decodes them again (a failure is never kept as a picture).
  EXPECT_EQ(pool.submitted() - jobs_before, 3u);
  EXPECT_EQ(http.calls.size(), 2u);

  // The service goes while its decode is queued: the waiter gets nothing, never a broken promise.
  http.responder = [png = png_bytes(dir)](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
    return http_reply(200, {}, png);
  };
  auto pending = api->fetch_texture("/late.png");
  // Stops with the decode still queued, the moment at which the service has to disappear for this
  // test.
  for (int i = 0; i < 10 && pool.queued() == 0; ++i) tree->step();
  ASSERT_EQ(pool.queued(), 1u);
  api->queue_free();
  tree->step();
  // The job now runs with its service already freed, and its result must still find its way to the
  // waiter.
  pool.run_queued();
  for (int i = 0; i < 3 && !pending.ready(); ++i) tree->step();
  ASSERT_TRUE(pending.ready());
  // A null texture in a settled future lets the waiter handle this like any other missing picture.
  EXPECT_FALSE(pending.failed());
  EXPECT_EQ(pending.value(), nullptr);
}

}  // namespace
}  // namespace nadrel
