/*
 * Spawns the server as a child process with two pipes, one feeding its stdin and one collecting
 * stdout and stderr, and talks to it over HTTP with libcurl. A launch first waits for the port in
 * the printed output and then polls /healthz, so the port must be known before a request can be
 * sent. A reader thread shares _output and _output_closed with the caller under _mutex and signals
 * changes through _changed. _pid, _port and _stdin_fd are used without that lock, so start, stop
 * and restart belong on one thread. Stopping reaps the process first and joins the reader
 * afterwards.
 */
#include "tests/support/devserver.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

// Must match the server's printed line character for character, since the port is read from what
// follows it.
constexpr const char* LISTENING_PREFIX = "[devserver] listening on http://127.0.0.1:";
constexpr size_t MAX_OUTPUT_BYTES = 256 * 1024;
constexpr std::chrono::milliseconds POLL_MS{20};

void init_curl_once() {
  // Several DevServer objects may be built, even on different threads, but curl's global setup
  // runs once per process.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl hands over the body in pieces without a terminating zero, so the length is passed
// explicitly. Returning anything but the full byte count would make curl abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// curl calls this once per header line. The status line arrives the same way and is stored too,
// while the blank line that ends the headers is empty after trimming and is dropped.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) static_cast<std::vector<std::string>*>(user)->push_back(std::move(line));
  return size * count;
}

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The program `name` resolves to, as posix_spawnp would find it; empty when none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return is_executable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon count as an empty entry, which means the current directory: for
  // "/bin:" the second round has start 5, equal to the size, and tries "./name".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (is_executable(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// The port of the listening line once it is complete in `output`, else 0.
int listening_port(const std::string& output) {
  size_t at = output.find(LISTENING_PREFIX);
  if (at == std::string::npos) return 0;
  size_t digits = at + std::strlen(LISTENING_PREFIX);
  size_t end = output.find('\n', digits);
  // A read can end in the middle of the number, so "81" of "8123" must not be taken for the port;
  // without the line end the answer is still 0.
  if (end == std::string::npos) return 0;
  int port = 0;
  for (size_t i = digits; i < end; ++i) {
    char c = output[i];
    if (c == '\r') break;
    // Testing port before the multiplication keeps it from overflowing: the largest value let
    // through is 65535, which grows to at most 655359 and is then refused by the next digit or the
    // final range check.
    if (c < '0' || c > '9' || port > 65535) return 0;
    port = port * 10 + (c - '0');
  }
  return port > 0 && port <= 65535 ? port : 0;
}

}  // namespace

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options) : _options(std::move(options)) { init_curl_once(); }

// The reader thread must be joined before its std::thread member is destroyed, or the program
// would terminate. A destructor cannot return the result, so it is dropped.
DevServer::~DevServer() { (void)stop(); }

// stop leaves _port alone, so a stopped server keeps its last address and restart can ask for the
// same port.
std::string DevServer::origin() const {
  return _port > 0 ? "http://127.0.0.1:" + std::to_string(_port) : std::string();
}

std::string DevServer::output() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _output;
}

::testing::AssertionResult DevServer::start() {
  if (running()) return ::testing::AssertionFailure() << "the development server is already running";
  return _launch(0);
}

::testing::AssertionResult DevServer::restart() {
  int port = _port;
  auto stopped = stop();
  // An unclean end of the old process is returned as the failure, and no new one is started.
  if (!stopped) return stopped;
  if (port <= 0) return ::testing::AssertionFailure() << "restart before the first start";
  return _launch(port);
}

::testing::AssertionResult DevServer::_launch(int port) {
  namespace fs = std::filesystem;
  const std::string node = find_program(_options.node);
  if (node.empty()) {
    return ::testing::AssertionFailure() << "Node.js (\"" << _options.node
                                         << "\") was not found on PATH; the end-to-end tests need Node 18 "
                                         << "or newer: run scripts/setup.sh";
  }
  const fs::path dir = fs::path(_options.source_dir) / "devserver";
  const fs::path script = dir / "server.js";
  std::error_code ec;
  if (!fs::is_regular_file(script, ec)) {
    return ::testing::AssertionFailure() << "the development server is missing: " << script.string();
  }
  if (!fs::is_regular_file(dir / "node_modules" / "socket.io" / "package.json", ec)) {
    return ::testing::AssertionFailure()
           << "devserver/node_modules is missing (" << (dir / "node_modules").string()
           << "): run scripts/setup.sh, which runs npm ci there";
  }

  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
  // its own stdin, it would never see that pipe close. The dup2 copies made for the child do not
  // carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) != 0)
    return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
  }

  std::vector<std::string> args = {node, script.string(), "--port", std::to_string(port),
                                   "--exit-with-stdin"};
  args.insert(args.end(), _options.args.begin(), _options.args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn is
  // done.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, which is why the message uses spawn_error and not
  // errno.
  int spawn_error = posix_spawn(&pid, node.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // While the parent held this write end, the reader would never reach end of file and the join in
  // stop would hang.
  close(out_pipe[1]);
  if (spawn_error != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return ::testing::AssertionFailure() << "cannot start " << node << ": " << std::strerror(spawn_error);
  }

  _pid = pid;
  _stdin_fd = in_pipe[1];
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Cleared before the new reader starts; otherwise a restart could find the listening line of
    // the previous run.
    _output.clear();
    _output_closed = false;
  }
  _reader = std::thread([this, fd = out_pipe[0]] { _read_output(fd); });

  const auto deadline = std::chrono::steady_clock::now() + _options.start_timeout;
  int bound = 0;
  {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_until(lock, deadline, [&] {
      bound = listening_port(_output);
      // Closed output also ends the wait, so a server that exits early is reported at once and not
      // after the whole start_timeout.
      return bound > 0 || _output_closed;
    });
  }
  // stop comes first because it joins the reader, so the message holds the output up to the
  // server's end.
  auto give_up = [&](const std::string& why) {
    (void)stop();
    return ::testing::AssertionFailure() << why << "\n--- development server output ---\n" << output();
  };
  if (bound == 0) return give_up("the development server did not report its port");
  // Port 0 leaves the choice to the server; a restart passes a fixed port and must get exactly
  // that one.
  if (port != 0 && bound != port) return give_up("the development server took another port");
  _port = bound;

  // The deadline is shared with the wait for the port. A request begun just before it can overrun
  // by up to its own one-second timeout.
  while (std::chrono::steady_clock::now() < deadline) {
    HttpReply health = get("/healthz", std::chrono::milliseconds(1000));
    if (health.status == 200 && health.body == "ok") return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(POLL_MS);
  }
  return give_up("the development server did not answer /healthz in time");
}

