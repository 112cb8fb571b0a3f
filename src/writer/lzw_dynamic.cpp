// Methods 8 and 9: LZW with 9-bit codes at first, one bit more each time the table
// passes a power of two, up to 12 (method 8) or 13 bits (method 9), and the clear code
// 256 when the full table has stopped paying. Codes are packed as Unix compress packs
// them: least significant bit first, in groups of as many bytes as the width has bits;
// when the width grows, and after a clear, the decoder drops the rest of its group, so
// the group is padded out before the next code.
//
// The encoder follows the decoder's own bookkeeping (`Mirror`) rather than its own
// count of entries: an entry is made when the decoder reads a code, from every code but
// the very first, and the first code after a clear makes entry 256, which no code can
// name since 256 reads as clear. The encoder's dictionary takes each new string under
// the code the decoder will give it.
#include "writer/encoders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "format/lzw_widths.h"
#include "writer/lzw_compact_table.h"
#include "writer/lzw_dictionary.h"
#include "writer/lzw_frozen_parse.h"
#include "writer/parallel.h"
#include "writer/read_ahead.h"

namespace writer {

namespace {

using format::ClearCode;
constexpr int StartWidth = format::FirstWidth;
constexpr int CodesPerGroup = 8;

// The decoder's NextCode, CodeWidth and MaxCode, moved as it moves them.
struct Mirror {
    uint32_t table_size;
    int max_width;
    uint32_t next_code = format::FirstFreeCode;
    int width = StartWidth;
    uint32_t max_code = format::max_code(format::FirstWidth, static_cast<uint8_t>(max_width));
    bool first = true;

    bool full() const { return next_code >= table_size; }
    // After the decoder has read a code other than clear; true when the width grew.
    bool read_code()
    {
        if (first) {
            first = false;
            return false;
        }
        if (full())
            return false;
        if (++next_code <= max_code)
            return false;
        ++width;
        max_code = format::max_code(static_cast<uint8_t>(width), static_cast<uint8_t>(max_width));
        return true;
    }
    void clear()
    {
        next_code = ClearCode; // the first code after a clear makes entry 256, never named
        width = StartWidth;
        max_code = format::max_code(format::FirstWidth, static_cast<uint8_t>(max_width));
    }
};

// Codes into bytes, low bit first, through a 64-bit accumulator, into a buffer that
// goes to the sink whenever it fills.
class GroupPacker {
public:
    explicit GroupPacker(ByteSink& sink) : sink_(sink), out_(SinkPiece) {}

    // The bytes of codes so far.
    uint64_t bytes_out() const { return flushed_ + at_ + (bits_ + 7) / 8; }
    // What bytes_out would be after `codes` more codes of `width` bits, none closing a group.
    uint64_t bytes_after(size_t codes, int width) const
    {
        if (codes == 0)
            return bytes_out();
        const uint64_t padding =
            closed_ ? static_cast<uint64_t>((CodesPerGroup - in_group_) % CodesPerGroup) * closed_width_ : 0;
        return (8 * (flushed_ + at_) + bits_ + padding + codes * width + 7) / 8;
    }

    // Inline, since it is the work of every code while the table fills.
    [[gnu::always_inline]] void put(uint32_t code, int width)
    {
        if (closed_) [[unlikely]]
            pad();
        append(code, width);
    }
    // n codes of one width, none of which closes a group: a full table's codes, packed
    // in one loop whose state stays in registers.
    void put_run(const uint16_t* codes, size_t n, int width)
    {
        if (n != 0 && closed_) {
            put(*codes++, width);
            --n;
        }
        if (n == 0)
            return;
        // No code takes more than two bytes.
        room(2 * n + 8);
        uint8_t* p = out_.data() + at_;
        uint64_t acc = acc_;
        int bits = bits_;
        for (size_t i = 0; i < n; ++i)
            add(p, acc, bits, codes[i], width);
        at_ = static_cast<size_t>(p - out_.data());
        acc_ = acc;
        bits_ = bits;
        in_group_ = static_cast<int>((static_cast<size_t>(in_group_) + n) & (CodesPerGroup - 1));
    }
    // The decoder drops the rest of its group: zero codes fill it before the next code,
    // which then starts a new group. After the last code nothing is filled.
    void close_group(int width)
    {
        closed_ = true;
        closed_width_ = width;
    }
    // The last group holds only the bytes its codes reach into.
    void finish()
    {
        room(8);
        for (; bits_ > 0; bits_ -= 8, acc_ >>= 8)
            out_[at_++] = static_cast<uint8_t>(acc_);
        bits_ = 0;
        flush();
    }

private:
    static constexpr size_t SinkPiece = 1 << 20;

