// The encoders' thread pool: every item runs once, and a batch ends even while the
// pool's threads are all taken.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "writer/parallel.h"

namespace {

TEST(WorkerPool, EveryItemRunsOnceWhileBatchesComeFromManyThreads)
{
    constexpr size_t Threads = 6, Rounds = 200, Items = 9;
    std::vector<std::atomic<int>> runs(Threads * Rounds * Items);
    std::vector<std::thread> callers;
    for (size_t c = 0; c < Threads; ++c)
        callers.emplace_back([&, c] {
            for (size_t r = 0; r < Rounds; ++r)
                writer::run_parallel(Items, [&](size_t i) { runs[(c * Rounds + r) * Items + i].fetch_add(1); });
        });
    for (std::thread& t : callers)
        t.join();
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << "item " << i;
}

TEST(WorkerPool, ABatchEndsWhileThePoolIsHeldByAnother)
{
    // Items that hold a pool thread each until the second batch is done: it can only
    // end on the thread that waits for it.
    const size_t pool = std::max<size_t>(writer::processor_count(), 2) - 1;
    std::atomic<bool> second_done{false};
    std::atomic<size_t> holding{0};
    writer::Batch hold(pool, [&](size_t) {
        holding.fetch_add(1);
        while (!second_done.load())
            std::this_thread::yield();
    });
    while (holding.load() < pool)
        std::this_thread::yield();
    std::atomic<int> ran{0};
    writer::run_parallel(5, [&](size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 5);
    second_done.store(true);
    hold.wait();
    EXPECT_EQ(holding.load(), pool);
}

} // namespace
