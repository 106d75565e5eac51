#include "engine/net/curl_multi.h"

#include "engine/net/curl_transfer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <unordered_map>

namespace engine {
namespace {

namespace asio = boost::asio;

// One registration of a socket that curl asked us to watch. A fresh one is made every time
// curl changes its wishes for the socket, so a registration never outlives the open file it
// was made for (curl may close a socket and get the same number back before telling us).
struct Watch {
  Watch(asio::io_context& io, curl_socket_t fd_) : desc(io), fd(fd_) {}
  ~Watch() {
    // The descriptor belongs to curl: hand it back instead of closing it.
    if (desc.is_open()) desc.release();
  }
  asio::posix::stream_descriptor desc;
  curl_socket_t fd;
  int want = 0;                      // CURL_POLL_IN / CURL_POLL_OUT bits
  bool waiting[2] = {false, false};  // a wait (or a posted turn) is outstanding: [0] in, [1] out
  bool gone = false;
};

constexpr int POLL_BIT[2] = {CURL_POLL_IN, CURL_POLL_OUT};
constexpr int SELECT_BIT[2] = {CURL_CSELECT_IN, CURL_CSELECT_OUT};

// Asio's epoll registration is edge-triggered while curl expects level-triggered readiness
// (it may leave bytes unread): a socket that is ready already gets its turn at once.
bool ready_now(curl_socket_t fd, int dir) {
  pollfd p{fd, static_cast<short>(dir == 0 ? POLLIN : POLLOUT), 0};
  return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

}  // namespace

struct CurlMulti::Impl {
  explicit Impl(asio::io_context& io_) : io(io_), timer(io_) {}

  asio::io_context& io;
  CURLM* multi = nullptr;
  asio::steady_timer timer;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool closing = false;
  std::unordered_map<std::uint64_t, std::unique_ptr<CurlTransfer>> transfers;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches;

  void forget(curl_socket_t fd) {
    auto it = watches.find(fd);
    if (it == watches.end()) return;
    it->second->gone = true;
    if (it->second->desc.is_open()) it->second->desc.release();  // aborts its waits
    watches.erase(it);
  }

  void arm(const std::shared_ptr<Watch>& w) {
    for (int dir = 0; dir < 2; ++dir) {
      if (!(w->want & POLL_BIT[dir]) || w->waiting[dir]) continue;
      w->waiting[dir] = true;
      auto guard = alive;
      if (ready_now(w->fd, dir)) {
        asio::post(io, [this, guard, w, dir] {
          if (*guard) ready(w, dir, {});
        });
      } else {
        w->desc.async_wait(
            dir == 0 ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write,
            [this, guard, w, dir](const boost::system::error_code& ec) {
              if (*guard) ready(w, dir, ec);
            });
      }
    }
  }

  void ready(const std::shared_ptr<Watch>& w, int dir, const boost::system::error_code& ec) {
    w->waiting[dir] = false;
    if (w->gone || closing || ec == asio::error::operation_aborted) return;
    if (!(w->want & POLL_BIT[dir])) return;
    action(w->fd, ec ? CURL_CSELECT_ERR : SELECT_BIT[dir]);
    if (!w->gone) arm(w);
  }

  void action(curl_socket_t fd, int flags) {
    if (closing) return;
    int running = 0;
    curl_multi_socket_action(multi, fd, flags, &running);
    collect();
  }

  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      const CURLcode result = msg->data.result;
      char* priv = nullptr;
      curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
      curl_multi_remove_handle(multi, easy);
      auto* transfer = reinterpret_cast<CurlTransfer*>(priv);
      if (!transfer) continue;
      auto it = transfers.find(transfer->id());
      if (it == transfers.end()) continue;
      std::unique_ptr<CurlTransfer> owned = std::move(it->second);
      transfers.erase(it);
      owned->complete(result);
    }
  }

