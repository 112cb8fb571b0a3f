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

#include "writer/lzw_dictionary.h"

namespace writer {

namespace {

constexpr uint16_t ClearCode = 256;
constexpr int StartWidth = 9;
constexpr int CodesPerGroup = 8;

// The decoder's NextCode, CodeWidth and MaxCode, moved as it moves them.
struct Mirror {
    uint32_t table_size;
    int max_width;
    uint32_t next_code = 257;
    int width = StartWidth;
    uint32_t max_code = (1u << StartWidth) - 1;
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
        max_code = width >= max_width ? table_size : (1u << width) - 1;
        return true;
    }
    void clear()
    {
        next_code = 256;
        width = StartWidth;
        max_code = (1u << StartWidth) - 1;
    }
};

// Codes into bytes, low bit first, through a 64-bit accumulator; the output grows in
// large steps, not per code.
class GroupPacker {
public:
    // expected: the output bytes to make room for at once.
    GroupPacker(Bytes& out, size_t expected) : out_(out), start_(out.size()), at_(start_)
    {
        out_.resize(at_ + expected + 64);
    }

    // The bytes of codes so far.
    size_t bytes_out() const { return at_ - start_ + (bits_ + 7) / 8; }

    void put(uint32_t code, int width)
    {
        if (closed_) {
            closed_ = false;
            while (in_group_ != 0)
                append(0, closed_width_);
        }
        append(code, width);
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
        for (; bits_ > 0; bits_ -= 8, acc_ >>= 8)
            out_[at_++] = static_cast<uint8_t>(acc_);
        bits_ = 0;
        out_.resize(at_);
    }

private:
    void append(uint32_t code, int width)
    {
        if (at_ + 8 > out_.size())
            out_.resize(out_.size() + out_.size() / 2 + 4096);
        acc_ |= uint64_t{code} << bits_;
        bits_ += width;
        if (bits_ >= 32) {
            uint8_t* p = out_.data() + at_;
            p[0] = static_cast<uint8_t>(acc_);
            p[1] = static_cast<uint8_t>(acc_ >> 8);
            p[2] = static_cast<uint8_t>(acc_ >> 16);
            p[3] = static_cast<uint8_t>(acc_ >> 24);
            at_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
        in_group_ = (in_group_ + 1) & (CodesPerGroup - 1);
    }

    Bytes& out_;
    size_t start_; // where the codes begin in out_
    size_t at_;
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
// A change of the ratio by this many percent calls for a trial; smaller ones are the
// noise of stationary data.
constexpr uint64_t TrialDrop = 10;

// Greedy LZW of one stream. While the table fills, strings are added under the codes
// the decoder will give them. Once it is full, every CheckGap input bytes the ratio of
// the last stretch is compared with the best stretch since the table filled and with
// the one before; when it has fallen well below the one or risen well above the other,
// a trial codes the next TrialBytes both ways, and the table is cleared only when a
// fresh one would code them in fewer bits. A stationary file thus keeps its full table
// for good, where clearing on every dip of the ratio would throw good strings away.
class Encoder {
public:
    Encoder(const Bytes& data, int max_width, Bytes& out)
        : bytes_(data.data()), size_(data.size()), max_width_(max_width), mirror_{1u << max_width, max_width},
          packer_(out, data.size() / 2)
    {
    }

    void run()
    {
        uint16_t w = bytes_[0];
        for (size_t i = 1; i < size_; ++i) {
            const uint8_t k = bytes_[i];
            const LzwDictionary::Found found = dictionary_.find(w, k);
            if (found.code != LzwDictionary::None) {
                w = found.code;
                continue;
            }
            put(w);
            if (!mirror_.full()) {
                // The decoder makes (w, k) when it reads the next code.
                dictionary_.add(found, w, k, static_cast<uint16_t>(mirror_.next_code));
            } else if (i >= checkpoint_ && time_to_clear(i)) {
                packer_.put(ClearCode, mirror_.width);
                packer_.close_group(mirror_.width);
                mirror_.clear();
                dictionary_.clear();
            }
            w = k;
        }
        put(w);
        packer_.finish();
    }

private:
    // Out of line, so that the match loop keeps its few values in registers.
    [[gnu::noinline]] void put(uint16_t code)
    {
        packer_.put(code, mirror_.width);
        if (mirror_.read_code())
            packer_.close_group(mirror_.width - 1);
    }

    // With the table full and the next code starting at `at`.
    [[gnu::noinline]] bool time_to_clear(size_t at)
    {
        checkpoint_ = at + CheckGap;
        const uint64_t out = packer_.bytes_out();
        const uint64_t stretch = ratio(at - last_in_, out - last_out_);
        const uint64_t previous = previous_;
        last_in_ = at;
        last_out_ = out;
        previous_ = stretch;
        best_ = std::max(best_, stretch);
        // A stretch well below the best one, or well above the one before: the data has
        // changed, and the strings in the table may no longer be the ones it needs.
        const bool fell = stretch * 100 < best_ * (100 - TrialDrop);
        const bool rose = previous != 0 && stretch * 100 > previous * (100 + TrialDrop);
        if (!fell && !rose)
            return false;
        const size_t end = std::min(size_, at + TrialBytes);
        if (fresh_bits(at, end) >= kept_bits(at, end)) {
            // Keeping has just been shown to pay up to `end`: from there, measure afresh.
            best_ = stretch;
            previous_ = 0;
            checkpoint_ = end;
            return false;
        }
        best_ = 0;
        previous_ = 0;
        return true;
    }

    // Input bytes per output byte, in 1/256ths.
    static uint64_t ratio(uint64_t in, uint64_t out) { return out == 0 ? UINT64_MAX : (in << 8) / out; }

    // Bits that [at, end) takes with the full table as it is.
    uint64_t kept_bits(size_t at, size_t end) const
    {
        uint64_t codes = 0;
        for (size_t i = at; i < end; ++codes) {
            uint16_t w = bytes_[i++];
            for (LzwDictionary::Found f; i < end && (f = dictionary_.find(w, bytes_[i])).code != LzwDictionary::None; ++i)
                w = f.code;
        }
        return codes * static_cast<uint64_t>(mirror_.width);
    }

    // Bits that [at, end) takes after a clear: the clear code and its padding, then the
    // codes of a table that starts again, with their widths and their padding.
    uint64_t fresh_bits(size_t at, size_t end)
    {
        trial_.clear();
        Mirror m{mirror_.table_size, max_width_};
        m.clear();
        m.first = false;
        uint64_t bits = static_cast<uint64_t>(mirror_.width) * CodesPerGroup / 2; // the clear, padded on average
        uint64_t codes = 0;
        for (size_t i = at; i < end;) {
            uint16_t w = bytes_[i++];
            LzwDictionary::Found f{};
            for (; i < end && (f = trial_.find(w, bytes_[i])).code != LzwDictionary::None; ++i)
                w = f.code;
            bits += static_cast<uint64_t>(m.width);
            ++codes;
            const int width = m.width;
            if (m.read_code()) {
                // The group is padded out at the old width.
                bits += (CodesPerGroup - codes % CodesPerGroup) % CodesPerGroup * static_cast<uint64_t>(width);
                codes = 0;
            }
            if (i < end && !m.full())
                trial_.add(f, w, bytes_[i], static_cast<uint16_t>(m.next_code));
        }
        return bits;
    }

    const uint8_t* bytes_;
    size_t size_;
    int max_width_;
    Mirror mirror_;
    GroupPacker packer_;
    LzwDictionary dictionary_;
    LzwDictionary trial_;         // the fresh table of a trial
    size_t checkpoint_ = 0;       // the input position of the next look at the ratio
    uint64_t last_in_ = 0;        // input and output at the last look
    uint64_t last_out_ = 0;
    uint64_t best_ = 0;           // the best ratio of a stretch since the table filled
    uint64_t previous_ = 0;       // the ratio of the last stretch, 0 when there is none
};

Bytes lzw_codes(const Bytes& data, int max_width, Bytes out)
{
    if (data.empty())
        return out;
    Encoder(data, max_width, out).run();
    return out;
}

} // namespace

Bytes encode_lzw_dynamic(const Bytes& data, LzwDynamicSettings settings)
{
    Bytes head;
    if (settings.leading_byte)
        head.push_back(static_cast<uint8_t>(settings.max_width));
    return lzw_codes(settings.run_length ? encode_run_length(data) : data, settings.max_width, std::move(head));
}

} // namespace writer