    // One code into the accumulator; four whole bytes of it out to p when it holds them.
    static void add(uint8_t*& p, uint64_t& acc, int& bits, uint32_t code, int width)
    {
        acc |= uint64_t{code} << bits;
        bits += width;
        if (bits >= 32) {
            p[0] = static_cast<uint8_t>(acc);
            p[1] = static_cast<uint8_t>(acc >> 8);
            p[2] = static_cast<uint8_t>(acc >> 16);
            p[3] = static_cast<uint8_t>(acc >> 24);
            p += 4;
            acc >>= 32;
            bits -= 32;
        }
    }

    // The zero codes that fill the closed group.
    [[gnu::noinline]] void pad()
    {
        closed_ = false;
        while (in_group_ != 0)
            append(0, closed_width_);
    }
    [[gnu::always_inline]] void append(uint32_t code, int width)
    {
        room(8);
        uint8_t* p = out_.data() + at_;
        add(p, acc_, bits_, code, width);
        at_ = static_cast<size_t>(p - out_.data());
        in_group_ = (in_group_ + 1) & (CodesPerGroup - 1);
    }
    // Room for `bytes` more in the buffer.
    [[gnu::always_inline]] void room(size_t bytes)
    {
        if (at_ + bytes > out_.size()) [[unlikely]]
            make_room(bytes);
    }
    [[gnu::noinline]] void make_room(size_t bytes)
    {
        flush();
        if (bytes > out_.size())
            out_.resize(bytes);
    }
    void flush()
    {
        sink_.write(out_.data(), at_);
        flushed_ += at_;
        at_ = 0;
    }

    ByteSink& sink_;
    ReusedBytes out_;      // one the thread had: 1 MB of zeros for every file cost more than a small file's coding
    size_t at_ = 0;        // the bytes of out_ not yet given to the sink
    uint64_t flushed_ = 0; // the bytes given to it
    uint64_t acc_ = 0;
    int bits_ = 0;
    int in_group_ = 0;   // codes in the current group
    bool closed_ = false; // the current group ends before the next code
    int closed_width_ = StartWidth;
};

// Once the table is full, the ratio is looked at every so many input bytes.
constexpr uint64_t CheckGap = 10000;
// How far a trial codes ahead, both with the full table and from a fresh one.
constexpr size_t TrialBytes = 30000;
// Between looks, a glance every so many input bytes catches a table that has started to
// make the output larger than the input, as a run of a byte it holds no strings of
// does; waiting for the next look would code up to CheckGap bytes of it at full width.
constexpr uint64_t GlanceGap = 1000;
// A change of the ratio by this many percent calls for a trial; smaller ones are the
// noise of stationary data.
constexpr uint64_t TrialDrop = 10;

// Bits that [at, end) takes with the full table as it is.
uint64_t kept_bits(const LzwDictionary& table, HeldBytes bytes, size_t at, size_t end, int width)
{
    uint64_t codes = 0;
    for (size_t i = at; i < end; ++codes)
        i = table.longest(bytes, i, end).end;
    return codes * static_cast<uint64_t>(width);
}

// Bits that [at, end) takes after a clear: the clear code and its padding, then the
// codes of a table that starts again, with their widths and their padding. The count
// stops once it reaches `enough`, which it then gives: past it the answer is known.
uint64_t fresh_bits(LzwCompactTable& trial, HeldBytes bytes, size_t at, size_t end, int width, int max_width,
                    uint64_t enough)
{
    trial.clear();
    Mirror m{format::table_size(static_cast<uint8_t>(max_width)), max_width};
    m.clear();
    m.first = false;
    uint64_t bits = static_cast<uint64_t>(width) * CodesPerGroup / 2; // the clear, padded on average
    uint64_t codes = 0;
    for (size_t i = at; i < end;) {
        // Only how many codes the strings take counts, not which: the compact table's
        // strings, named by place, do.
        uint32_t w = LzwCompactTable::of_byte(bytes[i++]);
        LzwCompactTable::Found f{};
        for (; i < end && (f = trial.find(w, bytes[i])).string != LzwCompactTable::None; ++i)
            w = f.string;
        bits += static_cast<uint64_t>(m.width);
        ++codes;
        const int before = m.width;
        if (m.read_code()) {
            // The group is padded out at the old width.
            bits += (CodesPerGroup - codes % CodesPerGroup) % CodesPerGroup * static_cast<uint64_t>(before);
            codes = 0;
        }
        if (bits >= enough)
            return bits;
        if (i < end && !m.full())
            trial.add(f, w, bytes[i]);
    }
    return bits;
}

// When a full table is cleared. Every CheckGap input bytes the ratio of the last
// stretch is compared with the best stretch since the table filled and with the one
// before; when it has fallen well below the one or risen well above the other, a trial
// codes the next TrialBytes both ways, and the table is cleared only when a fresh one
// would code them in fewer bits. A stationary file thus keeps its full table for good,
// where clearing on every dip of the ratio would throw good strings away. A stretch
// that came out larger than it went in clears at once; a glance that did calls for a
// trial, since a short burst of noise in good data must not cost the table.
struct ClearPolicy {
    size_t checkpoint = 0; // the input position of the next look at the ratio
    uint64_t last_in = 0;  // input and output at the last look
    uint64_t last_out = 0;
    uint64_t best = 0;     // the best ratio of a stretch since the table filled
    uint64_t previous = 0; // the ratio of the last stretch, 0 when there is none
    size_t next_look = 0;  // before it, only glances
    bool glanced = false;  // glance_in and glance_out hold the last glance or look
    uint64_t glance_in = 0;
    uint64_t glance_out = 0;

