// The menu screen's readers of server text and payloads: terminal output chunks, prompts with their
// answers, the hero list, story scrolls, the channel list and the creator's payload, fed to a real
// menu screen (headless interface, hand-stepped clock) in any order and with any data. The text
// functions are also checked on their own: the buffer stays within its bound, button labels within
// theirs, every button answers with one of the prompt's own answers.
//
// The input is a script, one line each: "name JSON" is a server event (data that does not parse
// rides as a string), "~o" + text an output chunk, "~h" + text a history chunk, "~w" + ms time
// passing.
#include "fuzz/fuzz_lines.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/temp_dir.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/ui/ansi.h"
#include "client/ui/menu_screen.h"
#include "client/ui/ui.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/ui_root.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Json;

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

std::size_t chars_in(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void check_text(const std::string& buffer, std::string_view chunk, bool history, const Json& valid) {
  const std::string next = nadrel::MenuScreen::apply_output(buffer, chunk, history);
  fuzzing::check(next.size() <= nadrel::MenuScreen::BUFFER_MAX_BYTES, "the terminal buffer outgrew its bound");
  const std::string plain = nadrel::Ansi::strip(next);
  const std::string caption = nadrel::MenuScreen::caption_of(plain);
  nadrel::MenuScreen::body_lines_of(plain, caption);
  nadrel::MenuScreen::option_labels(plain);
  std::set<std::string> answers;
  if (valid.is_array())
    for (const Json& v : valid)
      if (v.is_string()) answers.insert(v.get<std::string>());
  for (const nadrel::MenuOption& o : nadrel::MenuScreen::options_for(valid, plain)) {
    fuzzing::check(answers.contains(o.answer), "a button answers with something the prompt did not offer");
    fuzzing::check(chars_in(o.label) <= nadrel::MenuScreen::LABEL_MAX_CHARS, "a button label past its bound");
  }
}

struct Rig {
  engine::ManualClock clock{1000};
  testing_support::FakeHttp http;
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
  engine::UiRoot* root = nullptr;
  nadrel::Game* game = nullptr;
  nadrel::MenuScreen* menu = nullptr;

  Rig() {
    tree->root()->make_child<nadrel::Settings>();
    auto* api = tree->root()->make_child<nadrel::Api>();
    api->base = "http://play.test";
    game = tree->root()->make_child<nadrel::Game>();
    game->session_id = "s1";
    auto* ui = tree->root()->make_child<nadrel::UI>();
    ui->set_screen({1280, 800});
    root = tree->root()->make_child<engine::UiRoot>();
    root->set_viewport_size({1280, 800});
    http.responder = [](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
      return testing_support::http_reply(200, {"Content-Type: application/json"}, R"({"ok":true})");
    };
    menu = root->make_child<nadrel::MenuScreen>();
    step(16);
  }
  void step(std::int64_t ms) {
    clock.advance_ms(ms);
    tree->step();
    engine::drain_main_queue();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    engine::set_user_data_dir(folder().path());
    engine::CommandLine::set(std::vector<std::string>{});
    engine::set_console_log(engine::ConsoleLog::OFF);
    return true;
  }();
  (void)once;
  Rig rig;
  std::string buffer;
  Json valid = Json::array();
  fuzzing::FuzzLines lines(data, size);
  int n = 0;
  while (auto line = lines.next()) {
    if (line->empty() || ++n > 40) continue;
    if (line->starts_with("~o") || line->starts_with("~h")) {
      const bool history = (*line)[1] == 'h';
      const std::string_view chunk = line->substr(2);
      check_text(buffer, chunk, history, valid);
      buffer = nadrel::MenuScreen::apply_output(buffer, chunk, history);
      Json d = {{"text", std::string(chunk)}};
      if (history) d["history"] = true;
      rig.game->server_event.emit("output", d);
      rig.step(16);
      continue;
    }
    if (line->starts_with("~w")) {
      rig.step(std::min<std::int64_t>(fuzzing::leading_number(line->substr(2), 100), 10000));
      continue;
    }
    const std::size_t blank = line->find(' ');
    const std::string name(line->substr(0, blank));
    Json payload = nullptr;
    if (blank != std::string_view::npos) {
      const std::string_view text = line->substr(blank + 1);
      auto parsed = engine::json_parse(text);
      payload = parsed ? std::move(*parsed) : Json(std::string(text));
    }
    if (name == "input_request" && payload.is_object() && payload.contains("valid_options")) {
      valid = payload["valid_options"];
      check_text(buffer, "", false, valid);
    }
    rig.game->server_event.emit(name, payload);
    rig.step(16);
  }
  rig.step(3000);
  return 0;
}
