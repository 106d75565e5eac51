#pragma once
// The C library gives each thread but the first a heap of its own, which grows by exactly what an
// allocation needs, a page at a time, each growth a system call: a thread that allocates a few
// megabytes in small pieces (a GL driver compiling a program: some 1800 of them, 4 ms) spends much
// of its time there. Reserving grows the calling thread's heap once, in large steps, and gives the
// pages straight back: the heap stays reserved, so what the thread allocates next finds room, and
// no memory stays taken. Any thread; a no-op where the C library works otherwise.
#include <cstddef>

namespace engine {

void reserve_thread_heap(std::size_t bytes);

}  // namespace engine