    // Input bytes per output byte, in 1/256ths.
    static uint64_t ratio(uint64_t in, uint64_t out) { return out == 0 ? UINT64_MAX : (in << 8) / out; }

    // With the table full, a code starting at `at` and `out` bytes coded before it.
    // fresh_wins(at, end) runs the trial: whether a fresh table codes [at, end) in
    // fewer bits than the full one.
    template <typename Trial>
    bool time_to_clear(size_t at, uint64_t out, size_t size, const Trial& fresh_wins)
    {
        checkpoint = at + GlanceGap;
        const bool swelled = glanced && out - glance_out > at - glance_in;
        glanced = true;
        glance_in = at;
        glance_out = out;
        if (at < next_look) {
            if (!swelled)
                return false;
            const size_t end = std::min(size, at + TrialBytes);
            if (!fresh_wins(at, end)) {
                checkpoint = end;
                next_look = std::max(next_look, end);
                glanced = false;
                return false;
            }
            return restart();
        }
        next_look = at + CheckGap;
        const uint64_t stretch = ratio(at - last_in, out - last_out);
        const uint64_t before = previous;
        last_in = at;
        last_out = out;
        previous = stretch;
        best = std::max(best, stretch);
        // A stretch well below the best one, or well above the one before: the data has
        // changed, and the strings in the table may no longer be the ones it needs.
        const bool fell = stretch * 100 < best * (100 - TrialDrop);
        const bool rose = before != 0 && stretch * 100 > before * (100 + TrialDrop);
        // A stretch that came out larger than it went in: the table holds nothing of
        // use, perhaps for data that changed without the ratio moving, as from random
        // bytes to others. A fresh table costs nothing there, so no trial is needed.
        if (stretch < 256)
            return restart();
        if (!fell && !rose)
            return false;
        const size_t end = std::min(size, at + TrialBytes);
        if (!fresh_wins(at, end)) {
            // Keeping has just been shown to pay up to `end`: from there, measure afresh.
            best = stretch;
            previous = 0;
            checkpoint = end;
            next_look = end;
            glanced = false;
            return false;
        }
        return restart();
    }

