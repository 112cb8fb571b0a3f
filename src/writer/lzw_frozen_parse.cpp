#include "writer/lzw_frozen_parse.h"

#include <algorithm>

#include "writer/parallel.h"

namespace writer {

namespace {

// The longest string in the table from `at`: its code, and where it ends.
struct Longest {
    uint16_t code;
    size_t end;
};

inline Longest longest(const LzwDictionary& table, const uint8_t* bytes, size_t size, size_t at)
{
    uint16_t w = bytes[at++];
    for (LzwDictionary::Found f; at < size && (f = table.find(w, bytes[at])).code != LzwDictionary::None; ++at)
        w = f.code;
    return {w, at};
}

} // namespace

void FrozenParse::parse(const LzwDictionary& table, const uint8_t* bytes, size_t size, size_t from, size_t stop,
                        size_t threads)
{
    threads = std::max<size_t>(threads, 1);
    from_ = from;
    stop_ = stop;
    stretches_.resize(threads);
    std::vector<size_t> bounds(threads + 1);
    for (size_t t = 0; t <= threads; ++t)
        bounds[t] = from + (stop - from) * t / threads;
    run_parallel(threads, [&](size_t t) {
        // Filled through plain pointers into room made beforehand: every code is at
        // least one byte, so a stretch of n bytes has at most n codes.
        // The buffers only grow, so that they are not filled with zeros for every block.
        Stretch& s = stretches_[t];
        const size_t room = bounds[t + 1] - bounds[t];
        if (s.codes.size() < room) {
            s.codes.resize(room);
            s.starts.resize(room);
        }
        uint16_t* codes = s.codes.data();
        uint32_t* starts = s.starts.data();
        size_t n = 0;
        size_t at = bounds[t];
        while (at < bounds[t + 1]) {
            const Longest c = longest(table, bytes, size, at);
            codes[n] = c.code;
            starts[n] = static_cast<uint32_t>(at - from);
            ++n;
            at = c.end;
        }
        s.count = n;
        s.end = at;
    });

    codes_.clear();
    starts_.clear();
    end_ = from;
    for (size_t t = 0; t < threads; ++t) {
        const Stretch& s = stretches_[t];
        const auto starts_end = s.starts.begin() + static_cast<std::ptrdiff_t>(s.count);
        // Codes of the true parse, one by one, until one starts where a code of this
        // stretch starts, or the stretch is passed.
        auto at = s.starts.begin();
        while (end_ < bounds[t + 1]) {
            at = std::lower_bound(at, starts_end, static_cast<uint32_t>(end_ - from));
            if (at != starts_end && *at == end_ - from)
                break;
            const Longest c = longest(table, bytes, size, end_);
            codes_.push_back(c.code);
            starts_.push_back(static_cast<uint32_t>(end_ - from));
            end_ = c.end;
        }
        if (end_ >= bounds[t + 1])
            continue;
        codes_.insert(codes_.end(), s.codes.begin() + (at - s.starts.begin()),
                      s.codes.begin() + static_cast<std::ptrdiff_t>(s.count));
        starts_.insert(starts_.end(), at, starts_end);
        end_ = s.end;
    }
}

size_t FrozenParse::codes_between(size_t at, size_t end) const
{
    const auto first = std::lower_bound(starts_.begin(), starts_.end(), static_cast<uint32_t>(at - from_));
    const auto last = std::lower_bound(first, starts_.end(), static_cast<uint32_t>(end - from_));
    return static_cast<size_t>(last - first);
}

size_t FrozenParse::first_at(size_t at, size_t i) const
{
    if (at <= from_)
        return i;
    return static_cast<size_t>(
        std::lower_bound(starts_.begin() + static_cast<std::ptrdiff_t>(i), starts_.end(),
                         static_cast<uint32_t>(std::min<size_t>(at - from_, UINT32_MAX))) -
        starts_.begin());
}

} // namespace writer
