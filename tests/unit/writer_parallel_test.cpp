// The encoders' thread pool: every item runs once, a batch ends even while the pool's
// threads are all taken, and what an item throws reaches the thread that waits.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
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

// Memory that runs out on a pool thread must not end the program there.
TEST(WorkerPool, WhatAnItemThrowsOnAPoolThreadIsThrownByWait)
{
    // The waiting thread's item holds it until an item has thrown on a pool thread.
    const std::thread::id waiting = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    writer::Batch batch(2, [&](size_t) {
        if (std::this_thread::get_id() != waiting) {
            thrown.store(true);
            throw std::bad_alloc();
        }
        while (!thrown.load())
            std::this_thread::yield();
    });
    EXPECT_THROW(batch.wait(), std::bad_alloc);
    EXPECT_TRUE(thrown.load());
    // From wherever the items ran, and the pool serves the next batch.
    EXPECT_THROW(writer::run_parallel(16, [](size_t) { throw std::bad_alloc(); }), std::bad_alloc);
    std::atomic<int> ran{0};
    writer::run_parallel(5, [&](size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 5);
}

} // namespace
