// The Api's handling of HTTP answers, with the real Api code over a scripted transport: status
// lines, header lines, Set-Cookie, redirects hop by hop, the login page's message, content types,
// and the asset cache. Whatever the server answers, the login cookies never travel to another
// origin, cache files stay inside the cache folder, and every call settles with a value.
//
// The input: lines "> op [argument]" first (login, code, resend, logout, get, post, form, follow,
// fetch, fetch_json, fetch_image), then answers separated by lines "~~", each a status number (or
// "!" and a failure number for a broken transfer), header lines, a blank line and the body. The
// requests take the answers in the order they were started; past the last one, nobody answers.
#include "fuzz/fuzz_lines.h"
#include "tests/support/temp_dir.h"

#include "client/net/api.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/net/http_client.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "engine/render/image.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Future;
using nadrel::Api;
using nadrel::LoginResult;
using nadrel::RequestResult;

constexpr const char* BASE = "http://play.test";
constexpr std::size_t MAX_OPS = 12;
// Ends the frame loop when some future never settles. At 250 ms a frame, 400 frames give the calls
// at most 100 seconds of simulated time.
constexpr int MAX_FRAMES = 400;

// The folder is made on first use and shared by every input the process runs, so whatever one
// input leaves there is still present for the next unless it is removed.
const testing_support::TempDir& folder() {
  static const testing_support::TempDir dir;
  return dir;
}

// Registers itself as the global transport for as long as it exists, so it must outlive the Api
// whose requests end up in start().
class ScriptedTransport : public engine::HttpTransport {
 public:
  explicit ScriptedTransport(std::deque<engine::HttpResponse> answers) : _answers(std::move(answers)) {
    engine::set_http_transport(this);
  }
  ~ScriptedTransport() override { engine::set_http_transport(nullptr); }

  // The answer is posted to the main queue instead of being delivered here, so the caller has its
  // handle before on_done can run. The cookie check comes first and therefore also covers requests
  // that get no answer.
  engine::HttpHandle start(engine::HttpRequest request, engine::HttpCallback on_done) override {
    bool has_cookie = false;
    for (const std::string& h : request.headers) has_cookie = has_cookie || h.starts_with("Cookie:");
    if (has_cookie && Api::origin_of(request.url) != Api::origin_of(BASE)) {
      fuzzing::fail("the login cookies went to another origin");
    }
    auto state = std::make_shared<engine::HttpTransferState>();
    if (_answers.empty()) return engine::HttpHandle(state);  // never answered
    // The queued task holds only a weak reference: once the handle's state is released or
    // cancelled, the answer is dropped and on_done is not called.
    std::weak_ptr<engine::HttpTransferState> watch = state;
    engine::post_to_main([watch, done = std::move(on_done), r = std::move(_answers.front())]() mutable {
      auto s = watch.lock();
      if (s && !s->cancelled()) done(std::move(r));
    });
    // The front answer was already moved into the task above; this removes the emptied entry, so
    // the next start() takes the following answer.
    _answers.pop_front();
    return engine::HttpHandle(state);
  }

 private:
  std::deque<engine::HttpResponse> _answers;
};

