#include "engine/net/net_thread.h"

#include "engine/net/curl_multi.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cassert>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {
namespace {

using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

// Everything one run of the thread owns. The io_context and the curl glue are created and
// destroyed on the thread itself.
struct Runner {
  std::optional<boost::asio::io_context> io;
  std::optional<WorkGuard> work;
  std::unique_ptr<CurlMulti> curl;
  std::vector<std::function<void()>> hooks;
  std::thread thread;
};

std::mutex g_mutex;
std::unique_ptr<Runner> g_runner;  // guarded by g_mutex
bool g_curl_ready = false;         // guarded by g_mutex
thread_local Runner* t_runner = nullptr;

// Handlers of operations aborted by the stop job complete on later turns; give them a
// bounded number of turns before the context is destroyed with whatever is left.
constexpr int DRAIN_TURNS = 64;

void run_hooks(Runner& r) {
  while (!r.hooks.empty()) {
    auto hooks = std::move(r.hooks);
    r.hooks.clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  }
}

// An exception escaping a handler must not end the process: the context carries on with the
// next handler (the one that threw has already been consumed).
template <class Turn>
void guarded(Turn turn) {
  for (;;) {
    try {
      turn();
      return;
    } catch (const std::exception&) {
    }
  }
}

void thread_main(Runner* r) {
  t_runner = r;
  r->curl = std::make_unique<CurlMulti>(*r->io);
  guarded([r] { r->io->run(); });
  r->io->restart();
  guarded([r] {
    for (int i = 0; i < DRAIN_TURNS && r->io->poll() > 0; ++i) {
    }
  });
  // Anything that registered itself while draining is freed here, still on this thread.
  run_hooks(*r);
  r->curl.reset();
  r->io.reset();
  t_runner = nullptr;
}

void stop_job(Runner* r) {
  run_hooks(*r);
  r->curl.reset();
  r->work.reset();
  r->io->stop();
}

// Stops the thread when the process ends without an explicit shutdown.
struct StopAtExit {
  ~StopAtExit() { NetThread::shutdown(); }
};

bool start_locked() {
  // OpenSSL and curl register their own clean-up at exit when first initialised. Doing that
  // before the stopper below exists makes exit stop this thread first, then free them;
  // the other order would free OpenSSL under a running thread (and leak its per-thread state).
  OPENSSL_init_ssl(0, nullptr);
  if (!g_curl_ready) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    g_curl_ready = true;
  }
  static StopAtExit stop_at_exit;
  auto r = std::make_unique<Runner>();
  r->io.emplace(1);
  r->work.emplace(boost::asio::make_work_guard(*r->io));
  try {
    r->thread = std::thread(thread_main, r.get());
  } catch (const std::system_error&) {
    return false;
  }
  g_runner = std::move(r);
  return true;
}

}  // namespace

bool NetThread::post(std::function<void()> fn) {
  std::lock_guard lock(g_mutex);
  if (!g_runner && !start_locked()) return false;
  boost::asio::post(*g_runner->io, std::move(fn));
  return true;
}

bool NetThread::post_if_running(std::function<void()> fn) {
  std::lock_guard lock(g_mutex);
  if (!g_runner) return false;
  boost::asio::post(*g_runner->io, std::move(fn));
  return true;
}

void NetThread::shutdown() {
  assert(t_runner == nullptr && "NetThread::shutdown called on the network thread");
  std::unique_ptr<Runner> r;
  {
    std::lock_guard lock(g_mutex);
    r = std::move(g_runner);
  }
  if (r) {
    Runner* raw = r.get();
    boost::asio::post(*raw->io, [raw] { stop_job(raw); });
    raw->thread.join();
  }
  std::lock_guard lock(g_mutex);
  if (g_curl_ready && !g_runner) {
    curl_global_cleanup();
    g_curl_ready = false;
  }
}

bool NetThread::running() {
  std::lock_guard lock(g_mutex);
  return static_cast<bool>(g_runner);
}

bool NetThread::on_thread() { return t_runner != nullptr; }

boost::asio::io_context& NetThread::io_context() {
  assert(t_runner && t_runner->io);
  return *t_runner->io;
}

CurlMulti& NetThread::curl_multi() {
  assert(t_runner && t_runner->curl);
  return *t_runner->curl;
}

void NetThread::at_shutdown(std::function<void()> hook) {
  assert(t_runner);
  t_runner->hooks.push_back(std::move(hook));
}

void net_shutdown() { NetThread::shutdown(); }

}  // namespace engine
