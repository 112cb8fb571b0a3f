// Work split over the machine's processors. A file is coded a block at a time, each
// block on threads, so the threads are started once and kept: starting and joining
// them for every block cost more than some blocks take.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "os/os.h"

namespace writer {

// The processors this process may run on, which taskset or a container may make fewer
// than the machine has.
inline size_t processor_count()
{
    return os::processors();
}

// Threads worth setting on one task: the processors, at most sixteen.
inline size_t worker_count()
{
    return std::min<size_t>(processor_count(), 16);
}

// fn(0) to fn(count - 1), handed out one at a time to the threads of the program's
// pool and to the thread that waits for them, which takes its share rather than wait
// idle, so that a batch ends even while other batches keep the pool busy. An item must
// not wait for another batch. An exception an item throws (memory running out, say)
// is kept and thrown again by wait() on the thread that waits; the items not yet
// begun are then passed over.
class Batch {
public:
    Batch(size_t count, std::function<void(size_t)> fn);
    ~Batch() { finish(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Runs one item not yet taken on the calling thread; false when none is left.
    bool run_one()
    {
        size_t item;
        if (!claim(item))
            return false;
        run(item);
        ++ran_here_;
        return true;
    }
    // Until every item is done; then the first exception an item threw, if one did.
    void wait()
    {
        finish();
        if (error_)
            std::rethrow_exception(error_);
    }
    // An item threw: what waits for its work waits in vain.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    friend class WorkerPool;
    // The next item for the calling thread to run, or false when all are taken.
    bool claim(size_t& item) { return (item = next_.fetch_add(1, std::memory_order_relaxed)) < count_; }
    void run(size_t item) noexcept
    {
        if (failed())
            return;
        try {
            fn_(item);
        } catch (...) {
            std::lock_guard lock(error_mutex_);
            if (!error_)
                error_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
    }
    void finish();

    std::function<void(size_t)> fn_;
    size_t count_;
    std::atomic<size_t> next_{0};
    size_t done_ = 0;     // under the pool's lock
    size_t ran_here_ = 0; // by the thread that waits, before it waits
    bool waited_ = false;
    std::mutex error_mutex_;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
};

class WorkerPool {
public:
    static WorkerPool& shared()
    {
        // Never destroyed: its threads wait for work until the program ends.
        static WorkerPool* pool = new WorkerPool(std::max<size_t>(processor_count(), 2) - 1);
        return *pool;
    }

private:
    friend class Batch;
    explicit WorkerPool(size_t threads)
    {
        // Short of memory, fewer threads start: the thread that waits runs what is left.
        try {
            for (size_t i = 0; i < threads; ++i)
                std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
        }
    }

    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return !queue_.empty(); });
            Batch* batch = queue_.front();
            size_t item;
            // A batch stays queued, and so alive, until its last item is taken.
            if (!batch->claim(item) || item + 1 == batch->count_)
                queue_.pop_front();
            if (item >= batch->count_)
                continue;
            lock.unlock();
            batch->run(item);
            lock.lock();
            if (++batch->done_ == batch->count_)
                finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::deque<Batch*> queue_;
};

inline Batch::Batch(size_t count, std::function<void(size_t)> fn) : fn_(std::move(fn)), count_(count)
{
    if (count_ == 0)
        return;
    WorkerPool& pool = WorkerPool::shared();
    {
        std::lock_guard lock(pool.mutex_);
        pool.queue_.push_back(this);
    }
    pool.work_.notify_all();
}

inline void Batch::finish()
{
    if (waited_)
        return;
    waited_ = true;
    while (run_one()) {
    }
    if (count_ == 0)
        return;
    WorkerPool& pool = WorkerPool::shared();
    std::unique_lock lock(pool.mutex_);
    done_ += ran_here_;
    pool.finished_.wait(lock, [this] { return done_ == count_; });
    // Taken by this thread to the last item, it may still be queued.
    std::erase(pool.queue_, this);
}

// fn(0) to fn(count - 1) on as many threads, the calling one among them, and back when
// all are done.
template <typename Fn>
void run_parallel(size_t count, const Fn& fn)
{
    if (count == 1)
        fn(0);
    else
        Batch(count, [&fn](size_t i) { fn(i); }).wait();
}

} // namespace writer
