/*
 * Runs a WebSocket client whose network work happens on the network thread while its owner polls
 * from another. connect_to_url() checks the URL and headers, then posts a job that creates a
 * Session, registers it by id and starts it: resolve, connect, TLS if secure, upgrade, then
 * reading and writing. Both sides share a WsMailbox, which carries packets, state and queue counts
 * under its mutex. Commands go the other way as posted jobs that look the session up by id, so one
 * that has finished is simply not found. A session ends through finish(), and poll() brings the
 * result to the owner.
 */
#include "engine/net/beast_web_socket.h"

#include "engine/net/net_thread.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace engine {

// Shared by a peer (main thread) and its connection (network thread); every field is
// guarded by the mutex. Once detached, the connection records nothing more.
struct WsMailbox {
  std::mutex mutex;
  bool detached = false;
  WebSocketPeer::State state = WebSocketPeer::State::connecting;
  std::deque<WebSocketPeer::Packet> inbound;
  // poll() does not lower this count when it moves packets over to the peer, so the limits also
  // cover packets the caller has yet to take.
  std::size_t inbound_pending = 0;  // received and not yet taken by get_packet()
  std::size_t inbound_pending_bytes = 0;
  std::size_t outbound_bytes = 0;   // handed to the connection and not yet written
  std::size_t outbound_packets = 0;
  std::size_t max_packets = 0;
  std::size_t max_queued_bytes = 0;
  // Stays -1 when the connection ended without a close code, such as a failed connect or a lost
  // link.
  int close_code = -1;
  std::string close_reason;
};

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(30);
constexpr auto CLOSE_TIMEOUT = std::chrono::seconds(5);
// A control frame holds at most 125 bytes of payload, and the close code takes two of them.
constexpr std::size_t CLOSE_REASON_MAX_BYTES = 123;
constexpr int CLOSE_GOING_AWAY = 1001;
constexpr int CLOSE_POLICY = 1008;
constexpr int CLOSE_TOO_BIG = 1009;

std::atomic<std::uint64_t> g_next_session{1};

struct WsTarget {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string host_header;  // as sent in Host
  std::string path;         // path and query
  bool host_is_ip = false;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Returns 0 or the error number for connect_to_url.
int parse_url(const std::string& url, WsTarget& out) {
  // Refuses spaces and control characters anywhere in the URL, so the path that goes into the
  // request line cannot break it.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return EINVAL;
  }
  const auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return EINVAL;
  std::string scheme;
  for (char c : std::string_view(url).substr(0, sep)) {
    // A scheme starts with a letter; digits, plus, minus and dot count only once something is in
    // it.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return EINVAL;
    scheme += lower(c);
  }
  if (scheme == "ws") {
    out.secure = false;
  } else if (scheme == "wss") {
    out.secure = true;
  } else {
    return EPROTONOSUPPORT;
  }
  std::string_view rest = std::string_view(url).substr(sep + 3);
  if (rest.find('#') != std::string_view::npos) return EINVAL;  // a WebSocket URL has no fragment
  const auto path_at = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, path_at);
  std::string path = path_at == std::string_view::npos ? std::string("/") : std::string(rest.substr(path_at));
  // A query straight after the authority still needs a path: ?x=1 becomes /?x=1.
  if (path.front() == '?') path.insert(path.begin(), '/');
  if (authority.empty() || authority.find('@') != std::string_view::npos) return EINVAL;

  std::string_view host;
  std::string_view port;
  // Brackets mark an IPv6 address, whose own colons would otherwise be taken for the port
  // separator. Only a colon and a port may follow the closing bracket.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return EINVAL;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return EINVAL;
      port = after.substr(1);
      if (port.empty()) return EINVAL;
    }
    boost::system::error_code ec;
    const auto address = asio::ip::make_address_v6(std::string(host), ec);
    if (ec) return EINVAL;
    (void)address;
    out.host_is_ip = true;
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return EINVAL;
    }
    for (char c : host) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
      if (!ok) return EINVAL;
    }
    boost::system::error_code ec;
    asio::ip::make_address_v4(std::string(host), ec);
    // A name that parses as a dotted IPv4 address is marked as an address, which changes how
    // on_connect() checks the certificate.
    out.host_is_ip = !ec;
  }
  if (host.empty()) return EINVAL;
  if (!port.empty()) {
    // Five digits at most keep std::stoi() within range; 99999 gets this far and then fails the
    // range test.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return EINVAL;
    }
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return EINVAL;
  }
  const std::string default_port = out.secure ? "443" : "80";
  out.host = std::string(host);
  out.port = port.empty() ? default_port : std::string(port);
  // Brackets go back on for the Host header, while out.host keeps the bare address for the
  // resolver. The port is added only when it is not the scheme's default: wss with port 8443 sends
  // host:8443, with 443 just the host.
  out.host_header = authority.front() == '[' ? "[" + out.host + "]" : out.host;
  if (out.port != default_port) out.host_header += ":" + out.port;
  out.path = std::move(path);
  return 0;
}

