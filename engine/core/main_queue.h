#pragma once
// Hands work from other threads (network, workers) to the main thread.
//
// post_to_main may be called from any thread; the function runs on the main thread the next
// time drain_main_queue() runs (the scene tree drains once per frame, before processing).
// Functions posted while draining run on the next drain, so a drain always ends.
#include <cstddef>
#include <functional>

namespace engine {

void post_to_main(std::function<void()> fn);
// Runs everything posted before the call; returns how many ran. Main thread only.
std::size_t drain_main_queue();

}  // namespace engine
