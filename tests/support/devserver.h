#pragma once
// Runs the development server (devserver/server.js under Node) as a child process
// for end-to-end tests: starts it on a free 127.0.0.1 port, speaks to its
// test-control API over HTTP, restarts it on the same port and stops it.
// One DevServer owns at most one server process at a time; the destructor stops
// it. The server also ends by itself when this process dies, because it watches
// the pipe on its standard input, so a crashed test leaves no server behind.
#include "source_paths.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// One HTTP exchange with the server.
struct HttpReply {
  long status = 0;  // 0 when no answer arrived
  std::string body;
  std::vector<std::string> headers;  // "Name: value", without line ends
  std::string error;                 // the transfer failure, empty when an answer arrived

  bool ok() const { return error.empty() && status >= 200 && status < 400; }
};

class DevServer {
 public:
  struct Options {
    std::vector<std::string> args;  // more server arguments, e.g. "--ping-interval-ms=200"
    std::string node = "node";      // a program name looked up on PATH, or a path
    std::string source_dir = NADREL_SOURCE_DIR;
    std::chrono::milliseconds start_timeout{30000};  // generous: a loaded machine may first build the world art
    std::chrono::milliseconds stop_grace{3000};
  };

  static constexpr std::chrono::milliseconds REQUEST_TIMEOUT_MS{10000};

  DevServer();
  explicit DevServer(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Starts the server and waits until /healthz answers. Fails with the reason
  // (and whatever the server printed) when Node or the packages are missing, the
  // server exits early or does not come up in time.
  ::testing::AssertionResult start();
  // SIGTERM, then SIGKILL after the grace period. Stopping a stopped server succeeds.
  ::testing::AssertionResult stop();
  // Stops and starts again on the same port; the server's state starts afresh.
  ::testing::AssertionResult restart();

  bool running() const { return _pid > 0; }
  int port() const { return _port; }
  // "http://127.0.0.1:PORT"; empty before the first start.
  std::string origin() const;
  // What the server printed to standard output and error so far (the last part).
  std::string output() const;

  HttpReply get(const std::string& path, std::chrono::milliseconds timeout = REQUEST_TIMEOUT_MS) const;
  HttpReply post_json(const std::string& path, const std::string& json_text,
                      std::chrono::milliseconds timeout = REQUEST_TIMEOUT_MS) const;
  HttpReply request(const std::string& method, const std::string& path, const std::string& body,
                    const std::vector<std::string>& headers,
                    std::chrono::milliseconds timeout = REQUEST_TIMEOUT_MS) const;

  // The records of GET /__test/received that match `query` (for instance
  // "kind=socket&event=join_session"), as soon as there is one; an empty array
  // when none came within the timeout.
  nlohmann::json wait_received(const std::string& query, std::chrono::milliseconds timeout) const;

 private:
  ::testing::AssertionResult _launch(int port);
  void _read_output(int fd);
  void _reap(std::chrono::milliseconds grace, bool* forced, int* status);

  Options _options;
  pid_t _pid = -1;
  int _port = 0;
  int _stdin_fd = -1;
  std::thread _reader;
  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::string _output;
  bool _output_closed = false;
};

}  // namespace testing_support