// Header lines the handshake itself owns cannot be replaced by the caller.
bool header_ok(const std::string& line) {
  // A line break inside a line would start another header in the request, so such a line is
  // refused whole.
  if (line.find_first_of("\r\n") != std::string::npos || line.find('\0') != std::string::npos) return false;
  const auto colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string_view name = std::string_view(line).substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), is_token_char)) return false;
  for (std::string_view reserved :
       {"host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version"}) {
    if (iequals(name, reserved)) return false;
  }
  return true;
}

int sendable_close_code(int code) {
  // Codes outside these ranges may not be sent in a close frame, so they turn into a normal close:
  // 1006 becomes 1000, while 4000 stays as it is.
  if ((code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999)) {
    return code;
  }
  return 1000;
}

std::string clip_reason(std::string_view reason) {
  if (reason.size() <= CLOSE_REASON_MAX_BYTES) return std::string(reason);
  // The cut moves back while it points at a UTF-8 continuation byte, so no character is split. A
  // three-byte character starting at byte 122 would be cut at 123; the cut moves to 122 and the
  // character is left out.
  std::size_t cut = CLOSE_REASON_MAX_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
  return std::string(reason.substr(0, cut));
}

// One connection on the network thread. It is kept alive by its pending operations and by
// the registry until it finishes.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  virtual ~WsSession() = default;
  virtual void start() = 0;
  virtual void send(std::string data, bool is_text) = 0;
  virtual void close(int code, std::string reason) = 0;
  // The peer object is gone: end politely, within CLOSE_TIMEOUT.
  virtual void detach() = 0;
  // Ends at once (shutdown).
  virtual void abort() = 0;
};

// The network thread's connections by id. Network thread only.
std::unordered_map<std::uint64_t, std::shared_ptr<WsSession>>* g_sessions = nullptr;

std::unordered_map<std::uint64_t, std::shared_ptr<WsSession>>& sessions() {
  if (!g_sessions) {
    g_sessions = new std::unordered_map<std::uint64_t, std::shared_ptr<WsSession>>();
    NetThread::at_shutdown([] {
      auto* all = g_sessions;
      // The global is cleared and the map moved out before the loop: abort() leads to
      // forget_session(), which would otherwise erase from the map being walked. With the pointer
      // null it does nothing.
      g_sessions = nullptr;
      auto owned = std::move(*all);
      delete all;
      for (auto& [id, session] : owned) session->abort();
    });
  }
  return *g_sessions;
}

std::shared_ptr<WsSession> find_session(std::uint64_t id) {
  // Null is a normal answer: no session was ever made, the thread is shutting down, or this one
  // has finished. Callers then skip their command.
  if (!g_sessions) return nullptr;
  auto it = g_sessions->find(id);
  return it == g_sessions->end() ? nullptr : it->second;
}

void forget_session(std::uint64_t id) {
  if (g_sessions) g_sessions->erase(id);
}

// Carries one connection through a chain of completion handlers, each holding a shared pointer to
// the session. finish() may run between an operation's start and its handler, so handlers test
// _finished before going on.
template <bool Secure>
class Session final : public WsSession {
  using Next = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;
  using SslContext = std::conditional_t<Secure, asio::ssl::context, std::monostate>;

  // A queued message or the closing frame, for which data holds the reason. The entry stays in
  // _out until its write completes.
  struct Out {
    std::string data;
    bool is_text = true;
    bool is_close = false;
    int code = 1000;
  };

 public:
  Session(std::uint64_t id, std::shared_ptr<WsMailbox> mailbox, WsTarget target,
          std::vector<std::string> headers, std::size_t inbound_max)
      : _id(id),
        _mailbox(std::move(mailbox)),
        _target(std::move(target)),
        _headers(std::move(headers)),
        _inbound_max(inbound_max),
        _resolver(NetThread::io_context()),
        _deadline(NetThread::io_context()),
        _ssl(make_ssl_context()),
        _ws(make_stream(_ssl)) {}

