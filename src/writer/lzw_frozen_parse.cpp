#include "writer/lzw_frozen_parse.h"

#include <algorithm>

#include "writer/parallel.h"

namespace writer {

namespace {

// The least a thread parses: fewer bytes cost more to hand over than to parse.
constexpr size_t StretchBytes = 32 * 1024;
constexpr size_t StretchesPerThread = 4;

// Several stretches for each thread, taken as threads come free, so that none waits long
// for the last one; none too short to be worth handing over. One alone on one thread.
size_t stretches_for(size_t bytes, size_t threads)
{
    return threads <= 1 ? 1 : std::clamp<size_t>(bytes / StretchBytes, 1, StretchesPerThread * threads);
}

// A block this long is parsed from the table's compact copy, which takes about as long
// to make as a few thousand bytes take to parse.
constexpr size_t FrozenCopyBytes = 32 * 1024;

using Longest = LzwDictionary::Longest;

inline Longest longest(const LzwDictionary& table, const HeldBytes& bytes, size_t size, size_t at)
{
    return table.frozen() ? table.longest_frozen(bytes, at, size) : table.longest(bytes, at, size);
}

} // namespace

void FrozenParse::make_room(size_t bytes, size_t threads)
{
    const size_t stretches = stretches_for(bytes, threads);
    stretches_.resize(std::max(stretches_.size(), stretches));
    for (size_t t = 0; stretches > 1 && t < stretches; ++t) {
        // The widest of the stretches parse() cuts a block of `bytes` into.
        const size_t widest = bytes / stretches + 1;
        stretches_[t].codes.make_room(widest);
        stretches_[t].starts.make_room(widest);
    }
    codes_.make_room(bytes);
    starts_.make_room(bytes);
}

void FrozenParse::parse(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop,
                        size_t threads)
{
    begin(table, bytes, size, from, stop, threads, false);
    finish();
}

void FrozenParse::start(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop,
                        size_t threads)
{
    // Even one stretch goes to the pool, so that it is parsed while the caller codes.
    begin(table, bytes, size, from, stop, threads, threads > 1);
}

void FrozenParse::begin(const LzwDictionary& table, HeldBytes bytes, size_t size, size_t from, size_t stop,
                        size_t threads, bool aside)
{
    const size_t stretches = stretches_for(stop - from, threads);
    if (stop - from >= FrozenCopyBytes)
        table.freeze();
    table_ = &table;
    bytes_ = bytes;
    size_ = size;
    from_ = from;
    stop_ = stop;
    abandoned_.store(false, std::memory_order_relaxed);
    stretches_.resize(std::max(stretches_.size(), stretches));
    bounds_.resize(stretches + 1);
    for (size_t t = 0; t <= stretches; ++t)
        bounds_[t] = from + (stop - from) * t / stretches;
    if (stretches > 1 || aside) {
        running_.emplace(stretches, [this](size_t t) { parse_stretch(t); });
        return;
    }
    // One stretch is the parse itself.
    codes_.make_room(stop - from);
    starts_.make_room(stop - from);
    const Parsed p = parse_into(codes_.data(), starts_.data(), from, stop);
    count_ = p.count;
    end_ = p.end;
}

void FrozenParse::abandon()
{
    abandoned_.store(true, std::memory_order_relaxed);
    running_.reset(); // waits for the stretches under way; what one threw is of no use now
}

void FrozenParse::parse_stretch(size_t t)
{
    Stretch& s = stretches_[t];
    s.codes.make_room(bounds_[t + 1] - bounds_[t]);
    s.starts.make_room(bounds_[t + 1] - bounds_[t]);
    const Parsed p = parse_into(s.codes.data(), s.starts.data(), bounds_[t], bounds_[t + 1]);
    s.count = p.count;
    s.end = p.end;
}

// Filled through plain pointers into room made beforehand, which is kept from one block
// to the next.
FrozenParse::Parsed FrozenParse::parse_into(uint16_t* codes, uint32_t* starts, size_t from, size_t stop) const
{
    const auto parse = [&](const auto& longest) {
        size_t n = 0;
        size_t at = from;
        // A parse abandoned stops within a few hundred codes.
        while (at < stop && !(n % 256 == 0 && abandoned_.load(std::memory_order_relaxed))) {
            const Longest c = longest(at);
            codes[n] = c.code;
            starts[n] = static_cast<uint32_t>(at - from_);
            ++n;
            at = c.end;
        }
        return Parsed{n, at};
    };
    const LzwDictionary& table = *table_;
    const HeldBytes bytes = bytes_;
    const size_t size = size_;
    if (table.frozen())
        return parse([&](size_t at) { return table.longest_frozen(bytes, at, size); });
    return parse([&](size_t at) { return table.longest(bytes, at, size); });
}

void FrozenParse::finish()
{
    if (!running_)
        return; // parsed whole by start()
    running_->wait();
    running_.reset();
    const size_t stretches = bounds_.size() - 1;
    const size_t from = from_, stop = stop_;
    // The codes that start in [from, stop) are at most as many as its bytes.
    codes_.make_room(stop - from);
    starts_.make_room(stop - from);
    uint16_t* codes = codes_.data();
    uint32_t* starts = starts_.data();
    count_ = 0;
    end_ = from;
    for (size_t t = 0; t < stretches; ++t) {
        const Stretch& s = stretches_[t];
        const uint32_t* own = s.starts.data();
        const uint32_t* own_end = own + s.count;
        // Codes of the true parse, one by one, until one starts where a code of this
        // stretch starts, or the stretch is passed.
        const uint32_t* at = own;
        while (end_ < bounds_[t + 1]) {
            at = std::lower_bound(at, own_end, static_cast<uint32_t>(end_ - from));
            if (at != own_end && *at == end_ - from)
                break;
            const Longest c = longest(*table_, bytes_, size_, end_);
            codes[count_] = c.code;
            starts[count_] = static_cast<uint32_t>(end_ - from);
            ++count_;
            end_ = c.end;
        }
        if (end_ >= bounds_[t + 1])
            continue;
        const size_t first = static_cast<size_t>(at - own);
        std::copy(s.codes.data() + first, s.codes.data() + s.count, codes + count_);
        std::copy(at, own_end, starts + count_);
        count_ += s.count - first;
        end_ = s.end;
    }
}

size_t FrozenParse::codes_between(size_t at, size_t end) const
{
    const uint32_t* begin = starts_.data();
    const uint32_t* first = std::lower_bound(begin, begin + count_, static_cast<uint32_t>(at - from_));
    const uint32_t* last = std::lower_bound(first, begin + count_, static_cast<uint32_t>(end - from_));
    return static_cast<size_t>(last - first);
}

size_t FrozenParse::first_at(size_t at, size_t i) const
{
    if (at <= from_)
        return i;
    const uint32_t* begin = starts_.data();
    return static_cast<size_t>(
        std::lower_bound(begin + i, begin + count_, static_cast<uint32_t>(std::min<size_t>(at - from_, UINT32_MAX))) -
        begin);
}

} // namespace writer
