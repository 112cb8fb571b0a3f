// A source read ahead on a thread of its own, a few pieces at a time, so that what the
// reading costs (the file, its CRC, method 8's run-length stage) is off the thread that
// codes. The first stretch is read on the caller's thread: a small file starts no thread.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "writer/byte_stream.h"

namespace writer {

class ReadAhead : public ByteSource {
public:
    explicit ReadAhead(ByteSource& source) : source_(source) {}
    ~ReadAhead()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        taken_new_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    size_t read(uint8_t* into, size_t most) override
    {
        if (!thread_.joinable()) {
            if (given_ < DirectBytes) {
                const size_t n = source_.read(into, most);
                given_ += n;
                return n;
            }
            if (direct_)
                return source_.read(into, most);
            for (Piece& p : pieces_)
                p.bytes.resize(PieceBytes);
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                direct_ = true; // no thread to be had: read here, as a small file is
                return source_.read(into, most);
            }
        }
        std::unique_lock lock(mutex_);
        made_new_.wait(lock, [&] { return taken_ < made_ || ended_; });
        if (taken_ == made_) {
            if (error_)
                std::rethrow_exception(error_);
            return 0;
        }
        lock.unlock();
        // The piece stays as it is until it is taken whole.
        const Piece& p = pieces_[taken_ % Slots];
        const size_t n = std::min(most, p.size - at_);
        std::memcpy(into, p.bytes.data() + at_, n);
        at_ += n;
        if (at_ == p.size) {
            at_ = 0;
            lock.lock();
            ++taken_;
            lock.unlock();
            taken_new_.notify_one();
        }
        return n;
    }

private:
    static constexpr size_t Slots = 4;
    static constexpr size_t PieceBytes = 1 << 20;
    static constexpr uint64_t DirectBytes = 1 << 20;

    struct Piece {
        std::vector<uint8_t> bytes;
        size_t size = 0;
    };

    void run()
    {
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    taken_new_.wait(lock, [&] { return made_ < taken_ + Slots || stopping_; });
                    if (stopping_)
                        return;
                }
                Piece& p = pieces_[made_ % Slots];
                p.size = read_full(source_, p.bytes.data(), PieceBytes);
                std::lock_guard lock(mutex_);
                if (p.size == 0) {
                    ended_ = true;
                    made_new_.notify_all();
                    return;
                }
                ++made_;
                made_new_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            ended_ = true;
            made_new_.notify_all();
        }
    }

    ByteSource& source_;
    uint64_t given_ = 0; // read on the caller's thread, before the thread starts
    bool direct_ = false;
    Piece pieces_[Slots];
    size_t at_ = 0; // in the piece being taken
    std::mutex mutex_;
    std::condition_variable made_new_, taken_new_;
    uint64_t made_ = 0, taken_ = 0; // pieces
    bool ended_ = false, stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace writer
