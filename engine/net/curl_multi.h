#pragma once
// curl's multi handle driven by the network thread's io_context: curl names the sockets to
// watch and the time to wake it, Asio waits for them, and finished transfers are completed.
//
// One per run of the network thread, made and destroyed on it (NetThread owns it). Any
// number of transfers run at once. Destroying it frees every transfer without completing any.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace engine {

class CurlTransfer;

class CurlMulti {
 public:
  explicit CurlMulti(boost::asio::io_context& io);
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // Prepares and starts the transfer; one that cannot start completes at once with why.
  void add(std::unique_ptr<CurlTransfer> transfer);
  // Drops a running transfer without completing it; unknown ids are ignored.
  void cancel(std::uint64_t id);
  std::size_t active_count() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace engine
