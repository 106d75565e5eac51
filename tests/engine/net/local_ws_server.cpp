/*
 * Runs a WebSocket server on loopback, with or without TLS, whose io_context is driven by a single
 * thread. Each accepted socket becomes a session that does the TLS handshake if needed, reads and
 * records the HTTP upgrade request, accepts it, and then loops over messages, echoing them or
 * obeying small text commands. Replies pass through a queue that writes one at a time. Session
 * state is touched by the network thread alone while it runs, whereas the records and counters in
 * Impl are read from other threads and so are guarded by its mutex.
 */
#include "tests/engine/net/local_ws_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace net_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Sessions left in the context die with it and still touch the counters and the TLS
// context: those are declared first so that they outlive it.
struct LocalWsServer::Impl {
  Tls tls = Tls::off;
  TestCert cert;
  mutable std::mutex mutex;
  std::vector<Handshake> handshakes;
  std::vector<std::pair<int, std::string>> closes;
  // Counts completed WebSocket upgrades, not TCP connections.
  int accepted = 0;
  // Counts destroyed sessions, including those that failed before the upgrade.
  int ended = 0;
  // The void pointer type lets plain and TLS sessions share one list, and each still runs its own
  // destructor.
  std::vector<std::shared_ptr<void>> parked;  // paused sessions

  asio::ssl::context ssl{asio::ssl::context::tls_server};
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  int port = 0;
  std::thread thread;

  void accept();
};

namespace {

// One connection, with Secure choosing the layer beneath the WebSocket stream at compile time.
// Every pending operation captures a shared pointer to the session, so it is destroyed once
// nothing is pending and it is not parked.
template <bool Secure>
class ServerSession : public std::enable_shared_from_this<ServerSession<Secure>> {
  using Next = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  // One queued send. For a close entry, data holds the reason and code the close code, while text
  // is not used.
  struct Out {
    std::string data;
    bool text = true;
    bool close = false;
    int code = 0;
  };

 public:
  ServerSession(LocalWsServer::Impl& server, tcp::socket socket)
      : _server(server), _ws(make(server, std::move(socket))) {}

  ~ServerSession() {
    std::lock_guard lock(_server.mutex);
    ++_server.ended;
  }

  // Kept apart from the constructor because shared_from_this() needs a shared_ptr that already
  // owns the object.
  void start() {
    auto self = this->shared_from_this();
    if constexpr (Secure) {
      _ws.next_layer().async_handshake(asio::ssl::stream_base::server, [self](const beast::error_code& ec) {
        if (!ec) self->read_request();
      });
    } else {
      read_request();
    }
  }

 private:
  static websocket::stream<Next> make(LocalWsServer::Impl& server, tcp::socket socket) {
    if constexpr (Secure) {
      return websocket::stream<Next>(std::move(socket), server.ssl);
    } else {
      (void)server;
      return websocket::stream<Next>(std::move(socket));
    }
  }

  void read_request() {
    auto self = this->shared_from_this();
    // Reading the upgrade request here exposes its target and headers; async_accept below then
    // takes the parsed request instead of reading one itself. Buffer and request are members
    // because they must outlive this call.
    http::async_read(_ws.next_layer(), _http_buffer, _request,
                     [self](const beast::error_code& ec, std::size_t) {
                       if (ec) return;
                       LocalWsServer::Handshake seen;
                       seen.target = std::string(self->_request.target());
                       for (const auto& field : self->_request) {
                         std::string name(field.name_string());
                         for (char& c : name)
                           c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                         seen.headers.emplace_back(name, std::string(field.value()));
                       }
                       {
                         std::lock_guard lock(self->_server.mutex);
                         // Recorded before the upgrade is answered, so a handshake can be listed
                         // although accepted never counts it.
                         self->_server.handshakes.push_back(std::move(seen));
                       }
                       self->_ws.async_accept(self->_request, [self](const beast::error_code& e) {
                         if (e) return;
                         {
                           std::lock_guard lock(self->_server.mutex);
                           ++self->_server.accepted;
                         }
                         self->read();
                       });
                     });
  }