  void start() override {
    auto self = shared_this();
    _resolver.async_resolve(_target.host, _target.port,
                            [self](const beast::error_code& ec, const tcp::resolver::results_type& results) {
                              self->on_resolve(ec, results);
                            });
  }

  void send(std::string data, bool is_text) override {
    if (_finished || _close_queued) return;
    _out.push_back(Out{std::move(data), is_text, false, 0});
    pump();
  }

  void close(int code, std::string reason) override {
    if (_finished || _close_queued) return;
    // Set once and never cleared: later sends and closes are ignored, and the close frame stays
    // the last entry in _out.
    _close_queued = true;
    if (!_open) {
      finish(-1, "");  // nothing to close politely yet
      return;
    }
    _out.push_back(Out{std::move(reason), true, true, code});
    pump();
  }

  void detach() override {
    if (_finished) return;
    if (!_open) {
      finish(-1, "");
      return;
    }
    // Does nothing if a close is already queued, but the timer below starts either way and limits
    // how long that close may still take.
    close(CLOSE_GOING_AWAY, "");
    auto self = shared_this();
    _deadline.expires_after(CLOSE_TIMEOUT);
    _deadline.async_wait([self](const beast::error_code& ec) {
      // finish() cancels the timer, which calls this handler with an error; only a real expiry
      // ends the session here.
      if (!ec) self->finish(-1, "");
    });
  }

  void abort() override { finish(-1, ""); }

 private:
  static SslContext make_ssl_context() {
    if constexpr (Secure) {
      asio::ssl::context ctx(asio::ssl::context::tls_client);
      boost::system::error_code ec;
      ctx.set_default_verify_paths(ec);
      // The server's certificate must chain to one in OpenSSL's default paths. The name or address
      // it must match is set for each connection in on_connect().
      ctx.set_verify_mode(asio::ssl::verify_peer, ec);
      return ctx;
    } else {
      return {};
    }
  }

  static websocket::stream<Next> make_stream(SslContext& ssl) {
    if constexpr (Secure) {
      return websocket::stream<Next>(NetThread::io_context(), ssl);
    } else {
      (void)ssl;
      return websocket::stream<Next>(NetThread::io_context());
    }
  }

  // The session must already be owned by a shared_ptr, so this cannot be called from the
  // constructor.
  std::shared_ptr<Session> shared_this() { return std::static_pointer_cast<Session>(shared_from_this()); }

  beast::tcp_stream& tcp_layer() { return beast::get_lowest_layer(_ws); }

  void on_resolve(const beast::error_code& ec, const tcp::resolver::results_type& results) {
    if (_finished) return;
    if (ec) return finish(-1, "");
    auto self = shared_this();
    // One deadline covers both the TCP connect and, when secure, the TLS handshake; upgrade()
    // lifts it.
    tcp_layer().expires_after(CONNECT_TIMEOUT);
    tcp_layer().async_connect(
        results, [self](const beast::error_code& e, const tcp::endpoint&) { self->on_connect(e); });
  }

