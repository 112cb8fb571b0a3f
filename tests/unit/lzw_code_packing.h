// LZW codes packed by hand, as methods 5, 6, 8 and 9 store them, for the tests that
// feed the decoders streams no encoder makes.
#pragma once
#include <cstdint>
#include <vector>

#include "format/lzw_widths.h"
#include "support/test_support.h"

namespace lzw_code_packing {

using testing_support::Bytes;

constexpr int Clear = format::ClearCode;

// Packs codes the way the decoder reads them: least significant bit first, the width
// following the entries the codes make, and each group cut short (zero-filled) after
// a clear or a width change.
inline Bytes pack(const std::vector<int>& codes, int max_width)
{
    const uint8_t widest = static_cast<uint8_t>(max_width);
    const int table_size = static_cast<int>(format::table_size(widest));
    auto max_code_at = [widest](int w) { return static_cast<int>(format::max_code(static_cast<uint8_t>(w), widest)); };
    Bytes out;
    size_t group_start = 0; // bit where the current run of groups began
    size_t bit = 0;
    int width = format::FirstWidth, next = format::FirstFreeCode, max_code = max_code_at(width);
    bool have_first = false;
    auto new_group = [&] {
        size_t group_bits = 8 * static_cast<size_t>(width);
        size_t used = bit - group_start;
        bit = group_start + (used + group_bits - 1) / group_bits * group_bits;
        group_start = bit;
        out.resize(bit / 8, 0);
    };
    for (int code : codes) {
        for (int i = 0; i < width; ++i, ++bit) {
            if (bit / 8 >= out.size())
                out.push_back(0);
            if (code >> i & 1)
                out[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
        }
        if (code == Clear) {
            new_group();
            width = format::FirstWidth, next = format::ClearCode, max_code = max_code_at(width);
            continue;
        }
        if (!have_first) {
            have_first = true;
            continue;
        }
        if (next < table_size && ++next > max_code) {
            new_group();
            ++width;
            max_code = max_code_at(width);
        }
    }
    return out;
}

// Method 8's data: the leading byte (its widest code), then the codes.
inline Bytes method8(const Bytes& code_bytes)
{
    Bytes out = {0x0C};
    out.insert(out.end(), code_bytes.begin(), code_bytes.end());
    return out;
}

// Methods 5 and 6's 12-bit codes: two in three bytes, high bits first; a last odd code
// in two bytes.
inline Bytes pack_fixed(const std::vector<uint16_t>& codes)
{
    Bytes out;
    for (size_t i = 0; i < codes.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(codes[i] >> 4));
        uint8_t low = static_cast<uint8_t>((codes[i] & 0x0F) << 4);
        if (i + 1 == codes.size()) {
            out.push_back(low);
            break;
        }
        out.push_back(static_cast<uint8_t>(low | codes[i + 1] >> 8));
        out.push_back(static_cast<uint8_t>(codes[i + 1]));
    }
    return out;
}

} // namespace lzw_code_packing
