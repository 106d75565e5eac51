/*
 * Builds a small client around the login: SetUp replaces what the nodes would read from the
 * machine, then creates them in a scene tree that moves only when frames() steps it. Requests go
 * to website(), which answers from the URL, the form fields and the cookie header. A test can
 * override single answers through resend_reply and me_reply, or add routes through responder.
 * Nothing finishes until frames are stepped, so a test acts, steps and then checks. TearDown
 * destroys the tree before it removes the hooks its nodes may still use.
 */
#pragma once
// The services the login screen and the main shell stand on (Settings, Game, Api, UI, Party) in a
// tree of their own on a hand-stepped clock, with a scripted website: the test account "tester"
// with password "pw", the account "coder" that needs the e-mailed code "123456", and GET /api/me
// that knows the session cookie. The device id and the browser are replaced too.
#include "client/device_id.h"
#include "client/game.h"
#include "client/net/api.h"
#include "client/party.h"
#include "client/settings.h"
#include "client/ui/login_screen.h"
#include "client/ui/ui.h"
#include "tests/client/api_fake_http.h"
#include "tests/client/server_socket.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nadrel::testing_login {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_failure;
using testing_support::http_reply;

inline engine::HttpResponse json_reply(int code, const Json& body) {
  return http_reply(code, {"Content-Type: application/json"}, engine::json_dump(body));
}