  static int on_socket(CURL*, curl_socket_t fd, int what, void* userp, void*) {
    auto* self = static_cast<Impl*>(userp);
    if (self->closing) return 0;
    self->forget(fd);
    if (what == CURL_POLL_REMOVE) return 0;
    auto w = std::make_shared<Watch>(self->io, fd);
    boost::system::error_code ec;
    w->desc.assign(fd, ec);
    if (ec) return -1;  // curl fails the transfers on this socket
    w->want = what & (CURL_POLL_IN | CURL_POLL_OUT);
    self->watches.emplace(fd, w);
    self->arm(w);
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* userp) {
    auto* self = static_cast<Impl*>(userp);
    if (self->closing) return 0;
    self->timer.cancel();
    if (timeout_ms < 0) return 0;
    auto guard = self->alive;
    if (timeout_ms == 0) {
      // curl must not be re-entered from its own callback: take the turn next.
      asio::post(self->io, [self, guard] {
        if (*guard) self->action(CURL_SOCKET_TIMEOUT, 0);
      });
      return 0;
    }
    self->timer.expires_after(std::chrono::milliseconds(timeout_ms));
    self->timer.async_wait([self, guard](const boost::system::error_code& ec) {
      if (*guard && !ec) self->action(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  static curl_socket_t on_open_socket(void* clientp, curlsocktype, curl_sockaddr* addr) {
    auto* self = static_cast<Impl*>(clientp);
    const curl_socket_t fd = ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
    // A number we still watch belongs to a socket that was closed behind our back.
    if (fd != CURL_SOCKET_BAD) self->forget(fd);
    return fd;
  }

  static int on_close_socket(void* clientp, curl_socket_t fd) {
    static_cast<Impl*>(clientp)->forget(fd);
    return ::close(fd);
  }
};

CurlMulti::CurlMulti(asio::io_context& io) : _impl(std::make_unique<Impl>(io)) {
  _impl->multi = curl_multi_init();
  if (!_impl->multi) return;
  curl_multi_setopt(_impl->multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
  curl_multi_setopt(_impl->multi, CURLMOPT_SOCKETDATA, _impl.get());
  curl_multi_setopt(_impl->multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
  curl_multi_setopt(_impl->multi, CURLMOPT_TIMERDATA, _impl.get());
}

CurlMulti::~CurlMulti() {
  Impl& m = *_impl;
  m.closing = true;
  *m.alive = false;
  m.timer.cancel();
  if (m.multi) {
    for (auto& [id, transfer] : m.transfers) curl_multi_remove_handle(m.multi, transfer->easy());
  }
  m.transfers.clear();
  // Closes the cached connections through on_close_socket, which still needs the watches.
  if (m.multi) curl_multi_cleanup(m.multi);
  m.multi = nullptr;
  while (!m.watches.empty()) m.forget(m.watches.begin()->first);
}

void CurlMulti::add(std::unique_ptr<CurlTransfer> transfer) {
  Impl& m = *_impl;
  if (!m.multi) {
    transfer->fail_start(HttpFailure::start_failed, CURLE_FAILED_INIT, "no transfer engine");
    transfer->complete(CURLE_FAILED_INIT);
    return;
  }
  if (!transfer->prepare()) {
    transfer->complete(CURLE_OK);
    return;
  }
  CURL* e = transfer->easy();
  curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(transfer.get()));
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Impl::on_open_socket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, _impl.get());
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::on_close_socket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, _impl.get());
  const CURLMcode rc = curl_multi_add_handle(m.multi, e);
  if (rc != CURLM_OK) {
    transfer->fail_start(HttpFailure::start_failed, CURLE_FAILED_INIT, curl_multi_strerror(rc));
    transfer->complete(CURLE_FAILED_INIT);
    return;
  }
  const std::uint64_t id = transfer->id();
  m.transfers[id] = std::move(transfer);
}

void CurlMulti::cancel(std::uint64_t id) {
  Impl& m = *_impl;
  auto it = m.transfers.find(id);
  if (it == m.transfers.end()) return;
  std::unique_ptr<CurlTransfer> owned = std::move(it->second);
  m.transfers.erase(it);
  curl_multi_remove_handle(m.multi, owned->easy());
}

std::size_t CurlMulti::active_count() const { return _impl->transfers.size(); }

}  // namespace engine