engine::HttpResponse answer_of(std::string_view block) {
  engine::HttpResponse r;
  fuzzing::FuzzLines lines(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  const std::string_view status = lines.next().value_or("");
  if (status.starts_with("!")) {
    // For a non-negative number the result stays within 1 to 7: "!9" gives 1 + 9 % 7 = 3. Headers
    // and body are still read below, so a broken transfer can carry partial content.
    r.failure = static_cast<engine::HttpFailure>(1 + fuzzing::leading_number(status.substr(1)) % 7);
    r.error_number = 7;
  } else {
    // A completed transfer always carries a three-digit status: the transport reads no other.
    std::int64_t code = fuzzing::leading_number(status, 200);
    // Folds other non-negative numbers into 100 to 999: 42 becomes 142, and 1234 becomes 100 + 334
    // = 434.
    if (code < 100 || code > 999) code = 100 + code % 900;
    r.code = static_cast<int>(code);
  }
  // Header lines are passed on unparsed, so malformed ones reach the Api too. The first empty line
  // ends them and is not part of the body.
  while (auto line = lines.next()) {
    if (line->empty()) break;
    r.headers.emplace_back(*line);
  }
  r.body = std::string(lines.rest());
  r.received_bytes = static_cast<std::int64_t>(r.body.size());
  return r;
}

struct Calls {
  std::vector<Future<RequestResult>> requests;
  std::vector<Future<LoginResult>> logins;
  std::vector<Future<std::string>> fetches;
  std::vector<Future<engine::Json>> jsons;
  std::vector<Future<std::shared_ptr<engine::Image>>> images;

  // Empty lists count as ready, so an input that starts no call skips the frame loop entirely.
  bool all_ready() const {
    auto ready = [](const auto& list) {
      for (const auto& f : list) {
        if (!f.ready()) return false;
      }
      return true;
    };
    return ready(requests) && ready(logins) && ready(fetches) && ready(jsons) && ready(images);
  }
};

// An empty argument selects a default path or code. An unknown op starts nothing, but its argument
// still goes through the cache path check at the end.
void start_op(Api& api, Calls& calls, std::string_view op, std::string arg) {
  if (op == "login") {
    calls.logins.push_back(api.login("pim", "hunter2"));
  } else if (op == "code") {
    calls.logins.push_back(api.login_code(arg.empty() ? "123456" : arg));
  } else if (op == "resend") {
    calls.logins.push_back(api.login_code("", nadrel::CodeResend::yes));
  } else if (op == "logout") {
    calls.requests.push_back(api.logout());
  } else if (op == "get") {
    calls.requests.push_back(api.get_json(arg.empty() ? "/api/me" : arg));
  } else if (op == "post") {
    calls.requests.push_back(api.post_json(arg.empty() ? "/api/session/new" : arg, {{"resume", true}}));
  } else if (op == "form") {
    calls.requests.push_back(
        api.request("POST", arg.empty() ? "/login" : arg, {{"a", "b c"}}, nadrel::BodyEncoding::form));
  } else if (op == "follow") {
    calls.requests.push_back(api.request("GET", arg.empty() ? "/" : arg, nullptr, nadrel::BodyEncoding::json,
                                         nadrel::Redirects::follow));
  } else if (op == "fetch") {
    calls.fetches.push_back(api.fetch(arg.empty() ? "/art/a.png?v=1" : arg));
  } else if (op == "fetch_json") {
    calls.jsons.push_back(api.fetch_json(arg.empty() ? "/data/w.json?v=2" : arg));
  } else if (op == "fetch_image") {
    calls.images.push_back(api.fetch_image(arg.empty() ? "/art/i.png" : arg));
  }
  if (!arg.empty()) {
    // Tried with the raw argument whatever the op was. The parent must equal the cache folder
    // exactly, so a path in a subfolder of it fails as well.
    const std::filesystem::path cached = api.cache_path(arg);
    fuzzing::check(cached.parent_path() == api.CACHE_DIR, "a cache file would land outside the cache folder");
  }
}

// Call only once all_ready() is true, because value() is read from every future here.
void check_results(const Calls& calls) {
  for (const auto& f : calls.requests) {
    if (f.failed()) fuzzing::fail("a request settled with an exception");
    const RequestResult& r = f.value();
    // Works one way only: an ok result with 302 passes and one with 404 fails, while a result that
    // is not ok may carry any status.
    if (r.ok) fuzzing::check(r.code >= 200 && r.code < 400, "a request is ok with a failing status");
    if (r.code == 0) fuzzing::check(!r.error.empty(), "a request with no answer has no error text");
    if (!r.json.is_null()) fuzzing::check(r.text == r.body, "JSON was read from a body that is not text");
  }
  for (const auto& f : calls.logins) {
    if (f.failed()) fuzzing::fail("a login settled with an exception");
    const LoginResult& r = f.value();
    fuzzing::check(!(r.ok && r.twofa), "a login is both done and waiting for a code");
    if (!r.ok && !r.twofa) fuzzing::check(!r.error.empty(), "a failed login has no message");
  }
  for (const auto& f : calls.fetches) fuzzing::check(!f.failed(), "a fetch settled with an exception");
  for (const auto& f : calls.jsons) fuzzing::check(!f.failed(), "a JSON fetch settled with an exception");
  for (const auto& f : calls.images) {
    fuzzing::check(!f.failed(), "an image fetch settled with an exception");
    // A null picture is an accepted outcome; only a picture that was returned must have content.
    if (f.value()) fuzzing::check(!f.value()->empty(), "an image fetch gave an empty picture");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::set_user_data_dir(folder().path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::string, std::string>> ops;
  std::deque<engine::HttpResponse> answers;
  {
    fuzzing::FuzzLines lines(data, size);
    std::string block;
    bool in_answers = false;
    bool have_block = false;
    bool block_started = false;
    while (auto line = lines.next()) {
      // A separator closes the block before it and opens the next. The first one has nothing to
      // close, which is what have_block records.
      if (*line == "~~") {
        if (have_block) answers.push_back(answer_of(block));
        block.clear();
        have_block = true;
        block_started = false;
        in_answers = true;
        continue;
      }
      if (!in_answers) {
        // Ops past the limit are dropped, but reading goes on so that the answers are still found.
        if (line->starts_with("> ") && ops.size() < MAX_OPS) {
          const std::string_view rest = line->substr(2);
          // Only the first blank splits: "> post /a b" gives the op "post" with the argument "/a
          // b".
          const std::size_t blank = rest.find(' ');
          ops.emplace_back(std::string(rest.substr(0, blank)), blank == std::string_view::npos
                                                                   ? std::string()
                                                                   : std::string(rest.substr(blank + 1)));
        }
        continue;
      }
      // Testing block.empty() instead would lose a leading empty line: "" then "A" must give
      // "\nA", or "A" would be read as the status.
      if (block_started) block += '\n';
      block.append(*line);
      block_started = true;
    }
    // No separator follows the last block, so it is added here.
    if (have_block) answers.push_back(answer_of(block));
  }

  std::error_code ec;
  // Without this, a file cached by an earlier input could answer a fetch, and a result would
  // depend on which inputs ran before. The error code keeps a failed removal from throwing.
  std::filesystem::remove_all(folder().path() / "cache", ec);

  // Declared before the tree so that it is destroyed after the Api.
  ScriptedTransport transport(std::move(answers));
  engine::ManualClock clock{1000};
  {
    engine::SceneTree tree(clock);
    Api* api = tree.root()->make_child<Api>();
    api->base = BASE;
    // Gives the transport's origin check a cookie to watch for, even when no login op runs.
    api->cookies.set("nadrel_session", "s3cr3t");
    Calls calls;
    // All ops start before the first frame, so they are in flight together and take answers in op
    // order; requests started later draw on what remains.
    for (const auto& [op, arg] : ops) start_op(*api, calls, op, arg);
    for (int i = 0; i < MAX_FRAMES && !calls.all_ready(); ++i) {
      clock.advance_ms(250);
      engine::WorkerPool::shared().wait_idle();  // pictures decode on the workers
      tree.step();
    }
    if (calls.all_ready()) check_results(calls);
  }
  // Runs what is still queued after the tree is gone, so no task from this input carries over into
  // the next.
  engine::drain_main_queue();
  return 0;
}
