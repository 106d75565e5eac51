// The run log: the previous run's log read back and uploaded after a crash, and the halving of a
// log that grew past its limit, on any bytes. The halved log begins with the trimmed mark and then
// a whole character, stays within its limit, and the upload is JSON whose log is the previous
// log's tail.
//
// The input is the previous run's log; its lines are also the rows this run writes, each repeated
// until it is long enough that a few of them push the log past its limit.
#include "fuzz/fuzz_lines.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/temp_dir.h"

#include "client/diag.h"
#include "client/net/api.h"
#include "engine/core/command_line.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nadrel::Diag;

// Enough rows of this size to pass the log's limit once.
constexpr std::size_t ROW_BYTES = 16 * 1024;
constexpr int MAX_ROWS = static_cast<int>(Diag::MAX_LOG / ROW_BYTES) + 2;

const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `chars` code points of a text, counted as the log counts them.
std::string_view tail_chars(std::string_view s, std::size_t chars) {
  std::size_t i = s.size();
  std::size_t n = 0;
  while (i > 0 && n < chars) {
    --i;
    if (!is_continuation(s[i])) ++n;
  }
  return s.substr(i);
}

void check_trimmed(const std::string& log, std::size_t longest_row) {
  const std::string mark = std::string(Diag::TRIMMED_MARK) + "\n";
  fuzzing::check(log.starts_with(mark), "a halved log does not begin with the trimmed mark");
  if (log.size() > mark.size()) {
    fuzzing::check(!is_continuation(log[mark.size()]), "a halved log begins inside a character");
  }
  fuzzing::check(log.size() <= Diag::MAX_LOG + longest_row + mark.size() + 64,
                 "a halved log is past its limit");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::set_user_data_dir(folder().path());
  engine::CommandLine::set(std::vector<std::string>{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view previous(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path logs = Diag::log_dir();
  std::error_code ec;
  std::filesystem::remove_all(logs, ec);
  engine::files::make_dirs(logs);
  engine::files::write_atomic(logs / "run.log", previous);
  engine::files::write_atomic(logs / "running", "1");

  testing_support::FakeHttp http;
  std::vector<std::string> uploads;
  http.responder = [&uploads](const engine::HttpRequest& req) -> std::optional<engine::HttpResponse> {
    if (req.url.ends_with(Diag::REPORT_PATH)) uploads.push_back(req.body);
    return testing_support::http_reply(200, {"Content-Type: application/json"}, R"({"ok":true})");
  };

  engine::ManualClock clock{1000};
  {
    engine::SceneTree tree(clock);
    nadrel::Api* api = tree.root()->make_child<nadrel::Api>();
    api->base = "http://play.test";
    Diag* diag = tree.root()->make_child<Diag>();
    fuzzing::check(diag->previous_crashed(), "the running flag was not noticed");
    diag->send_previous();
    for (int i = 0; i < 4; ++i) {
      clock.advance_ms(50);
      tree.step();
    }

    fuzzing::check(uploads.size() == 1, "the previous run's log was not uploaded once");
    const auto body = engine::json_parse(uploads[0]);
    fuzzing::check(body.has_value() && body->is_object(), "the crash upload is not a JSON object");
    const std::string sent = engine::jstr(*body, "log", "<missing>");
    if (fuzzing::is_utf8(previous)) {
      fuzzing::check(sent == tail_chars(previous, Diag::SEND_TAIL),
                     "the upload is not the previous log's tail");
    }

    // Rows made of the input's lines, long enough that the log halves after a few of them.
    std::vector<std::string> rows;
    fuzzing::FuzzLines lines(data, size);
    while (auto line = lines.next()) {
      if (line->empty()) continue;
      std::string row;
      while (row.size() < ROW_BYTES) row.append(*line);
      rows.push_back(std::move(row));
    }
    if (rows.empty()) rows.emplace_back(ROW_BYTES, 'x');
    std::size_t longest = 0;
    for (const std::string& r : rows) longest = std::max(longest, r.size() + 64);
    for (int i = 0; i < MAX_ROWS; ++i) diag->line(rows[static_cast<std::size_t>(i) % rows.size()]);
    diag->clean_exit();
    const std::string log = engine::files::read_file(logs / "run.log").value_or(std::string());
    check_trimmed(log, longest);
    fuzzing::check(!engine::files::exists(logs / "running"), "a clean exit left the running flag");
  }
  engine::drain_main_queue();
  return 0;
}
