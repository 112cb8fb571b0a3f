// A mapping read front to back, kept to a window around the reads: at every megabyte
// the reads pass, the pages behind leave the process (a file's stay in the system's
// cache), and so do those that a look far ahead took (a scan looks at the header an
// entry's size points to). Reading a file of any size then holds a few megabytes of
// it (a touch may map two megabytes of the page cache). A read behind what was given
// back starts over, the pages the reads held given back first. Nothing outside the
// mapping that reached last named is given back.
#pragma once
#include <cstdint>

#include "os/os.h"

namespace os {

class ReadWindow {
public:
    // A multiple of any page size.
    static constexpr uint64_t StepBytes = 1u << 20;

    // The reads of the `size` bytes mapped at `bytes` have come to `at`.
    void reached(const uint8_t* bytes, uint64_t size, uint64_t at)
    {
        if (bytes != bytes_ || size != size_) {
            *this = ReadWindow{};
            bytes_ = bytes;
            size_ = size;
        } else if (at < end_) {
            give_back(end_, top_ + 2 * StepBytes);
            end_ = top_ = 0;
        }
        top_ = at > top_ ? at : top_;
        const uint64_t end = at / StepBytes * StepBytes;
        if (end >= end_ + StepBytes) {
            give_back(end_, end);
            end_ = end;
        }
    }
    // `size` bytes read at `at`, ahead of the reads: beyond their window, the pages that
    // took leave at once, with the rest of the two megabytes a touch may have mapped.
    void looked(uint64_t at, uint64_t size)
    {
        constexpr uint64_t Around = 2 * StepBytes;
        const uint64_t window_end = top_ / StepBytes * StepBytes + 2 * StepBytes;
        const uint64_t from = at / Around * Around;
        give_back(from > window_end ? from : window_end, (at + size + Around - 1) / Around * Around);
    }

private:
    void give_back(uint64_t from, uint64_t end) const
    {
        end = end < size_ ? end : size_;
        if (from < end)
            pass_over(bytes_ + from, end - from);
    }

    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
    uint64_t end_ = 0; // given back before here
    uint64_t top_ = 0; // the furthest the reads have come since they started over
};

} // namespace os
