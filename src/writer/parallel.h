// Work split over the machine's processors: fn(0) to fn(count - 1) on as many threads,
// the calling one among them, and back when all are done.
#pragma once
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace writer {

// Threads worth starting for one task: the processors, at most eight.
inline size_t worker_count()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

template <typename Fn>
void run_parallel(size_t count, const Fn& fn)
{
    std::vector<std::thread> threads;
    for (size_t i = 1; i < count; ++i)
        threads.emplace_back([&fn, i] { fn(i); });
    if (count != 0)
        fn(0);
    for (std::thread& t : threads)
        t.join();
}

} // namespace writer