  void on_connect(const beast::error_code& ec) {
    if (_finished) return;
    if (ec) return finish(-1, "");
    if constexpr (Secure) {
      SSL* ssl = _ws.next_layer().native_handle();
      if (!_target.host_is_ip) {
        // Servers that host several names pick the certificate by this.
        SSL_set_tlsext_host_name(ssl, _target.host.c_str());
        // Sets the name the certificate must carry. Without it, a valid certificate issued for
        // some other host would be accepted. An IP address is matched against the certificate's
        // address entries instead, and no server name is sent for it.
        if (SSL_set1_host(ssl, _target.host.c_str()) != 1) return finish(-1, "");
      } else if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), _target.host.c_str()) != 1) {
        return finish(-1, "");
      }
      auto self = shared_this();
      _ws.next_layer().async_handshake(asio::ssl::stream_base::client,
                                       [self](const beast::error_code& e) { self->on_tls(e); });
    } else {
      upgrade();
    }
  }

  void on_tls(const beast::error_code& ec) {
    if (_finished) return;
    if (ec) return finish(-1, "");
    upgrade();
  }

  void upgrade() {
    // From here on the WebSocket layer keeps its own time limits.
    tcp_layer().expires_never();
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = CONNECT_TIMEOUT;
    // With no idle limit a silent server is not dropped, however long it says nothing.
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    _ws.set_option(limits);
    // A longer message makes the read fail with message_too_big, which on_read() reports as 1009.
    _ws.read_message_max(_inbound_max);
    auto headers = _headers;
    _ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
      std::vector<std::string> seen;
      for (const auto& line : headers) {
        const auto colon = line.find(':');
        const std::string name(trim(std::string_view(line).substr(0, colon)));
        const std::string value(trim(std::string_view(line).substr(colon + 1)));
        const bool again =
            std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return iequals(s, name); });
        // The first line with a name replaces any such field already in the request, and later
        // ones are added beside it. With Cookie: a and cookie: b, set() writes the first and
        // insert() the second, so both are sent.
        if (again) {
          req.insert(name, value);
        } else {
          req.set(name, value);
          seen.push_back(name);
        }
      }
    }));
    auto self = shared_this();
    _ws.async_handshake(_target.host_header, _target.path,
                        [self](const beast::error_code& e) { self->on_open(e); });
  }

  void on_open(const beast::error_code& ec) {
    if (_finished) return;
    if (ec) return finish(-1, "");
    _open = true;
    websocket::stream_base::timeout limits{};
    // In Beast this limit also governs the closing handshake, so after opening it is shortened
    // from 30 seconds to 5.
    limits.handshake_timeout = CLOSE_TIMEOUT;
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    _ws.set_option(limits);
    {
      std::lock_guard lock(_mailbox->mutex);
      // close() may have set closing from the other thread in the meantime, and that must not turn
      // back into open.
      if (_mailbox->state == WebSocketPeer::State::connecting) _mailbox->state = WebSocketPeer::State::open;
    }
    read();
    pump();
  }

  void read() {
    auto self = shared_this();
    _ws.async_read(_buffer, [self](const beast::error_code& ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(const beast::error_code& ec) {
    if (_finished) return;
    if (ec) {
      if (ec == websocket::error::message_too_big) return finish(CLOSE_TOO_BIG, "");
      if (ec == websocket::error::closed) return finish_with_peer_reason();
      // Our own close is under way: its completion knows what the peer answered.
      if (_close_queued && _writing) return;
      return finish(_fail_code ? _fail_code : -1, "");
    }
    WebSocketPeer::Packet packet{beast::buffers_to_string(_buffer.data()), _ws.got_text()};
    // Empties the buffer, since the next read appends to whatever is left in it.
    _buffer.consume(_buffer.size());
    bool over = false;
    {
      std::lock_guard lock(_mailbox->mutex);
      // With the peer gone, packets are read and thrown away.
      if (!_mailbox->detached) {
        const std::size_t size = packet.data.size();
        // The byte limit is waived when nothing is pending, so one large packet can always get
        // through. With a limit of 1000, 900 bytes pending and 200 arriving make 1100, which is
        // over; 5000 arriving with nothing pending are taken, as _inbound_max is their only bound.
        if (_mailbox->inbound_pending >= _mailbox->max_packets ||
            (_mailbox->inbound_pending > 0 && _mailbox->inbound_pending_bytes + size > _mailbox->max_queued_bytes)) {
          over = true;
        } else {
          _mailbox->inbound.push_back(std::move(packet));
          ++_mailbox->inbound_pending;
          _mailbox->inbound_pending_bytes += size;
        }
      }
    }
    // A packet over the limit is dropped and the connection closed with 1008. If a close is
    // already queued, the packet is dropped and nothing else changes.
    if (over && !_close_queued) {
      _fail_code = CLOSE_POLICY;
      {
        std::lock_guard lock(_mailbox->mutex);
        // From here send_frame() refuses new messages, even before the owner's next poll().
        if (_mailbox->state == WebSocketPeer::State::open) _mailbox->state = WebSocketPeer::State::closing;
      }
      close(CLOSE_POLICY, "");
    }
    read();
  }

  void pump() {
    // Beast allows one write at a time, so _writing holds back the rest until on_written() calls
    // pump() again. Every change that could let an entry go out ends in a call to this method.
    if (!_open || _writing || _out.empty() || _finished) return;
    _writing = true;
    auto self = shared_this();
    Out& out = _out.front();
    if (out.is_close) {
      _ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(out.code), out.data),
                      [self](const beast::error_code& ec) { self->on_closed(ec); });
    } else {
      _ws.text(out.is_text);
      // asio::buffer() only points at the string. Entries added behind it in the deque do not move
      // it, and on_written() removes it once the write is over.
      _ws.async_write(asio::buffer(out.data),
                      [self](const beast::error_code& ec, std::size_t) { self->on_written(ec); });
    }
  }

  void on_written(const beast::error_code& ec) {
    {
      std::lock_guard lock(_mailbox->mutex);
      // Room is given back even when the write failed or the session has finished. finish() leaves
      // _out alone, so its front is still the entry that was written.
      _mailbox->outbound_bytes -= std::min(_mailbox->outbound_bytes, _out.front().data.size());
      if (_mailbox->outbound_packets > 0) --_mailbox->outbound_packets;
    }
    _out.pop_front();
    _writing = false;
    if (_finished) return;
    if (ec) return finish(-1, "");
    pump();
  }

  void on_closed(const beast::error_code& ec) {
    _writing = false;
    if (_finished) return;
    if (!ec || ec == websocket::error::closed) return finish_with_peer_reason();
    finish(_fail_code ? _fail_code : -1, "");
  }

  void finish_with_peer_reason() {
    const websocket::close_reason& reason = _ws.reason();
    // A close this side forced keeps its own code, whatever the server answered.
    if (_fail_code) return finish(_fail_code, "");
    if (reason.code == websocket::close_code::none) return finish(-1, "");
    finish(static_cast<int>(reason.code), std::string(reason.reason.data(), reason.reason.size()));
  }

  void finish(int code, std::string reason) {
    if (_finished) return;
    // Set first, so a second call returns at once and the first result stands.
    _finished = true;
    // forget_session() drops the registry's reference, which may be the last one; this keeps the
    // object alive to the end of the function.
    auto keep = shared_this();
    {
      std::lock_guard lock(_mailbox->mutex);
      if (!_mailbox->detached) {
        _mailbox->state = WebSocketPeer::State::closed;
        _mailbox->close_code = code;
        _mailbox->close_reason = std::move(reason);
      }
    }
    forget_session(_id);
    _deadline.cancel();
    _resolver.cancel();
    beast::error_code ignored;
    // Closing the socket makes pending operations complete with an error. Their handlers see
    // _finished, return, and let go of the session.
    tcp_layer().socket().close(ignored);
  }

  std::uint64_t _id;
  std::shared_ptr<WsMailbox> _mailbox;
  WsTarget _target;
  std::vector<std::string> _headers;
  std::size_t _inbound_max;
  tcp::resolver _resolver;
  asio::steady_timer _deadline;
  // Declared before _ws, which is built from it and must be destroyed first.
  SslContext _ssl;
  websocket::stream<Next> _ws;
  beast::flat_buffer _buffer;
  std::deque<Out> _out;
  bool _open = false;
  bool _writing = false;
  bool _close_queued = false;
  bool _finished = false;
  // When not 0, the code reported to the owner in place of the server's.
  int _fail_code = 0;
};

}  // namespace

