/*
 * Serves HTTP on a loopback port with one accepting thread and one further thread per connection.
 * The acceptor hands each socket to serve(), which reads a single request, records it, runs the
 * handler and writes the reply. The stop flag, the recorded requests, the open sockets and the
 * thread list are shared under _mutex. Shutdown depends on order: raise the flag, wake blocked
 * socket calls and waits, join the acceptor, then join the connection threads.
 */
#include "tests/engine/net/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace net_test {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // A blank string has no first character to keep, and going on with npos would make substr throw.
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back after the bind.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

bool SeenRequest::has_header(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

std::string SeenRequest::header(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

LocalHttpServer::LocalHttpServer(Handler handler) : _handler(std::move(handler)) {
  // The socket already listens before the thread starts, so port() is valid and clients can
  // connect as soon as the constructor returns.
  _listen_fd = listen_on_loopback(_port);
  _acceptor = std::thread([this] { accept_loop(); });
}

LocalHttpServer::~LocalHttpServer() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    // Shutdown wakes a recv or send blocked in serve(), but the descriptor stays open because
    // serve() is the one that closes it.
    for (int fd : _open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  _stop_cv.notify_all();
  ::shutdown(_listen_fd, SHUT_RDWR);
  _acceptor.join();
  ::close(_listen_fd);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(_mutex);
    // With the acceptor joined, no thread can be added any more. The joins happen without the lock
    // because serve() takes it on its way out.
    threads.swap(_threads);
  }
  for (auto& t : threads) t.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(_port) + path;
}

std::vector<SeenRequest> LocalHttpServer::seen() const {
  std::lock_guard lock(_mutex);
  return _seen;
}

bool LocalHttpServer::wait(double seconds) {
  std::unique_lock lock(_mutex);
  // The predicate is tested before sleeping too, so a wait begun after the stop returns false at
  // once.
  return !_stop_cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _stopping; });
}

void LocalHttpServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      std::lock_guard lock(_mutex);
      if (_stopping) return;
      continue;
    }
    std::lock_guard lock(_mutex);
    if (_stopping) {
      ::close(fd);
      return;
    }
    // Registered under the same lock as the _stopping test: the destructor either finds this
    // socket in _open_fds or the loop sees the flag and closes it.
    _open_fds.push_back(fd);
    _threads.emplace_back([this, fd] { serve(fd); });
  }
}

void LocalHttpServer::serve(int fd) {
  std::string data;
  char buf[16384];
  std::size_t head_end = std::string::npos;
  // Searches all data so far, since the blank line may be split across two reads.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  SeenRequest req;
  bool ok = head_end != std::string::npos;
  if (ok) {
    const std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const auto sp1 = request_line.find(' ');
    const auto sp2 = request_line.find(' ', sp1 + 1);
    req.method = request_line.substr(0, sp1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a".
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      const std::string line = head.substr(pos, end - pos);
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        req.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
      }
      pos = end + 2;
    }
    std::size_t length = 0;
    if (req.has_header("content-length")) length = std::stoul(req.header("content-length"));
    // Body bytes may have arrived together with the head. The loop fetches only what
    // Content-Length still lacks, and a peer that stops early leaves a shorter body.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < length) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.body.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(_mutex);
      // Stored before the handler runs, so a client that has its reply will find the request in
      // seen().
      _seen.push_back(req);
    }
  }
  if (ok) {
    const Reply reply = _handler(req);
    // A stop during the delay drops the whole reply.
    if (reply.delay_s <= 0 || wait(reply.delay_s)) {
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
      for (const auto& h : reply.headers) head += h + "\r\n";
      if (reply.send_length) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      head += "Connection: close\r\n\r\n";
      bool sent = send_all(fd, head.data(), head.size());
      if (req.method == "HEAD") {
        // no body
      } else if (reply.chunk_bytes == 0) {
        sent = sent && send_all(fd, reply.body.data(), reply.body.size());
      } else {
        for (std::size_t at = 0; sent && at < reply.body.size(); at += reply.chunk_bytes) {
          // A 10-byte body with chunk_bytes 4 goes out as 4, 4 and 2 bytes, with a pause after the
          // first two pieces only.
          const std::size_t n = std::min(reply.chunk_bytes, reply.body.size() - at);
          sent = send_all(fd, reply.body.data() + at, n);
          if (sent && at + n < reply.body.size() && !wait(reply.chunk_delay_s)) sent = false;
        }
      }
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes away.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  std::lock_guard lock(_mutex);
  // Removal and close share one lock, so the destructor cannot shut down a descriptor number that
  // has already been reused.
  _open_fds.erase(std::remove(_open_fds.begin(), _open_fds.end(), fd), _open_fds.end());
  ::close(fd);
}

int closed_port() {
  int port = 0;
  // Listening briefly obtains a port that was free; once the listener is closed, connections to it
  // are refused unless something else binds it.
  const int fd = listen_on_loopback(port);
  ::close(fd);
  return port;
}

}  // namespace net_test
