#pragma once
// HTTP and HTTPS requests on the network thread (curl's multi interface).
//
// start() hands a request to the network thread and returns at once; the completion
// callback (and any progress callback) runs later on the main thread, from
// engine::drain_main_queue() (the scene tree drains it every frame). Dropping or cancelling
// the returned handle cancels the transfer, and its callbacks never run afterwards. Unless
// cancelled, the completion runs exactly once, also when the request could not even start
// (never from inside start()). Header lines that hold a line break, or a method that is not
// a plain token, fail to start rather than reach the wire.
// Peer and host-name verification of TLS stay on. No cookie engine: callers send their own
// Cookie header.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class HttpFailure {
  none,          // the transfer completed (whatever the status)
  start_failed,  // the request could not be started (bad URL, no network thread)
  resolve,       // the host name could not be resolved
  connect,       // could not connect
  timeout,       // the time-out ran out
  tls,           // the TLS handshake or certificate check failed
  file,          // the download file could not be opened or written
  other,         // any other transfer failure
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value" lines, sent in this order
  std::string body;                  // sent when not empty (or when the method is POST/PUT/PATCH)
  int max_redirects = 0;             // 0: redirects are returned, not followed
  double timeout_s = 20.0;           // whole transfer
  double connect_timeout_s = 10.0;
  // When set, the body goes to this file (truncated first) as it arrives, not to memory. The
  // file keeps whatever arrived also when the transfer fails or is cancelled: download to a
  // temporary name and rename it once the result is checked.
  std::string download_path;
  // A body kept in memory that grows beyond this fails the transfer (failure other), so a
  // hostile server cannot exhaust memory. Downloads to a file are not limited.
  std::int64_t max_body_bytes = std::int64_t{256} << 20;
  // Called on the main thread as bytes arrive (at most every 50 ms, and once more with the
  // total before the completion): received so far, the declared length or -1.
  std::function<void(std::int64_t, std::int64_t)> on_progress;
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::none;
  int error_number = 0;               // the transport's own number when failure != none
  std::string error_text;             // the transport's description, for logs
  int code = 0;                       // the final response's status, 0 when none arrived
  std::vector<std::string> headers;   // the final response's header lines, "Name: value"
  std::string body;                   // empty for downloads to a file
  std::int64_t declared_length = -1;  // Content-Length of the final response, or -1
  std::int64_t received_bytes = 0;
  std::string effective_url;
};

// What a handle and its transport share about one transfer, on the main thread. A transport
// runs no callback of a transfer whose state is cancelled; the optional hook lets the real
// transport also stop the work on the network thread. Test transports make one with no hook.
class HttpTransferState {
 public:
  HttpTransferState() = default;
  explicit HttpTransferState(std::function<void()> on_cancel) : _on_cancel(std::move(on_cancel)) {}
  HttpTransferState(const HttpTransferState&) = delete;
  HttpTransferState& operator=(const HttpTransferState&) = delete;
  // Marks the transfer cancelled and runs the hook once.
  void cancel();
  bool cancelled() const { return _cancelled; }

 private:
  bool _cancelled = false;
  std::function<void()> _on_cancel;
};

class HttpHandle {
 public:
  HttpHandle() = default;
  explicit HttpHandle(std::shared_ptr<HttpTransferState> state) : _token(state), _state(state.get()) {}
  // An opaque token: cancelling only releases it (a transport may watch it through a weak_ptr).
  explicit HttpHandle(std::shared_ptr<void> token) : _token(std::move(token)) {}
  HttpHandle(HttpHandle&& other) noexcept { *this = std::move(other); }
  HttpHandle& operator=(HttpHandle&& other) noexcept;
  HttpHandle(const HttpHandle&) = delete;
  HttpHandle& operator=(const HttpHandle&) = delete;
  ~HttpHandle() { cancel(); }
  // Stops the transfer; its callbacks never run after this.
  void cancel();
  bool active() const { return static_cast<bool>(_token); }
  // Let the transfer run to its end without a holder (its callback still runs).
  void detach() {
    _token.reset();
    _state = nullptr;
  }

 private:
  std::shared_ptr<void> _token;
  HttpTransferState* _state = nullptr;  // points into _token when the transport made a state
};

using HttpCallback = std::function<void(HttpResponse)>;

// The seam at the HTTP edge: the real transport is curl on the network thread.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual HttpHandle start(HttpRequest request, HttpCallback on_done) = 0;
};

HttpTransport& http_transport();
// Tests may install their own; nullptr restores the real one.
void set_http_transport(HttpTransport* transport);

}  // namespace engine
