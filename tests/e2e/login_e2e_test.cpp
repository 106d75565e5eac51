// The website login through the real HTTP service against the development server: success, the
// second step with its code and resend, the failure banner, the unverified e-mail, and the logout.
#include "tests/e2e/devserver_suite.h"
#include "tests/e2e/session_client.h"
#include "tests/support/devserver.h"

#include <gtest/gtest.h>

namespace {

using nadrel::CodeResend;
using nadrel::LoginResult;
using nadrel::RequestResult;
using testing_support::DevServerSuite;
using testing_support::SessionClient;
using testing_support::WithGame;
using namespace std::chrono_literals;

// Each test gets its own client, so cookies and a half-finished login do not carry over from one
// test to the next. The helpers wait for the answer, which lets the tests read as plain sequences.
class LoginE2E : public DevServerSuite<LoginE2E> {
 protected:
  void SetUp() override {
    DevServerSuite::SetUp();
    // A fatal failure in the base SetUp returns from that function only. Without this check the
    // next line would go on to use the server even though its setup failed.
    if (HasFatalFailure()) return;
    client = std::make_unique<SessionClient>(server->origin(), WithGame::no);
  }
  // If no answer comes, the failure is recorded and an empty result returned, so the caller can go
  // on without reading an empty optional.
  LoginResult login(const std::string& user, const std::string& pass) {
    auto r = client->wait(client->api->login(user, pass));
    EXPECT_TRUE(r.has_value());
    return r.value_or(LoginResult{});
  }
  // Relies on an earlier login() of the same client having reached the second step.
  LoginResult code(const std::string& c, CodeResend resend = CodeResend::no) {
    auto r = client->wait(client->api->login_code(c, resend));
    EXPECT_TRUE(r.has_value());
    return r.value_or(LoginResult{});
  }
  std::string last_outcome() {
    // Takes the newest login record, since earlier attempts leave records as well; an empty string
    // means that there is none.
    auto records = server->wait_received("kind=login", 2s);
    return records.empty() ? "" : records.back().value("outcome", "");
  }

  std::unique_ptr<SessionClient> client;
};

TEST_F(LoginE2E, SucceedsAndTheJarCarriesTheSession) {
  LoginResult r = login("tester", "tester-pass");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(last_outcome(), "ok");
  EXPECT_TRUE(client->api->cookies.get("nadrel_session").has_value());
  EXPECT_TRUE(client->api->cookies.get("nadrel_site").has_value());

  auto me = client->wait(client->api->get_json("/api/me"));
  ASSERT_TRUE(me);
  EXPECT_TRUE(me->ok);
  EXPECT_EQ(engine::jstr(me->json, "username"), "tester");
  // The server's record of the request shows which user agent was really sent.
  auto records = server->wait_received("kind=http&path=/api/me", 2s);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().value("user_agent", ""), nadrel::Api::USER_AGENT);
}

TEST_F(LoginE2E, WrongPasswordShowsTheSitesBanner) {
  LoginResult r = login("tester", "wrong");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.twofa);
  EXPECT_EQ(r.error, "Invalid username or password.");
  EXPECT_FALSE(client->api->cookies.get("nadrel_session").has_value());

  // The apostrophe, the ampersand and the quotes are characters that HTML may write as entities;
  // the client's error must hold them as plain text.
  ASSERT_TRUE(server->post_json("/__test/config", R"({"login_error": "Don't & \"guess\""})").ok());
  EXPECT_EQ(login("tester", "wrong").error, "Don't & \"guess\"");
}

TEST_F(LoginE2E, UnverifiedAndLockedAccountsAreRefused) {
  EXPECT_EQ(login("unverified", "tester-pass").error,
            "Verify your email first — check your inbox (or log in on the website to resend it).");
  EXPECT_EQ(login("locked", "tester-pass").error, "Login failed.");
}

// The calls build on each other: the first login opens the second step, which must survive both a
// wrong code and a resend for the last code to succeed.
TEST_F(LoginE2E, SecondStepWithCodeAndResend) {
  LoginResult first = login("tester2fa", "tester-pass");
  EXPECT_FALSE(first.ok);
  EXPECT_TRUE(first.twofa);
  EXPECT_EQ(last_outcome(), "second_step");

  LoginResult bad = code("000000");
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(bad.error.empty());
  EXPECT_EQ(last_outcome(), "code_bad");

  // The returned result is left aside; what counts is that the server recorded a resend and not
  // another wrong code.
  code("", CodeResend::yes);
  EXPECT_EQ(last_outcome(), "code_resend");

  LoginResult good = code("123456");
  EXPECT_TRUE(good.ok) << good.error;
  auto me = client->wait(client->api->get_json("/api/me"));
  ASSERT_TRUE(me);
  EXPECT_EQ(engine::jstr(me->json, "username"), "tester2fa");
  // The code itself never reaches the server's records in the clear.
  auto posts = server->wait_received("kind=http&path=/login/code", 2s);
  ASSERT_FALSE(posts.empty());
  // Searches the whole record as text, so the code would be found in whatever field it stood.
  EXPECT_EQ(posts.back().dump().find("123456"), std::string::npos);
}

TEST_F(LoginE2E, LogoutEndsTheLoginAndEmptiesTheJar) {
  ASSERT_TRUE(login("tester", "tester-pass").ok);
  // Copied before the logout empties the jar, so that the old cookie can be put back below.
  const std::string token = *client->api->cookies.get("nadrel_session");
  auto out = client->wait(client->api->logout());
  ASSERT_TRUE(out);
  EXPECT_TRUE(client->api->cookies.empty());
  EXPECT_EQ(last_outcome(), "logout");
  // The old session cookie no longer opens the API.
  client->api->cookies.set("nadrel_session", token);
  auto me = client->wait(client->api->get_json("/api/me"));
  ASSERT_TRUE(me);
  // With the old cookie back in the jar, the 401 shows that the server ended the session and that
  // the client did not merely forget it.
  EXPECT_EQ(me->code, 401);
}

TEST_F(LoginE2E, LogoutEmptiesTheJarWhenTheServerFails) {
  ASSERT_TRUE(login("tester", "tester-pass").ok);
  // Set after the login and before the logout, so that the logout request is the one that gets the
  // 503.
  ASSERT_TRUE(
      server->post_json("/__test/fault", R"({"path": "/logout", "kind": "status", "status": 503})").ok());
  auto out = client->wait(client->api->logout());
  ASSERT_TRUE(out);
  // The caller still learns of the 503, yet the jar is emptied: the local logout does not depend
  // on the server's success.
  EXPECT_EQ(out->code, 503);
  EXPECT_TRUE(client->api->cookies.empty());
}

}  // namespace
