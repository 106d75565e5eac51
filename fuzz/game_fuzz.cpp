// Game's handling of every server event it reads, with the real Game, Api, Diag and SocketIO over a
// fake WebSocket and a scripted HTTP transport, on a hand-stepped clock. Events arrive as socket
// frames in any order and with any data; the session answers, prompts, account record and shard
// switches may hold anything. The prompt stays an object, the cookie jar stays fit to send, and
// nothing faults.
//
// The input is a script, one line each: "name JSON" is a server event (data that does not parse
// rides as a string), "~raw" + text a raw socket frame, "~me" + JSON the account record, "~session"
// + status and JSON body the next answer to a session request, "~choice" + status and body the next
// answer to a prompt, "~send" + value an answer to the prompt, "~w" + ms time passing, "~lose" the
// link breaking, "~up" the newest link finishing its handshake, "~mail" + n the unread count,
// "~start" a session request, "~stop" the shutdown.
#include "fuzz/fuzz_lines.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/fake_websocket.h"
#include "tests/support/temp_dir.h"

#include "client/game.h"
#include "client/net/api.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Json;
using State = engine::WebSocketPeer::State;

constexpr std::int64_t MAX_WAIT_MS = 40000;
constexpr std::int64_t FRAME_MS = 50;

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

engine::HttpResponse json_answer(std::string_view arg) {
  const std::size_t blank = arg.find(' ');
  const int code = static_cast<int>(fuzzing::leading_number(arg, 200));
  std::string body = blank == std::string_view::npos ? std::string("{}") : std::string(arg.substr(blank + 1));
  return testing_support::http_reply(code, {"Content-Type: application/json"}, std::move(body));
}

struct Rig {
  engine::ManualClock clock{1000};
  testing_support::FakeHttp http;
  testing_support::FakeWebSocketFactory sockets;
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
  nadrel::Api* api = nullptr;
  nadrel::Game* game = nullptr;
  engine::HttpResponse session_reply = json_answer(R"(200 {"session_id":"s1","resumed":true})");
  engine::HttpResponse choice_reply = json_answer(R"(200 {"ok":true})");

  Rig() {
    tree->rng().set_seed(7);
    api = tree->root()->make_child<nadrel::Api>();
    api->base = "http://play.test";
    api->cookies.set("nadrel_session", "abc");
    game = tree->root()->make_child<nadrel::Game>();
    game->server_event.connect([](const std::string& name, const Json& data) {
      volatile std::size_t sink = name.size() + engine::json_dump(data).size();
      (void)sink;
    });
    http.responder = [this](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
      if (req.url.ends_with("/api/session/new")) return session_reply;
      if (req.url.ends_with("/api/session/input")) return choice_reply;
      if (req.url.ends_with("/api/client/crash")) return json_answer(R"(200 {"ok":true})");
      return testing_support::http_reply(404);
    };
  }
  ~Rig() {
    tree.reset();
    engine::drain_main_queue();
  }

  testing_support::FakeWsLine* line() { return sockets.last(); }
  void frame() {
    clock.advance_ms(FRAME_MS);
    tree->step();
  }
  void handshake() {
    if (!line()) return;
    line()->state = State::open;
    line()->push_text(R"(0{"sid":"e1","pingInterval":25000,"pingTimeout":20000})");
    line()->push_text(R"(40{"sid":"s"})");
    frame();
  }
  void push(std::string frame_text) {
    if (line()) line()->push_text(std::move(frame_text));
    frame();
  }
  void wait(std::int64_t ms) {
    for (std::int64_t t = 0; t < std::min(ms, MAX_WAIT_MS); t += FRAME_MS) {
      // The server pings an open link now and then, so waiting alone does not lose it.
      if (line() && line()->state == State::open && t % 10000 == 0) line()->push_text("2");
      frame();
    }
  }
};

void run_line(Rig& rig, std::string_view line) {
  const std::size_t blank = line.find(' ');
  const std::string_view head = line.substr(0, blank);
  const std::string_view arg = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  if (head == "~raw") {
    rig.push(std::string(arg));
  } else if (head == "~me") {
    rig.game->set_me(engine::json_parse(arg).value_or(Json(std::string(arg))));
    rig.frame();
  } else if (head == "~session") {
    rig.session_reply = json_answer(arg);
  } else if (head == "~choice") {
    rig.choice_reply = json_answer(arg);
  } else if (head == "~send") {
    rig.game->send_choice(std::string(arg));
    rig.frame();
  } else if (head.starts_with("~w")) {
    rig.wait(fuzzing::leading_number(head.substr(2), 1000));
  } else if (head == "~lose") {
    if (rig.line()) rig.line()->state = State::closed;
    rig.frame();
  } else if (head == "~up") {
    rig.handshake();
  } else if (head == "~mail") {
    rig.game->set_mail_unread(static_cast<int>(fuzzing::leading_number(arg)));
  } else if (head == "~start") {
    rig.game->start_game(arg == "resume" ? nadrel::Resume::yes : nadrel::Resume::no);
    rig.frame();
  } else if (head == "~stop") {
    rig.game->shutdown();
    rig.frame();
  } else {
    Json event = Json::array({std::string(head)});
    if (!arg.empty()) event.push_back(engine::json_parse(arg).value_or(Json(std::string(arg))));
    rig.push("42" + engine::json_dump(event));
  }
}

void check_state(const Rig& rig) {
  fuzzing::check(rig.game->input_request.is_object(), "the kept prompt is not an object");
  for (const auto& [name, value] : rig.api->cookies.entries()) {
    fuzzing::check(!name.empty(), "an empty cookie name in the jar");
    fuzzing::check(name.find_first_of("=; \t\r\n") == std::string::npos,
                   "a cookie name that breaks the header");
    fuzzing::check(value.find_first_of("\r\n") == std::string::npos, "a cookie value that breaks the header");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::set_user_data_dir(folder().path());
  engine::CommandLine::set(std::vector<std::string>{});
  engine::env_override("NADREL_SERVER", std::nullopt);
  engine::env_override("NADREL_DEBUG_NET", std::nullopt);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig rig;
  rig.game->connect_and_start();
  rig.handshake();
  rig.frame();

  fuzzing::FuzzLines lines(data, size);
  while (auto line = lines.next()) {
    run_line(rig, *line);
    check_state(rig);
  }
  rig.wait(2000);
  check_state(rig);
  return 0;
}
