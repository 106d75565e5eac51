#pragma once
// The one network thread: it runs an Asio io_context that drives every WebSocket and, through
// CurlMulti, every HTTP transfer.
//
// The thread starts on the first post() and runs until net_shutdown() (or the end of the
// process). Work reaches it only through post(); results go back with engine::post_to_main.
// Code on the thread reaches the context and the curl glue through the static accessors,
// which are valid only on the thread itself. After a shutdown the next post() starts a
// fresh thread; what was in flight before is gone and never completes.
#include <functional>

namespace boost::asio {
class io_context;
}

namespace engine {

class CurlMulti;

class NetThread {
 public:
  // Runs fn on the network thread, starting the thread when needed. False when the thread
  // cannot start; fn is then dropped.
  static bool post(std::function<void()> fn);
  // Like post(), but never starts the thread: for work that only matters to a running one
  // (cancelling, detaching). Returns whether fn was queued.
  static bool post_if_running(std::function<void()> fn);
  // Stops the thread: runs the shutdown hooks, frees every transfer and socket, joins, and
  // releases curl. Safe to call more than once. Not from the network thread.
  static void shutdown();
  static bool running();

  // Network thread only.
  static bool on_thread();
  static boost::asio::io_context& io_context();
  static CurlMulti& curl_multi();
  // Runs hook on the network thread when it stops, newest first, before curl is freed.
  static void at_shutdown(std::function<void()> hook);
};

// Stops the network thread (see NetThread::shutdown).
void net_shutdown();

}  // namespace engine
