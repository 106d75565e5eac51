#pragma once
// The real HttpTransport: each request becomes a CurlTransfer on the network thread, and
// its progress and completion come back through the main queue.
//
// Main thread only. The callbacks stay here, on the main thread, keyed by the transfer's
// id; the network thread only ever sees the id. A completion that was already posted when
// its handle was cancelled (or this transport destroyed) finds no entry and runs nothing.
// Destroying the transport cancels what it started.
#include "engine/net/http_client.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace engine {

class CurlTransport : public HttpTransport {
 public:
  CurlTransport();
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  HttpHandle start(HttpRequest request, HttpCallback on_done) override;
  // Transfers started and neither completed nor cancelled yet.
  std::size_t pending_count() const;

 private:
  struct Entry {
    HttpCallback on_done;
    std::function<void(std::int64_t, std::int64_t)> on_progress;
  };
  struct Book {
    std::unordered_map<std::uint64_t, Entry> entries;
  };

  static void deliver_done(const std::weak_ptr<Book>& book, std::uint64_t id, HttpResponse response);
  static void deliver_progress(const std::weak_ptr<Book>& book, std::uint64_t id, std::int64_t received,
                               std::int64_t declared);

  std::shared_ptr<Book> _book;
};

}  // namespace engine