// Runs on the reader thread, which owns fd and closes it at end of file or on a read error.
void DevServer::_read_output(int fd) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(_mutex);
    _output.append(buffer, static_cast<size_t>(n));
    // Keeps the newest 262144 bytes: a full buffer that receives 4096 more loses its oldest 4096.
    if (_output.size() > MAX_OUTPUT_BYTES) _output.erase(0, _output.size() - MAX_OUTPUT_BYTES);
    _changed.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(_mutex);
  _output_closed = true;
  _changed.notify_all();
}

// Polls without blocking until the grace period is over, then kills and waits for good, so no
// zombie process remains.
void DevServer::_reap(std::chrono::milliseconds grace, bool* forced, int* status) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  *forced = false;
  for (;;) {
    pid_t done = waitpid(_pid, status, WNOHANG);
    if (done == _pid || (done < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *forced = true;
  kill(_pid, SIGKILL);
  while (waitpid(_pid, status, 0) < 0 && errno == EINTR) {
  }
}

::testing::AssertionResult DevServer::stop() {
  if (!running()) return ::testing::AssertionSuccess();
  // Closing its stdin alone would end it; SIGTERM says the same thing at once.
  close(_stdin_fd);
  _stdin_fd = -1;
  kill(_pid, SIGTERM);
  bool forced = false;
  int status = 0;
  _reap(_options.stop_grace, &forced, &status);
  // The system may reuse a reaped pid, so it is forgotten before anything could signal it again.
  _pid = -1;
  if (_reader.joinable()) _reader.join();
  if (forced) {
    return ::testing::AssertionFailure() << "the development server ignored SIGTERM and was killed\n"
                                         << output();
  }
  // The server has to handle SIGTERM and exit with 0; dying from the signal counts as a failure.
  // The printed status is the raw wait status, so on Linux exit code 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return ::testing::AssertionFailure() << "the development server ended with status " << status << "\n"
                                         << output();
  }
  return ::testing::AssertionSuccess();
}

HttpReply DevServer::get(const std::string& path, std::chrono::milliseconds timeout) const {
  return request("GET", path, {}, {}, timeout);
}

HttpReply DevServer::post_json(const std::string& path, const std::string& json_text,
                               std::chrono::milliseconds timeout) const {
  return request("POST", path, json_text, {"Content-Type: application/json"}, timeout);
}

// A failed transfer returns with status 0 and error set, though body and headers may hold what
// arrived before the failure.
HttpReply DevServer::request(const std::string& method, const std::string& path, const std::string& body,
                             const std::vector<std::string>& headers,
                             std::chrono::milliseconds timeout) const {
  HttpReply reply;
  if (_port <= 0) {
    reply.error = "the development server was never started";
    return reply;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    reply.error = "curl_easy_init failed";
    return reply;
  }
  const std::string url = origin() + path;
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  // No "Expect: 100-continue" pause before bodies.
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(list, &curl_slist_free_all);

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The server is on loopback; a proxy from the environment must not get in between.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  // Redirects are handed back as they are, so a test can check the 3xx status and its headers.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply.headers);
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A POST without a body still goes through here, so that it is sent with a length of zero.
    if (method == "POST" || !body.empty()) {
      // The size has to be set before the body: curl copies at that moment and would otherwise
      // stop at the first zero byte.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }
  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    reply.error = curl_easy_strerror(code);
    return reply;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

nlohmann::json DevServer::wait_received(const std::string& query, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Long waits are cut into slices: with 7200 ms left the first request asks for 5000 and the
    // next for about 2200. Past the deadline it asks for 0.
    long wait_ms = std::max<long>(0, std::min<long>(left.count(), 5000));
    std::string path =
        "/__test/received?" + query + (query.empty() ? "" : "&") + "wait_ms=" + std::to_string(wait_ms);
    // The transfer gets five seconds more than the requested wait, so the server can answer before
    // curl gives up.
    HttpReply reply = get(path, std::chrono::milliseconds(wait_ms + 5000));
    if (reply.status == 200) {
      // With exceptions switched off, malformed JSON gives a discarded value and counts as no
      // records yet.
      auto parsed = nlohmann::json::parse(reply.body, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("records") &&
          parsed["records"].is_array() && !parsed["records"].empty()) {
        return parsed["records"];
      }
    }
    // Checked after the request, so even a zero timeout asks once.
    if (std::chrono::steady_clock::now() >= deadline) return nlohmann::json::array();
    // A failed request may return immediately, so this pause prevents a busy loop; after a 200 the
    // pacing is left to wait_ms.
    if (reply.status != 200) std::this_thread::sleep_for(POLL_MS);
  }
}

}  // namespace testing_support