    // The table is cleared: the next look, once it is full again, starts the measures over.
    bool restart()
    {
        best = 0;
        previous = 0;
        next_look = 0;
        glanced = false;
        return true;
    }
};

// The codes of a full table are parsed a block at a time, on threads. A clear wastes
// the rest of its block, so the first block after the table fills is small and each
// one after it twice as large, up to the largest. Data that clears often (programs)
// clears mostly within a few looks of the table filling, so the first block is about
// as long as a glance reaches.
constexpr size_t FirstFrozenBlock = 1024;
constexpr size_t LargestFrozenBlock = 1 << 20;
// The least block whose next is parsed ahead while it is coded.
constexpr size_t AheadBlock = 64 * 1024;
// Below this much input, threads cost more than they save. A large file's blocks are
// all parsed on threads, since the pool's threads are started only once.
constexpr size_t ParallelBytes = 128 * 1024;
// No string in the table is longer than the table has entries.
constexpr size_t LongestString = 8192;
// The stream is held from the code being coded on, as far ahead as the next block's
// parse, its trials and its last string reach.
constexpr size_t WindowBytes = 4 << 20;
static_assert(2 * (LargestFrozenBlock + LongestString) + TrialBytes <= WindowBytes);
// While the table fills, the window is topped up this much at a time.
constexpr size_t FillAhead = 256 * 1024;

// Greedy LZW of one stream. While the table fills, strings are added under the codes
// the decoder will give them, byte by byte. Once it is full nothing changes until a
// clear, so the parse is made a block at a time on threads (lzw_frozen_parse.h), and
// the trials that block's looks at the ratio call for run on threads too: first the
// looks are made as if every trial kept the table, then the trials run, then the block
// is coded with their answers, up to the first trial that clears. The result is the
// same bytes for any number of threads.
class Encoder {
public:
    Encoder(ByteSource& data, int max_width, ByteSink& out, size_t threads)
        : window_(data, WindowBytes), max_width_(max_width),
          mirror_{format::table_size(static_cast<uint8_t>(max_width)), max_width}, packer_(out)
    {
        window_.reach(0, ParallelBytes);
        const bool small = window_.ended() && window_.end() < ParallelBytes;
        threads_ = small ? 1 : threads;
        // A small file's table stays small: it is made and filled for every file.
        const uint32_t slot_bits = small ? LzwDictionary::FewestSlotBits : LzwDictionary::MostSlotBits;
        if (!small)
            dictionary_ = LzwDictionary(slot_bits);
        // On threads, one more for the coding thread's own trials.
        for (size_t t = 0; t < (threads_ > 1 ? threads_ + 1 : 1); ++t)
            fresh_.emplace_back();
        // One thread parses each block after the last is coded, into one buffer.
        for (size_t i = 0; i < (threads_ > 1 ? 2 : 1); ++i)
            parses_[i].make_room(small ? window_.end() : LargestFrozenBlock, threads_);
    }

    void run()
    {
        for (size_t at = 0; !(window_.ended() && at >= window_.end());)
            at = code_full(fill(at));
        packer_.finish();
    }

private:
    // Codes from the code start `from` while the table fills; gives the start of the
    // first code once it is full, or the end of the data.
    size_t fill(size_t from)
    {
        window_.reach(from, from + FillAhead);
        if (from >= window_.end())
            return from;
        HeldBytes bytes = window_.bytes();
        size_t end = window_.end();
        uint16_t w = bytes[from];
        uint32_t hash = LzwDictionary::hash_of_code(w);
        // Codes of one width that neither widen the codes nor fill the table wait in
        // waiting_ and go to the packer together; the others go one by one.
        uint32_t next = mirror_.next_code;
        size_t quota = same_width_codes(), waiting = 0;
        for (size_t i = from + 1;; ++i) {
            if (i == end) {
                window_.reach(i, i + FillAhead);
                if (i == window_.end())
                    break;
                bytes = window_.bytes();
                end = window_.end();
            }
            const uint8_t k = bytes[i];
            const LzwDictionary::Found found = dictionary_.find(w, hash, k);
            if (found.code != LzwDictionary::None) {
                w = found.code;
                hash = found.hash;
                continue;
            }
            if (quota != 0) {
                waiting_[waiting++] = w;
                --quota;
                ++next;
            } else {
                put_waiting(waiting, next);
                put(w);
                if (mirror_.full())
                    return i;
                next = mirror_.next_code;
                quota = same_width_codes();
            }
            // The decoder makes (w, k) when it reads the next code.
            dictionary_.add(found, w, k, static_cast<uint16_t>(next));
            w = k;
            hash = LzwDictionary::hash_of_code(w);
        }
        put_waiting(waiting, next);
        put(w);
        return end;
    }