BeastWebSocket::BeastWebSocket() = default;

BeastWebSocket::~BeastWebSocket() {
  if (!_mailbox) return;
  {
    std::lock_guard lock(_mailbox->mutex);
    // Set under the lock, so the session records nothing more from here on. The posted job
    // captures only the id and does not touch this object.
    _mailbox->detached = true;
    _mailbox->inbound.clear();
  }
  const std::uint64_t id = _session;
  NetThread::post_if_running([id] {
    if (auto session = find_session(id)) session->detach();
  });
}

void BeastWebSocket::set_handshake_headers(std::vector<std::string> lines) { _headers = std::move(lines); }
void BeastWebSocket::set_inbound_buffer_size(std::size_t bytes) { _inbound_bytes = bytes; }
void BeastWebSocket::set_outbound_buffer_size(std::size_t bytes) { _outbound_bytes = bytes; }
// Inbound limits and headers are copied by connect_to_url(), so later changes to them have no
// effect on the connection. The outbound checks read _max_packets and _outbound_bytes afresh on
// each send.
void BeastWebSocket::set_max_queued_packets(std::size_t count) { _max_packets = count; }
void BeastWebSocket::set_max_queued_bytes(std::size_t bytes) { _max_queued_bytes = bytes; }

int BeastWebSocket::connect_to_url(const std::string& url) {
  // _mailbox remains after the connection has closed, so an object serves one connection only.
  if (_mailbox) return EALREADY;
  WsTarget target;
  if (const int err = parse_url(url, target)) return err;
  if (!std::all_of(_headers.begin(), _headers.end(), header_ok)) return EINVAL;

  auto mailbox = std::make_shared<WsMailbox>();
  mailbox->max_packets = _max_packets;
  mailbox->max_queued_bytes = _max_queued_bytes;
  const std::uint64_t id = g_next_session.fetch_add(1);
  const std::size_t inbound_max = _inbound_bytes;
  auto job = [id, mailbox, target = std::move(target), headers = _headers, inbound_max]() mutable {
    std::shared_ptr<WsSession> session;
    if (target.secure) {
      session =
          std::make_shared<Session<true>>(id, mailbox, std::move(target), std::move(headers), inbound_max);
    } else {
      session =
          std::make_shared<Session<false>>(id, mailbox, std::move(target), std::move(headers), inbound_max);
    }
    sessions()[id] = session;
    session->start();
  };
  // The members are set only after the job was accepted, so after ENETDOWN the call can be
  // repeated. Later failures, such as an unknown host, show up as the closed state in poll().
  if (!NetThread::post(std::move(job))) return ENETDOWN;
  _mailbox = std::move(mailbox);
  _session = id;
  _state = State::connecting;
  return 0;
}