class LoginFixture : public ::testing::Test {
 protected:
  // The folder, command line, environment and hooks are in place before the first node exists, so
  // no node can pick up the real ones while it is being built.
  void SetUp() override {
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{});
    // An override without a value keeps a variable set in the shell that runs the tests from
    // reaching the client.
    engine::env_override("NADREL_SERVER", std::nullopt);
    engine::env_override("NADREL_AUTOTEST", std::nullopt);
    engine::env_override("NADREL_MOBILE", std::nullopt);
    // Reads the member at each call, so a test can become another device halfway by assigning
    // `device`.
    set_device_id_source([this] { return device; });
    LoginScreen::set_url_opener([this](const std::string& u) { opened.push_back(u); });
    http.responder = [this](const engine::HttpRequest& r) { return website(r); };
    tree = std::make_unique<engine::SceneTree>(clock);
    root()->make_child<Settings>();
    game = root()->make_child<Game>();
    api = root()->make_child<Api>();
    api->base = "http://play.test";
    ui = root()->make_child<UI>();
    party = root()->make_child<Party>();
  }
  void TearDown() override {
    // The nodes go first, while the clock and the fakes still live. Work they left on the main
    // queue is then run out here, so it cannot spill into the next test. From here on `game`,
    // `api`, `ui` and `party` dangle until SetUp runs again.
    tree.reset();
    engine::drain_main_queue();
    set_device_id_source({});
    LoginScreen::set_url_opener({});
    engine::env_clear_overrides();
    engine::set_user_data_dir({});
  }

  engine::Node* root() { return tree->root(); }
  // Each frame is 16 ms, so the default six make 96 ms on the hand-stepped clock.
  void frames(int n = 6) {
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(16);
      tree->step();
    }
  }
  // The game connects and the server lets its socket in.
  void connect() {
    game->connect_and_start();
    // The socket is opened during these frames; asking for the last one any earlier could find
    // none.
    frames(2);
    auto* line = sockets.last();
    ASSERT_TRUE(line);
    testing_support::socket_io_open(*line);
    frames(10);
  }
  // Compares only at the start of each pair, so a key never matches inside another name. For
  // `password` in "username=coder&password=pw" the first pair ends at 14, the search goes on at
  // 15, matches nine characters and returns the two left, "pw". Values are not percent-decoded,
  // and a missing key looks the same as an empty value.
  static std::string form_value(const std::string& body, const std::string& key) {
    const std::string k = key + "=";
    std::size_t at = 0;
    while (at < body.size()) {
      std::size_t end = body.find('&', at);
      if (end == std::string::npos) end = body.size();
      if (body.compare(at, k.size(), k) == 0) return body.substr(at + k.size(), end - at - k.size());
      at = end + 1;
    }
    return {};
  }
  std::size_t calls(const std::string& suffix) const { return http.calls_to(suffix).size(); }

  // The scripted website.
  std::optional<engine::HttpResponse> website(const engine::HttpRequest& r) {
    const std::string& url = r.url;
    if (url.ends_with("/login") && r.method == "GET")
      return http_reply(200, {"Content-Type: text/html"}, "<form>");
    if (url.ends_with("/login") && r.method == "POST") {
      const std::string user = form_value(r.body, "username");
      const std::string pw = form_value(r.body, "password");
      // The first step for this account sends no cookie; the session starts only with the right
      // code.
      if (user == "coder" && pw == "pw") return http_reply(302, {"Location: /login/code"});
      if (user == "tester" && pw == "pw")
        return http_reply(302, {"Location: /", "Set-Cookie: sess=tok; HttpOnly"});
      // A refused login is still a 200, as on a page with a form, so the client has to find the
      // error in the body.
      return http_reply(200, {"Content-Type: text/html"},
                        "<div class=\"banner-error\">Invalid username or password.</div>");
    }
    if (url.ends_with("/login/code")) {
      // Looked at before the code, because both kinds of request go to the same address.
      if (form_value(r.body, "resend") == "1") {
        if (resend_reply) return *resend_reply;
        return http_reply(200, {"Content-Type: text/html"}, "<p>sent</p>");
      }
      if (form_value(r.body, "code") == "123456") {
        return http_reply(302, {"Location: /", "Set-Cookie: sess=tok; HttpOnly"});
      }
      return http_reply(200, {"Content-Type: text/html"},
                        "<div class=\"banner-error\">That code is not right.</div>");
    }
    if (url.ends_with("/api/me")) {
      // A scripted record wins before the cookie is looked at, so it is served even without a
      // session.
      if (me_reply) return *me_reply;
      bool has = false;
      // Searches every header for the exact pair, so a cookie such as sess=stale gets the 401.
      for (const auto& h : r.headers) has = has || h.find("sess=tok") != std::string::npos;
      if (!has) return json_reply(401, {{"error", "not logged in"}});
      return json_reply(200,
                        {{"username", "tester"}, {"is_admin", false}, {"can_admin", false}, {"pid", "p1"}});
    }
    if (url.ends_with("/logout"))
      return http_reply(302, {"Location: /login", "Set-Cookie: sess=; Max-Age=0"});
    // Asked last: a test's own responder can add addresses but not replace the ones above.
    if (responder) return responder(r);
    return http_reply(404);
  }

  // Saves a remembered login as an earlier run would have.
  void save_login(const std::string& user, const std::string& server, const Json& cookies) {
    engine::ConfigFile cfg;
    cfg.set_value("auth", "username", user);
    cfg.set_value("auth", "server", server);
    cfg.set_value("auth", "cookies", cookies);
    // Encrypted with the pass for the device set at this moment; changing `device` afterwards
    // makes the file unreadable.
    ASSERT_TRUE(cfg.save_encrypted_pass(LoginScreen::file_path(), LoginScreen::pass()).ok);
  }
  std::optional<engine::ConfigFile> read_login() {
    engine::ConfigFile cfg;
    // A missing file and one that does not open give the same empty result.
    if (!cfg.load_encrypted_pass(LoginScreen::file_path(), LoginScreen::pass()).ok) return std::nullopt;
    return cfg;
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  FakeHttp http;
  testing_support::FakeWebSocketFactory sockets;
  // Declared after the clock, the HTTP fake and the sockets, so it is destroyed before them even
  // if TearDown did not run.
  std::unique_ptr<engine::SceneTree> tree;
  Game* game = nullptr;
  Api* api = nullptr;
  UI* ui = nullptr;
  Party* party = nullptr;
  std::string device = "device-one";
  std::vector<std::string> opened;
  std::optional<engine::HttpResponse> resend_reply;
  std::optional<engine::HttpResponse> me_reply;
  std::function<std::optional<engine::HttpResponse>(const engine::HttpRequest&)> responder;
};

}  // namespace nadrel::testing_login
