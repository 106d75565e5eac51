#pragma once
// A Diag test bench: a per-user folder of its own, a scene tree on a hand-stepped clock, an Api whose
// HTTP goes to a recording transport, and helpers to read the run log files.
#include "client/diag.h"
#include "client/net/api.h"

#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/net/http_client.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace diag_test {

// Answers every request with 200 {"ok": true} on the next drain of the main queue, and keeps what
// it was asked.
class RecordingTransport : public engine::HttpTransport {
 public:
  engine::HttpHandle start(engine::HttpRequest request, engine::HttpCallback on_done) override {
    requests.push_back(request);
    auto state = std::make_shared<engine::HttpTransferState>();
    std::weak_ptr<engine::HttpTransferState> watch = state;
    int code = status;
    engine::post_to_main([watch, on_done = std::move(on_done), code] {
      auto s = watch.lock();
      if (!s || s->cancelled()) return;
      engine::HttpResponse r;
      r.code = code;
      r.headers = {"Content-Type: application/json"};
      r.body = R"({"ok":true})";
      on_done(std::move(r));
    });
    return engine::HttpHandle(state);
  }

  // The requests to a path, with their JSON bodies.
  std::vector<engine::Json> bodies_to(const std::string& path_end) const {
    std::vector<engine::Json> out;
    for (const auto& r : requests) {
      if (r.url.size() >= path_end.size() &&
          r.url.compare(r.url.size() - path_end.size(), path_end.size(), path_end) == 0)
        out.push_back(engine::json_parse(r.body).value_or(engine::Json()));
    }
    return out;
  }

  std::vector<engine::HttpRequest> requests;
  int status = 200;
};

class DiagTest : public ::testing::Test {
 protected:
  DiagTest() {
    engine::set_user_data_dir(home.path());
    engine::set_http_transport(&transport);
  }
  ~DiagTest() override {
    engine::set_http_transport(nullptr);
    engine::set_user_data_dir({});
  }

  std::filesystem::path logs() const { return home.path() / "logs"; }
  std::string read(const std::string& name) const {
    return engine::files::read_file(logs() / name).value_or(std::string("<missing>"));
  }
  static std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
  }
  // A row without its "HH:MM:SS " prefix.
  static std::string text_of(const std::string& row) { return row.size() > 9 ? row.substr(9) : row; }
  std::vector<std::string> texts_in_ring(const nadrel::Diag& d) const {
    std::vector<std::string> out;
    for (const auto& r : d.recent()) out.push_back(text_of(r));
    return out;
  }

  // What a run that crashed leaves behind.
  void leave_crashed_run(const std::string& log_text) {
    ASSERT_TRUE(engine::files::make_dirs(logs()).ok);
    ASSERT_TRUE(engine::files::write_atomic(logs() / "run.log", log_text).ok);
    ASSERT_TRUE(engine::files::write_atomic(logs() / "running", "1700000000").ok);
  }

  nadrel::Api* add_api() { return tree.root()->make_child<nadrel::Api>(); }
  nadrel::Diag* add_diag() { return tree.root()->make_child<nadrel::Diag>(); }

  void frame(std::int64_t ms = 16) {
    clock.advance_ms(ms);
    tree.step();
  }

  testing_support::TempDir home;
  RecordingTransport transport;
  engine::ManualClock clock;
  engine::SceneTree tree{clock};
};

}  // namespace diag_test
