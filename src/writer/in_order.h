// Jobs done ahead on threads of their own and taken one by one in order, as the files
// of an archive are: many small ones are coded side by side, and go out as one would
// have. A job starts at most `ahead` places past the one being taken, and while the
// weights of the jobs begun and not yet taken come to at most `most_weight` (or none is
// begun), so that the memory they hold stays bounded. The thread that takes a job not
// yet begun runs it itself; with no threads (one processor, or none to be had) every
// job runs so.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace writer {

template <typename Result>
class InOrder {
public:
    InOrder(std::vector<uint64_t> weights, uint64_t most_weight, size_t threads, size_t ahead,
            std::function<Result(size_t)> job)
        : job_(std::move(job)), weights_(std::move(weights)), slots_(weights_.size()), most_weight_(most_weight),
          ahead_(ahead)
    {
        try {
            for (size_t t = 0; t < threads; ++t)
                threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
        }
    }
    // Jobs begun are finished first; the others never start.
    ~InOrder()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        more_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    InOrder(const InOrder&) = delete;
    InOrder& operator=(const InOrder&) = delete;

    // Job i's result, or what it threw; i from 0 up, each once.
    Result take(size_t i)
    {
        std::unique_lock lock(mutex_);
        taking_ = i;
        more_.notify_one(); // one more job may start
        Slot& s = slots_[i];
        if (s.state == State::Waiting) {
            next_ = i + 1; // no thread starts a job already taken
            weight_ += weights_[i];
            s.state = State::Running;
            lock.unlock();
            run(i);
            lock.lock();
        }
        done_.wait(lock, [&s] { return s.state == State::Done; });
        const std::exception_ptr error = s.error;
        std::optional<Result> result = std::move(s.result);
        s = {};
        weight_ -= weights_[i];
        lock.unlock();
        more_.notify_one();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }

private:
    enum class State { Waiting, Running, Done };
    struct Slot {
        State state = State::Waiting;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            more_.wait(lock, [this] {
                return stopping_ || (next_ < slots_.size() && next_ < taking_ + ahead_ &&
                                     (weight_ == 0 || weight_ + weights_[next_] <= most_weight_));
            });
            if (stopping_)
                return;
            const size_t i = next_++;
            weight_ += weights_[i];
            slots_[i].state = State::Running;
            lock.unlock();
            run(i);
            lock.lock();
        }
    }

    void run(size_t i)
    {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(job_(i));
        } catch (...) {
            error = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        slots_[i].result = std::move(result);
        slots_[i].error = error;
        slots_[i].state = State::Done;
        const bool awaited = i == taking_;
        lock.unlock();
        if (awaited)
            done_.notify_one();
    }

    std::function<Result(size_t)> job_;
    std::vector<uint64_t> weights_;
    std::vector<Slot> slots_;
    uint64_t most_weight_;
    size_t ahead_;
    std::mutex mutex_;
    std::condition_variable more_; // a job may start
    std::condition_variable done_; // the job being taken has finished
    size_t next_ = 0;              // the first job no thread has looked at
    size_t taking_ = 0;            // the job being taken, or the next to be
    uint64_t weight_ = 0;          // of the jobs begun and not yet taken
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last, so that they start once all else is set
};

} // namespace writer
