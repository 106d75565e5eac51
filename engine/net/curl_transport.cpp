/*
 * Turns each request into a network-thread job and routes its results back to callbacks kept in a
 * shared book. start() files the callbacks under a fresh id, then posts a job that adds a
 * CurlTransfer. Results return through the main queue to deliver_done or deliver_progress, which
 * look the id up again. The lambdas hold the book weakly, so late results and cancels do nothing
 * once the transport is destroyed.
 */
#include "engine/net/curl_transport.h"

#include "engine/core/main_queue.h"
#include "engine/net/curl_multi.h"
#include "engine/net/curl_transfer.h"
#include "engine/net/net_thread.h"

#include <curl/curl.h>

#include <atomic>

namespace engine {
namespace {

// Shared by all transports, since their transfers meet in one CurlMulti, where cancel() is given
// only an id.
std::atomic<std::uint64_t> g_next_id{1};

}  // namespace

CurlTransport::CurlTransport() : _book(std::make_shared<Book>()) {}

CurlTransport::~CurlTransport() {
  for (const auto& [id, entry] : _book->entries) {
    const std::uint64_t transfer = id;
    NetThread::post_if_running([transfer] { NetThread::curl_multi().cancel(transfer); });
  }
}

std::size_t CurlTransport::pending_count() const { return _book->entries.size(); }

void CurlTransport::deliver_done(const std::weak_ptr<Book>& weak, std::uint64_t id, HttpResponse response) {
  auto book = weak.lock();
  if (!book) return;
  auto it = book->entries.find(id);
  if (it == book->entries.end()) return;
  // Moved out and erased before the call, so the callback may start another request or destroy the
  // transport without touching a dead entry.
  HttpCallback done = std::move(it->second.on_done);
  book->entries.erase(it);
  if (done) done(std::move(response));
}

void CurlTransport::deliver_progress(const std::weak_ptr<Book>& weak, std::uint64_t id, std::int64_t received,
                                     std::int64_t declared) {
  auto book = weak.lock();
  if (!book) return;
  auto it = book->entries.find(id);
  if (it == book->entries.end() || !it->second.on_progress) return;
  // A copy: the callback may cancel its own transfer, which erases the entry.
  auto progress = it->second.on_progress;
  progress(received, declared);
}

HttpHandle CurlTransport::start(HttpRequest request, HttpCallback on_done) {
  const std::uint64_t id = g_next_id.fetch_add(1);
  std::weak_ptr<Book> weak = _book;
  // Read now, because the next line moves the callback out and leaves its state unspecified.
  const bool wants_progress = static_cast<bool>(request.on_progress);
  _book->entries[id] = Entry{std::move(on_done), std::move(request.on_progress)};
  request.on_progress = nullptr;

  auto state = std::make_shared<HttpTransferState>([weak, id] {
    auto book = weak.lock();
    // Completion has already erased the entry, so dropping a finished handle erases 0 entries and
    // posts no cancel.
    if (!book || book->entries.erase(id) == 0) return;
    NetThread::post_if_running([id] { NetThread::curl_multi().cancel(id); });
  });

  // These run on the network thread and hold nothing but the id and a weak reference.
  CurlTransfer::DoneFn done = [weak, id](HttpResponse response) {
    post_to_main([weak, id, response = std::move(response)]() mutable {
      deliver_done(weak, id, std::move(response));
    });
  };
  CurlTransfer::ProgressFn progress;
  if (wants_progress) {
    progress = [weak, id](std::int64_t received, std::int64_t declared) {
      post_to_main([weak, id, received, declared] { deliver_progress(weak, id, received, declared); });
    };
  }

  auto job = [id, request = std::move(request), done = std::move(done),
              progress = std::move(progress)]() mutable {
    NetThread::curl_multi().add(
        std::make_unique<CurlTransfer>(id, std::move(request), std::move(done), std::move(progress)));
  };
  // A failed post has dropped the job and its done function, so the failure is queued from here
  // under the same id.
  if (!NetThread::post(std::move(job))) {
    HttpResponse failed;
    failed.failure = HttpFailure::start_failed;
    failed.error_number = CURLE_FAILED_INIT;
    failed.error_text = "the network thread could not start";
    post_to_main(
        [weak, id, failed = std::move(failed)]() mutable { deliver_done(weak, id, std::move(failed)); });
  }
  return HttpHandle(std::move(state));
}

}  // namespace engine