    // How many codes from here on the decoder reads at the width it has, each making
    // an entry, before one widens the codes or fills the table.
    size_t same_width_codes() const
    {
        if (mirror_.first)
            return 0;
        const uint32_t last = std::min(mirror_.max_code, mirror_.table_size - 1);
        return last > mirror_.next_code ? last - mirror_.next_code : 0;
    }
    // The codes waiting, and the decoder's count moved on to `next` past them.
    void put_waiting(size_t& waiting, uint32_t next)
    {
        packer_.put_run(waiting_.data(), waiting, mirror_.width);
        mirror_.next_code = next;
        waiting = 0;
    }

    // Codes from the code start `from` with the table full; gives where a clear
    // starts the table again, or the end of the data.
    size_t code_full(size_t from)
    {
        // Where the ratio is looked at on the very first code, as on data that does not
        // compress, where the look clears at once, that code is parsed alone: a whole
        // block parsed for it would be thrown away.
        size_t block = policy_.checkpoint <= from ? 1 : FirstFrozenBlock;
        // What a block reads lies before size_, as it would in the whole stream.
        hold(from, from + block);
        if (from >= size_)
            return from;
        parse_->parse(dictionary_, bytes_, size_, from, std::min(size_, from + block), threads_);
        for (size_t coming = FirstFrozenBlock;; block = coming, coming = std::min(2 * coming, LargestFrozenBlock)) {
            // The next block is parsed on the pool's threads while this one is coded, as
            // if this one kept the table; a clear throws it away. Not after the first
            // short blocks, where data that changes often clears, and the pool is
            // better kept for the trials.
            const size_t after = parse_->end();
            hold(from, after + coming);
            const bool ahead = threads_ > 1 && block >= AheadBlock && after < size_;
            // The trials first: the block waits for their answers. Unless the next block
            // is parsed ahead, the full table's codes the trials count past this block
            // are parsed as the next block's start.
            Trials trials(*this, ahead ? nullptr : next_);
            if (ahead)
                next_->start(dictionary_, bytes_, size_, after, std::min(size_, after + coming), threads_);
            if (const std::optional<size_t> clear = code_block(trials)) {
                if (ahead)
                    next_->abandon(); // it reads the table about to be cleared
                packer_.put(ClearCode, mirror_.width);
                packer_.close_group(mirror_.width);
                mirror_.clear();
                dictionary_.clear();
                return *clear;
            }
            trials.finish(); // they read this block's parse, about to give way to the next
            if (after >= size_)
                return after;
            if (ahead) {
                next_->finish();
                std::swap(parse_, next_);
            } else if (trials.parsed_beyond()) {
                std::swap(parse_, next_);
            } else {
                parse_->parse(dictionary_, bytes_, size_, after, std::min(size_, after + coming), threads_);
            }
            from = after;
        }
    }

    // The window holds [keep, want) and the longest string and trial from there.
    void hold(size_t keep, size_t want)
    {
        window_.reach(keep, want + LongestString + TrialBytes);
        bytes_ = window_.bytes();
        size_ = window_.end();
    }

    // The codes of the block parsed, with the looks at the ratio among them; gives
    // where a look calls for a clear, with the trials then ended.
    class Trials;
    std::optional<size_t> code_block(Trials& trials)
    {
        const FrozenParse& parse = *parse_;
        size_t next = 0;
        auto answer = [&](size_t at, size_t end) {
            if (next < trials.count() && trials.at(next) == at)
                return trials.answer(next++);
            // Not foreseen: cannot happen, but costs nothing to get right. The trials
            // stop, and no later look waits for one of them.
            trials.finish();
            next = trials.count();
            return fresh_wins(fresh_[0], at, end);
        };
        // A full table: the width stays, and the mirror has nothing to count. The codes
        // up to the next look go out in one run.
        for (size_t j = 0; j < parse.count();) {
            const size_t look = parse.first_at(policy_.checkpoint, j);
            packer_.put_run(parse.codes() + j, look - j, mirror_.width);
            if (look == parse.count())
                break;
            const size_t at = parse.start(look);
            if (policy_.time_to_clear(at, packer_.bytes_out(), size_, answer)) {
                trials.finish(); // they read the table about to be cleared
                return at;
            }
            packer_.put(parse.code(look), mirror_.width);
            j = look + 1;
        }
        return std::nullopt;
    }

