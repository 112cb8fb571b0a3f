// Jobs run ahead on threads and taken in order (writer/in_order.h), as selfx make codes
// small files: each job runs once, results come in the order of the jobs whatever the
// threads, none starts further ahead than allowed, and what a job throws comes out
// where that job is taken, after every job before it.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "writer/in_order.h"

namespace {

// Work that takes longer for some jobs than others, so that they finish out of order.
uint64_t work(size_t i)
{
    uint64_t x = i;
    for (size_t n = 0; n < (i * 7919 % 13) * 20000; ++n)
        x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
}

TEST(InOrder, ResultsComeInOrderAndNoJobRunsFartherAheadThanAllowed)
{
    constexpr size_t Jobs = 300;
    constexpr uint64_t MostWeight = 20;
    std::vector<uint64_t> weights(Jobs);
    for (size_t i = 0; i < Jobs; ++i)
        weights[i] = i % 17 == 0 ? 30 : i % 5; // some over the bound alone, some of none
    for (size_t threads : {0u, 1u, 4u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const size_t ahead = 2 * threads;
        std::vector<std::atomic<int>> runs(Jobs);
        std::atomic<size_t> taking{0}; // set before each take, so never behind the runner's own
        std::atomic<size_t> too_far{0}, too_heavy{0};
        writer::InOrder<uint64_t> jobs(weights, MostWeight, threads, ahead, [&](size_t i) {
            runs[i].fetch_add(1);
            const size_t taken = taking.load();
            // A job begins while the one taken is less than `ahead` before it, or is it;
            // and, jobs beginning in order, while those begun after the one taken weigh
            // no more than the bound, or it is alone.
            if (i != taken && i >= taken + ahead)
                too_far.fetch_add(1);
            uint64_t begun = 0;
            for (size_t j = taken + 1; j <= i; ++j)
                begun += weights[j];
            if (i != taken && begun > MostWeight && begun != weights[i])
                too_heavy.fetch_add(1);
            return work(i);
        });
        for (size_t i = 0; i < Jobs; ++i) {
            taking.store(i);
            ASSERT_EQ(jobs.take(i), work(i)) << "job " << i;
        }
        EXPECT_EQ(too_far.load(), 0u);
        EXPECT_EQ(too_heavy.load(), 0u);
        for (size_t i = 0; i < Jobs; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "job " << i;
    }
}

TEST(InOrder, AJobThatThrowsFailsWhereItIsTaken)
{
    for (size_t threads : {0u, 4u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<size_t> taken;
        {
            writer::InOrder<size_t> jobs(std::vector<uint64_t>(100, 1), 8, threads, 2 * threads, [](size_t i) {
                work(i);
                if (i == 37 || i == 40)
                    throw std::runtime_error("job " + std::to_string(i));
                return i;
            });
            try {
                for (size_t i = 0; i < 100; ++i)
                    taken.push_back(jobs.take(i));
                ADD_FAILURE() << "no job threw";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "job 37");
            }
        } // the jobs still running end before the runner goes
        ASSERT_EQ(taken.size(), 37u);
        for (size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(taken[i], i);
    }
}

} // namespace