void BeastWebSocket::poll() {
  if (!_mailbox) return;
  std::lock_guard lock(_mailbox->mutex);
  while (!_mailbox->inbound.empty()) {
    _packets.push_back(std::move(_mailbox->inbound.front()));
    _mailbox->inbound.pop_front();
  }
  // Packets and state are taken under one lock, so once closed is seen, the packets received
  // before it are already in _packets.
  _state = _mailbox->state;
  if (_state == State::closed) {
    _close_code = _mailbox->close_code;
    _close_reason = _mailbox->close_reason;
  }
}

std::optional<WebSocketPeer::Packet> BeastWebSocket::get_packet() {
  if (_packets.empty()) return std::nullopt;
  Packet packet = std::move(_packets.front());
  _packets.pop_front();
  // _packets is filled only from the mailbox, so a packet here means _mailbox is set. Taking it
  // frees room in the inbound limits.
  std::lock_guard lock(_mailbox->mutex);
  if (_mailbox->inbound_pending > 0) --_mailbox->inbound_pending;
  _mailbox->inbound_pending_bytes -= std::min(_mailbox->inbound_pending_bytes, packet.data.size());
  return packet;
}

int BeastWebSocket::send_text(std::string_view text) { return send_frame(text, true); }
int BeastWebSocket::send_binary(std::string_view bytes) { return send_frame(bytes, false); }

int BeastWebSocket::send_frame(std::string_view data, bool is_text) {
  // _state is as old as the last poll(), so the live state is tested again under the lock.
  if (!_mailbox || _state != State::open) return ENOTCONN;
  // EMSGSIZE means the message can never fit, ENOBUFS that it does not fit now. With a limit of
  // 1000 and 700 waiting, 400 bytes give ENOBUFS and 1200 give EMSGSIZE.
  if (data.size() > _outbound_bytes) return EMSGSIZE;
  {
    std::lock_guard lock(_mailbox->mutex);
    if (_mailbox->state != State::open) return ENOTCONN;
    if (_mailbox->outbound_packets >= _max_packets) return ENOBUFS;
    if (_mailbox->outbound_bytes + data.size() > _outbound_bytes) return ENOBUFS;
    // Counted before posting, because on_written() may subtract it on the other thread before the
    // post returns. If the post fails, the count is taken back below.
    _mailbox->outbound_bytes += data.size();
    ++_mailbox->outbound_packets;
  }
  const std::uint64_t id = _session;
  const bool queued = NetThread::post_if_running([id, frame = std::string(data), is_text]() mutable {
    if (auto session = find_session(id)) session->send(std::move(frame), is_text);
  });
  if (!queued) {
    std::lock_guard lock(_mailbox->mutex);
    _mailbox->outbound_bytes -= data.size();
    --_mailbox->outbound_packets;
    return ENOTCONN;
  }
  return 0;
}

void BeastWebSocket::close(int code, std::string_view reason) {
  if (!_mailbox) return;
  {
    std::lock_guard lock(_mailbox->mutex);
    // Only the first close acts; a closing or closed connection is left as it is.
    if (_mailbox->state != State::connecting && _mailbox->state != State::open) return;
    _mailbox->state = State::closing;
  }
  const std::uint64_t id = _session;
  // The reason is copied into the job here, as the caller's view may not outlive this call.
  NetThread::post_if_running([id, code = sendable_close_code(code), reason = clip_reason(reason)]() mutable {
    if (auto session = find_session(id)) session->close(code, std::move(reason));
  });
}

}  // namespace engine