    // The trials the looks at the ratio in this block call for if every one keeps the
    // table: the looks are made ahead on a copy of the policy, and the trials run on
    // the pool's threads while the block is coded, which waits for each answer.
    class Trials {
    public:
        // beyond: where the codes past the block go, when they are kept for the next
        // block; nullptr when the next block is parsed ahead.
        Trials(Encoder& e, FrozenParse* beyond) : e_(e)
        {
            ClearPolicy look = e.policy_;
            auto keep = [&](size_t at, size_t end) {
                at_.push_back(at);
                end_.push_back(end);
                return false;
            };
            const FrozenParse& block = *e.parse_;
            for (size_t j = block.first_at(look.checkpoint, 0); j < block.count();
                 j = block.first_at(look.checkpoint, j + 1))
                look.time_to_clear(block.start(j), e.packer_.bytes_after(j, e.mirror_.width), e.size_, keep);
            // The trials that reach past the block count the full table's codes there
            // from one parse on from the block's end, made once for all of them.
            const size_t reach = at_.empty() ? 0 : *std::max_element(end_.begin(), end_.end());
            if (reach > block.end()) {
                if (beyond) {
                    beyond->parse(e.dictionary_, e.bytes_, e.size_, block.end(), reach, e.threads_);
                    beyond_parse_ = beyond;
                } else {
                    for (size_t i = block.end(); i < reach; i = e.dictionary_.longest(e.bytes_, i, e.size_).end)
                        beyond_.push_back(i);
                }
            }
            answers_ = std::make_unique<std::atomic<int8_t>[]>(at_.size());
            for (size_t i = 0; i < at_.size(); ++i)
                answers_[i].store(Pending, std::memory_order_relaxed);
            // On one thread, or for one trial, each trial runs when its answer is asked
            // for, and none after a clear; a batch would only hand it to another thread.
            if (e.threads_ <= 1 || at_.size() < 2)
                return;
            // The pool's threads take the trials in turn; the coding thread, the last
            // table its own, takes the one it waits for if none has begun it.
            const size_t workers = std::min(e.fresh_.size() - 1, at_.size());
            batch_.emplace(workers, [this, workers](size_t t) {
                for (size_t i = t; i < at_.size() && !stop_.load(std::memory_order_relaxed); i += workers)
                    take(e_.fresh_[t], i);
            });
        }
        ~Trials() { finish(); }

        // Whether the codes from the block's end on were parsed into the FrozenParse given.
        bool parsed_beyond() const { return beyond_parse_ != nullptr; }
        size_t count() const { return at_.size(); }
        size_t at(size_t i) const { return at_[i]; }
        bool answer(size_t i)
        {
            if (!batch_)
                return run(e_.fresh_[0], i);
            take(e_.fresh_.back(), i);
            int8_t a;
            while ((a = answers_[i].load(std::memory_order_acquire)) == Running) {
                if (batch_->failed())
                    batch_->wait(); // throws what kept the answer from coming
                std::this_thread::yield();
            }
            return a == 1;
        }
        // The trials still to come are of no use: a clear is on its way.
        void finish()
        {
            stop_.store(true, std::memory_order_relaxed);
            batch_.reset(); // waits for the trials under way; what one threw is of no use now
        }

    private:
        static constexpr int8_t Pending = -1, Running = -2;

        // Runs the i-th trial unless another thread has begun it.
        void take(LzwCompactTable& fresh, size_t i)
        {
            int8_t pending = Pending;
            if (answers_[i].compare_exchange_strong(pending, Running, std::memory_order_relaxed))
                answers_[i].store(run(fresh, i) ? 1 : 0, std::memory_order_release);
        }

