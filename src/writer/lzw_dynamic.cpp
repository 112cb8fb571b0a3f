// Methods 8 and 9: LZW with 9-bit codes at first, one bit more each time the table
// passes a power of two, up to 12 (method 8) or 13 bits (method 9), and the clear code
// 256 when the table is full and the ratio starts to fall. Codes are packed as Unix
// compress packs them: least significant bit first, in groups of as many bytes as the
// width has bits; when the width grows, and after a clear, the decoder drops the rest
// of its group, so the group is padded out before the next code.
//
// The encoder follows the decoder's own bookkeeping (`Mirror`) rather than its own
// count of entries: an entry is made when the decoder reads a code, from every code but
// the very first, and the first code after a clear makes entry 256, which no code can
// name since 256 reads as clear. The encoder's dictionary takes each new string under
// the code the decoder will give it.
#include "writer/encoders.h"

#include <array>

#include "writer/lzw_dictionary.h"

namespace writer {

namespace {

constexpr uint16_t ClearCode = 256;
constexpr int StartWidth = 9;
// Once the table is full, the ratio is looked at every so many input bytes.
constexpr uint64_t CheckGap = 10000;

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

class GroupPacker {
public:
    explicit GroupPacker(Bytes& out) : out_(out) {}
    size_t bytes_out() const { return out_.size() + (bits_ + 7) / 8; }

    void put(uint16_t code, int width)
    {
        if (codes_ > 0 && (closed_ || width != width_))
            write_group(width_);
        closed_ = false;
        width_ = width;
        for (int i = 0; i < width; ++i, ++bits_)
            if (code >> i & 1)
                group_[bits_ / 8] |= static_cast<uint8_t>(1u << (bits_ % 8));
        if (++codes_ == 8)
            write_group(width);
    }
    // The decoder drops the rest of its group: the next code starts a new one.
    void close_group() { closed_ = true; }
    // The last group holds only the bytes its codes reach into.
    void finish()
    {
        if (codes_ > 0)
            write_group((bits_ + 7) / 8);
    }

private:
    void write_group(int bytes)
    {
        out_.insert(out_.end(), group_.begin(), group_.begin() + bytes);
        group_.fill(0);
        bits_ = 0;
        codes_ = 0;
    }
    Bytes& out_;
    std::array<uint8_t, 13> group_{};
    int bits_ = 0;
    int codes_ = 0;
    int width_ = StartWidth;
    bool closed_ = false;
};

// Clears when a stretch of input has compressed worse than the best ratio so far, as
// compress does.
class RatioWatch {
public:
    bool time_to_clear(uint64_t in, uint64_t out)
    {
        if (in < checkpoint_)
            return false;
        checkpoint_ = in + CheckGap;
        const uint64_t ratio = out == 0 ? UINT64_MAX : (in << 8) / out;
        if (ratio > best_) {
            best_ = ratio;
            return false;
        }
        best_ = 0;
        return true;
    }

private:
    uint64_t checkpoint_ = CheckGap;
    uint64_t best_ = 0;
};

Bytes lzw_codes(const Bytes& data, int max_width, Bytes out)
{
    if (data.empty())
        return out;
    Mirror mirror{1u << max_width, max_width};
    GroupPacker packer(out);
    LzwDictionary dictionary;
    RatioWatch watch;
    const size_t start = out.size();

    auto put = [&](uint16_t code) {
        packer.put(code, mirror.width);
        if (code == ClearCode) {
            mirror.clear();
            packer.close_group();
        } else if (mirror.read_code()) {
            packer.close_group();
        }
    };

    uint16_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        const uint8_t k = data[i];
        const uint16_t longer = dictionary.find(w, k);
        if (longer != LzwDictionary::None) {
            w = longer;
            continue;
        }
        put(w);
        if (!mirror.full()) {
            // The decoder makes (w, k) when it reads the next code.
            dictionary.add(w, k, static_cast<uint16_t>(mirror.next_code));
        } else if (watch.time_to_clear(i, packer.bytes_out() - start)) {
            put(ClearCode);
            dictionary.clear();
        }
        w = k;
    }
    put(w);
    packer.finish();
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
