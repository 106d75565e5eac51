#include "engine/core/main_queue.h"

#include "engine/core/log.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace {

struct MainQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
};

// Leaked on purpose: a promise dropped during static destruction may still post.
MainQueue& queue() {
  static auto* q = new MainQueue;
  return *q;
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  MainQueue& q = queue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(std::move(fn));
}

std::size_t drain_main_queue() {
  std::vector<std::function<void()>> batch;
  {
    MainQueue& q = queue();
    std::lock_guard lock(q.mutex);
    batch.swap(q.items);
  }
  // One failing completion must not drop the ones behind it.
  for (auto& fn : batch) {
    if (!fn) continue;
    try {
      fn();
    } catch (const std::exception& e) {
      log_error(std::string("uncaught exception in a main-queue function: ") + e.what(), __FILE__, __LINE__,
                __func__);
    } catch (...) {
      log_error("uncaught exception in a main-queue function", __FILE__, __LINE__, __func__);
    }
  }
  return batch.size();
}

}  // namespace engine