        // Whether a fresh table codes the i-th trial's bytes in fewer bits than the full one.
        bool run(LzwCompactTable& fresh, size_t i) const
        {
            const FrozenParse& block = *e_.parse_;
            const size_t at = at_[i], end = end_[i];
            const auto beyond = [&] {
                if (beyond_parse_)
                    return beyond_parse_->codes_between(block.end(), end);
                return static_cast<size_t>(std::lower_bound(beyond_.begin(), beyond_.end(), end) - beyond_.begin());
            };
            const uint64_t codes = end <= block.stop() ? block.codes_between(at, end)
                                                       : block.codes_between(at, block.stop()) +
                                                             static_cast<uint64_t>(beyond());
            return e_.fresh_wins(fresh, at, end, codes * static_cast<uint64_t>(e_.mirror_.width));
        }

        Encoder& e_;
        std::vector<size_t> at_, end_;
        std::vector<size_t> beyond_; // the code starts from the block's end on, as far as trials reach
        const FrozenParse* beyond_parse_ = nullptr; // or their parse, kept for the next block
        std::unique_ptr<std::atomic<int8_t>[]> answers_;
        std::atomic<bool> stop_{false};
        std::optional<Batch> batch_;
    };

    // Whether a fresh table codes [at, end) in fewer bits than the full one.
    bool fresh_wins(LzwCompactTable& fresh, size_t at, size_t end) const
    {
        const uint64_t kept = end <= parse_->stop()
                                  ? parse_->codes_between(at, end) * static_cast<uint64_t>(mirror_.width)
                                  : kept_bits(dictionary_, bytes_, at, end, mirror_.width);
        return fresh_wins(fresh, at, end, kept);
    }
    // The same, given the bits the full table takes.
    bool fresh_wins(LzwCompactTable& fresh, size_t at, size_t end, uint64_t kept) const
    {
        return fresh_bits(fresh, bytes_, at, end, mirror_.width, max_width_, kept) < kept;
    }

    // Out of line, so that the match loop keeps its few values in registers.
    [[gnu::noinline]] void put(uint16_t code)
    {
        packer_.put(code, mirror_.width);
        if (mirror_.read_code())
            packer_.close_group(mirror_.width - 1);
    }

    Window window_;
    HeldBytes bytes_; // the window's, and its end, for the block being coded
    size_t size_ = 0;
    int max_width_;
    Mirror mirror_;
    GroupPacker packer_;
    // The codes of one width the table fills with, not yet packed: at most the codes
    // of the widest width, fewer than the largest table has entries.
    std::array<uint16_t, 8192> waiting_;
    size_t threads_ = 1;
    LzwDictionary dictionary_;
    std::vector<LzwCompactTable> fresh_; // the fresh tables of trials: one for each thread, and the coding one
    FrozenParse parses_[2];
    FrozenParse* parse_ = &parses_[0]; // the block being coded with a full table
    FrozenParse* next_ = &parses_[1];  // the one after it
    ClearPolicy policy_;
};

} // namespace

void encode_lzw_dynamic(ByteSource& data, LzwDynamicSettings settings, ByteSink& out)
{
    if (settings.leading_byte) {
        const uint8_t width = static_cast<uint8_t>(settings.max_width);
        out.write(&width, 1);
    }
    std::optional<RunLengthSource> runs;
    if (settings.run_length)
        runs.emplace(data);
    ByteSource& codes_of = runs ? static_cast<ByteSource&>(*runs) : data;
    const size_t threads = settings.threads != 0 ? settings.threads : worker_count();
    // With threads to spare, the reading and the run-length stage go on beside the coding.
    std::optional<ReadAhead> ahead;
    if (threads > 1)
        ahead.emplace(codes_of);
    Encoder(ahead ? static_cast<ByteSource&>(*ahead) : codes_of, settings.max_width, out, threads).run();
}

Bytes encode_lzw_dynamic(ByteView data, LzwDynamicSettings settings)
{
    Bytes out;
    // Room for the worst case, a code of the widest for every byte and some padding, so
    // that data that does not compress is not copied as the output grows; the pages
    // not written cost nothing.
    out.reserve(data.size() + data.size() * 5 / 8 + 1024);
    MemorySource source(data);
    MemorySink sink(out);
    encode_lzw_dynamic(source, settings, sink);
    return out;
}

} // namespace writer
