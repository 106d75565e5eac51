#include "engine/core/main_queue.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {

std::mutex g_mutex;
std::vector<std::function<void()>> g_queue;

}  // namespace

void post_to_main(std::function<void()> fn) {
  std::lock_guard lock(g_mutex);
  g_queue.push_back(std::move(fn));
}

std::size_t drain_main_queue() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(g_mutex);
    batch.swap(g_queue);
  }
  for (auto& fn : batch) {
    if (fn) fn();
  }
  return batch.size();
}

}  // namespace engine