  void read() {
    auto self = this->shared_from_this();
    _ws.async_read(_buffer, [self](const beast::error_code& ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(const beast::error_code& ec) {
    if (ec) {
      // The close frame counts even when answering it failed (the client may already be gone).
      if (ec == websocket::error::closed || _ws.reason().code != websocket::close_code::none) {
        std::lock_guard lock(_server.mutex);
        _server.closes.emplace_back(static_cast<int>(_ws.reason().code),
                                    std::string(_ws.reason().reason.data(), _ws.reason().reason.size()));
      }
      return;
    }
    const bool text = _ws.got_text();
    std::string message = beast::buffers_to_string(_buffer.data());
    // Without this the next message would be appended to the current one.
    _buffer.consume(_buffer.size());
    bool keep_reading = true;
    if (text && message.rfind("close:", 0) == 0) {
      // In "close:4001:bye" the second colon is at 10, giving code 4001 and reason "bye". In
      // "close:1000" there is none, so the rest is the code and the reason is empty.
      const auto second = message.find(':', 6);
      const int code = std::stoi(message.substr(6, second - 6));
      const std::string reason = second == std::string::npos ? "" : message.substr(second + 1);
      queue(Out{reason, true, true, code});
    } else if (text && message.rfind("big:", 0) == 0) {
      queue(Out{std::string(std::stoul(message.substr(4)), 'x'), true, false, 0});
    } else if (text && message.rfind("flood:", 0) == 0) {
      const int count = std::stoi(message.substr(6));
      // "flood:3" queues m0, m1 and m2; if the queue is idle the first starts writing at once and
      // the others wait behind it.
      for (int i = 0; i < count; ++i) queue(Out{"m" + std::to_string(i), true, false, 0});
    } else if (text && message == "pause") {
      queue(Out{"paused", true, false, 0});
      // Whatever the client sends from now on stays unread, so even its close frame will not show
      // up in closes().
      keep_reading = false;
      // With no read pending nothing else would keep the session alive.
      std::lock_guard lock(_server.mutex);
      _server.parked.push_back(this->shared_from_this());
    } else {
      // Binary messages always land here, even if their bytes spell a command, because every
      // command branch requires text.
      queue(Out{std::move(message), text, false, 0});
    }
    if (keep_reading) read();
  }

  // The stream allows just one write at a time. _writing marks one in progress, and its completion
  // handler calls pump() for the next entry.
  void queue(Out out) {
    _out.push_back(std::move(out));
    if (!_writing) pump();
  }

  void pump() {
    if (_out.empty()) {
      _writing = false;
      return;
    }
    _writing = true;
    auto self = this->shared_from_this();
    // The write only refers to this entry's bytes, so the entry stays at the front until the
    // handler pops it. Adding to the back of a deque leaves the reference valid.
    Out& out = _out.front();
    if (out.close) {
      // _writing stays true from here on, so entries queued after a close are never sent.
      _ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(out.code), out.data),
                      [self](const beast::error_code&) { self->_out.clear(); });
      return;
    }
    _ws.text(out.text);
    _ws.async_write(asio::buffer(out.data), [self](const beast::error_code& ec, std::size_t) {
      self->_out.pop_front();
      if (ec) {
        // After a failed write the remaining replies are dropped.
        self->_out.clear();
        self->_writing = false;
        return;
      }
      self->pump();
    });
  }

  LocalWsServer::Impl& _server;
  websocket::stream<Next> _ws;
  beast::flat_buffer _http_buffer;
  http::request<http::string_body> _request;
  beast::flat_buffer _buffer;
  std::deque<Out> _out;
  bool _writing = false;
};

}  // namespace

// Each completed accept starts the next one, and an error ends the chain. The session outlives the
// temporary pointer through the operation that start() leaves pending.
void LocalWsServer::Impl::accept() {
  acceptor.async_accept([this](const beast::error_code& ec, tcp::socket socket) {
    if (ec) return;
    if (tls == Tls::on) {
      std::make_shared<ServerSession<true>>(*this, std::move(socket))->start();
    } else {
      std::make_shared<ServerSession<false>>(*this, std::move(socket))->start();
    }
    accept();
  });
}

bool LocalWsServer::Handshake::has(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

std::string LocalWsServer::Handshake::get(const std::string& name) const {
  for (const auto& h : headers) {
    if (h.first == name) return h.second;
  }
  return "";
}

LocalWsServer::LocalWsServer(Tls tls) : _impl(std::make_unique<Impl>()) {
  Impl& m = *_impl;
  m.tls = tls;
  if (tls == Tls::on) {
    m.cert = make_self_signed_cert("localhost");
    // Loaded before accept() is armed, since every TLS session is built from this context.
    m.ssl.use_certificate_chain(asio::buffer(m.cert.cert_pem));
    m.ssl.use_private_key(asio::buffer(m.cert.key_pem), asio::ssl::context::pem);
  }
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  m.acceptor.open(at.protocol());
  m.acceptor.set_option(tcp::acceptor::reuse_address(true));
  m.acceptor.bind(at);
  m.acceptor.listen();
  m.port = m.acceptor.local_endpoint().port();
  // Keeps run() from returning when no operation is pending.
  m.work.emplace(asio::make_work_guard(m.io));
  // Armed before the thread exists, so the acceptor is not used from two threads at once.
  m.accept();
  m.thread = std::thread([&m] { m.io.run(); });
}

LocalWsServer::~LocalWsServer() {
  // Stops without running the remaining handlers; after the join no session code is executing.
  _impl->io.stop();
  _impl->thread.join();
  // Paused sessions own sockets tied to io, so they must go before Impl does. They are destroyed
  // at the end of this body, outside the lock, because the session destructor takes the same
  // mutex.
  std::vector<std::shared_ptr<void>> parked;
  {
    std::lock_guard lock(_impl->mutex);
    parked.swap(_impl->parked);
  }
}

// Needs no lock, as the port is set before the thread starts and does not change afterwards.
int LocalWsServer::port() const { return _impl->port; }

std::string LocalWsServer::url(const std::string& host, const std::string& path) const {
  return std::string(_impl->tls == Tls::on ? "wss://" : "ws://") + host + ":" + std::to_string(_impl->port) +
         path;
}

const TestCert& LocalWsServer::cert() const { return _impl->cert; }

std::vector<LocalWsServer::Handshake> LocalWsServer::handshakes() const {
  // The copy is made under the lock because the network thread may be appending.
  std::lock_guard lock(_impl->mutex);
  return _impl->handshakes;
}

std::vector<std::pair<int, std::string>> LocalWsServer::closes() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->closes;
}

int LocalWsServer::accepted() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->accepted;
}

// A paused session is not counted while the server lives, since parked still holds it.
int LocalWsServer::ended() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->ended;
}

}  // namespace net_test
