// One read of a source for several readers at once, each on a thread of its own: the
// pieces read are held until every reader has taken them, and no more than a few are
// held, so a slow reader holds the read back rather than memory growing.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "writer/byte_stream.h"

namespace writer {

class Tee {
public:
    Tee(ByteSource& source, size_t readers) : source_(source)
    {
        readers_.reserve(readers);
        for (size_t i = 0; i < readers; ++i)
            readers_.emplace_back(*this);
        for (Piece& p : pieces_)
            p.bytes.resize(PieceBytes);
    }

    ByteSource& reader(size_t i) { return readers_[i]; }

    // Reads the source to its end on the calling thread. What the source throws is
    // thrown here, and the readers then meet the end at once.
    void run()
    {
        try {
            for (;;) {
                Piece& p = pieces_[made_ % Slots];
                {
                    std::unique_lock lock(mutex_);
                    taken_.wait(lock, [&] { return made_ < slowest() + Slots; });
                }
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
            ended_ = true;
            made_new_.notify_all();
            throw;
        }
    }

    // The readers meet the end at once: the read will not take place (a reader's
    // thread could not be started).
    void stop()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        made_new_.notify_all();
    }

    // Reader i takes no more (it failed): the read goes on without waiting for it.
    void leave(size_t i)
    {
        std::lock_guard lock(mutex_);
        readers_[i].left = true;
        taken_.notify_all();
    }

private:
    static constexpr size_t Slots = 4;
    static constexpr size_t PieceBytes = 1 << 20;

    struct Piece {
        std::vector<uint8_t> bytes;
        size_t size = 0;
    };
    struct Reader : ByteSource {
        explicit Reader(Tee& tee) : tee(tee) {}
        size_t read(uint8_t* into, size_t most) override { return tee.read(*this, into, most); }
        Tee& tee;
        uint64_t piece = 0; // the piece it reads, its bytes before `at` taken
        size_t at = 0;
        bool left = false;
    };

    // Under the lock: the first piece some reader still needs.
    uint64_t slowest() const
    {
        uint64_t least = made_;
        for (const Reader& r : readers_)
            if (!r.left)
                least = std::min(least, r.piece);
        return least;
    }

    size_t read(Reader& r, uint8_t* into, size_t most)
    {
        {
            std::unique_lock lock(mutex_);
            made_new_.wait(lock, [&] { return r.piece < made_ || ended_; });
            if (r.piece == made_)
                return 0;
        }
        // The piece stays as it is until this reader has moved past it.
        const Piece& p = pieces_[r.piece % Slots];
        const size_t n = std::min(most, p.size - r.at);
        std::memcpy(into, p.bytes.data() + r.at, n);
        r.at += n;
        if (r.at == p.size) {
            std::lock_guard lock(mutex_);
            r.at = 0;
            ++r.piece;
            taken_.notify_all();
        }
        return n;
    }

    ByteSource& source_;
    std::vector<Reader> readers_;
    Piece pieces_[Slots];
    std::mutex mutex_;
    std::condition_variable made_new_, taken_;
    uint64_t made_ = 0; // pieces made so far
    bool ended_ = false;
};

} // namespace writer
