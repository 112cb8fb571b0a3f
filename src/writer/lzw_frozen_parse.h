// The greedy LZW parse against a full table. A full table changes no more until the
// next clear, so the codes from a code start on are a function of the bytes alone, and
// the parse can be split over threads. Each thread parses its own stretch from the
// stretch's first byte. Where that byte falls inside a string of the true parse, the
// true parse soon reaches a code start of the thread's own (greedy parses fall into
// step within a few codes), and from there on the two agree; the stretch is spliced
// in there, and the codes before it are parsed again one by one.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "writer/byte_stream.h"
#include "writer/large_buffer.h"
#include "writer/lzw_dictionary.h"
#include "writer/parallel.h"

namespace writer {

// Its buffers are kept from one parse to the next, so that a long file is parsed
// without fresh memory for every block.
class FrozenParse {
public:
    // The codes that start in [from, stop), from the code start `from` on; the last may
    // reach past stop, up to size. The same codes for any number of threads.
    void parse(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop,
               size_t threads);
    // The same in two steps: start() hands the stretches to the pool's threads and
    // returns, finish() waits for them and joins them. Until then the table and bytes
    // stay as they are.
    void start(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop,
               size_t threads);
    void finish();
    // The parse started is of no use: its stretches stop, and are waited for.
    void abandon();

    // Room for blocks of up to `bytes` on as many threads, made at once rather than
    // as the blocks grow.
    void make_room(size_t bytes, size_t threads);

    size_t count() const { return count_; }
    uint16_t code(size_t i) const { return codes_.data()[i]; }
    const uint16_t* codes() const { return codes_.data(); }
    size_t start(size_t i) const { return from_ + starts_.data()[i]; }
    size_t stop() const { return stop_; }
    size_t end() const { return end_; } // where the last string ends
    // How many codes start in [at, end), for end at most stop().
    size_t codes_between(size_t at, size_t end) const;
    // The first code from the i-th on that starts at `at` or later, or count().
    size_t first_at(size_t at, size_t i) const;

private:
    // A line of its own each: threads that share one would fight over it at every code.
    // Every code is at least one byte, so a stretch of n bytes has at most n codes.
    struct alignas(64) Stretch {
        LargeBuffer<uint16_t> codes;
        LargeBuffer<uint32_t> starts; // from from_
        size_t count = 0;
        size_t end = 0;
    };

    struct Parsed {
        size_t count, end;
    };
    // aside: on the pool's threads however few the stretches.
    void begin(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop, size_t threads,
               bool aside);
    void parse_stretch(size_t t);
    Parsed parse_into(uint16_t* codes, uint32_t* starts, size_t from, size_t stop) const;

    std::vector<Stretch> stretches_;
    std::vector<size_t> bounds_; // stretch t is [bounds_[t], bounds_[t + 1])
    const LzwDictionary* table_ = nullptr;
    HeldBytes bytes_;
    size_t size_ = 0;
    std::atomic<bool> abandoned_{false};
    std::optional<Batch> running_;
    LargeBuffer<uint16_t> codes_;
    LargeBuffer<uint32_t> starts_; // from from_, rising
    size_t count_ = 0;
    size_t from_ = 0, stop_ = 0, end_ = 0;
};

} // namespace writer
