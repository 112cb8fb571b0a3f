// Bytes that come and go in pieces, so that a file of any size is coded in bounded
// memory: a source the encoders pull from, a sink they push their data into.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "writer/large_buffer.h"

namespace writer {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `most` bytes into `into`; 0 only at the end.
    virtual size_t read(uint8_t* into, size_t most) = 0;
};

// Reads until `size` bytes are in or the source ends: how many came.
inline size_t read_full(ByteSource& source, uint8_t* into, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const size_t n = source.read(into + got, size - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const uint8_t* data, size_t size) = 0;
};

// Bytes held in memory, read from the first.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t read(uint8_t* into, size_t most) override
    {
        const size_t n = std::min(most, bytes_.size() - at_);
        if (n != 0)
            std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// Everything written, kept.
class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::vector<uint8_t>& out) : out_(out) {}
    void write(const uint8_t* data, size_t size) override { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<uint8_t>& out_;
};

// Only how many bytes were written.
class CountingSink : public ByteSink {
public:
    void write(const uint8_t*, size_t size) override { count_ += size; }
    uint64_t count() const { return count_; }

private:
    uint64_t count_ = 0;
};

// The bytes a Window holds, each found by its position in the stream.
class HeldBytes {
public:
    HeldBytes() = default;
    HeldBytes(const uint8_t* first, size_t base) : first_(first), base_(base) {}
    // For `at` held.
    uint8_t operator[](size_t at) const { return first_[at - base_]; }

private:
    const uint8_t* first_ = nullptr; // the byte at base_
    size_t base_ = 0;
};

// A stretch of a source held in memory: the LZW encoders look ahead a bounded way, and
// never back before the code they are at. Positions are counted from the stream's start.
// Its room is one the thread had before (ReusedBytes): filling 4 MB with zeros took
// longer than coding a small file.
class Window {
public:
    Window(ByteSource& source, size_t capacity) : source_(source), bytes_(capacity) {}

    // Holds [keep, want), or [keep, the stream's end) where it ends first; what lies
    // before keep may be let go. want - keep is at most the capacity.
    void reach(size_t keep, size_t want)
    {
        if (want > base_ + bytes_.size()) {
            std::memmove(bytes_.data(), bytes_.data() + (keep - base_), end_ - keep);
            base_ = keep;
        }
        while (end_ < want && !ended_) {
            const size_t n = source_.read(bytes_.data() + (end_ - base_), base_ + bytes_.size() - end_);
            ended_ = n == 0;
            end_ += n;
        }
    }
    // bytes()[i] is the stream's byte i, for i held.
    HeldBytes bytes() const { return {bytes_.data(), base_}; }
    // Just past the last byte held.
    size_t end() const { return end_; }
    // Nothing lies past end().
    bool ended() const { return ended_; }

private:
    ByteSource& source_;
    ReusedBytes bytes_;
    size_t base_ = 0; // the position of bytes_[0]
    size_t end_ = 0;
    bool ended_ = false;
};

} // namespace writer
