#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the transport's tests. Each
// connection gets one request and a reply from the handler, then closes. The handler runs
// on the connection's own thread; delays wait on a stop signal, so destroying the server
// never hangs.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net_test {

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool has_header(const std::string& lower_name) const;
  std::string header(const std::string& lower_name) const;
};

struct Reply {
  int status = 200;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool send_length = true;      // without it the end of the body is the end of the connection
  double delay_s = 0;           // before the status line
  std::size_t chunk_bytes = 0;  // when set, the body goes out in pieces ...
  double chunk_delay_s = 0;     // ... with this pause between them
};

class LocalHttpServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;
  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return _port; }
  std::string url(const std::string& path) const;
  std::vector<SeenRequest> seen() const;
  // Sleeps up to seconds unless the server stops; false when it stopped.
  bool wait(double seconds);

 private:
  void accept_loop();
  void serve(int fd);

  Handler _handler;
  int _listen_fd = -1;
  int _port = 0;
  mutable std::mutex _mutex;
  std::condition_variable _stop_cv;
  bool _stopping = false;
  std::vector<SeenRequest> _seen;
  std::vector<int> _open_fds;
  std::vector<std::thread> _threads;
  std::thread _acceptor;
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

}  // namespace net_test
