// One encoder per storage method. Each turns a file's bytes into the entry data that
// the stub's decoder for that method turns back into exactly those bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/lzw_widths.h"

namespace writer {

using Bytes = std::vector<uint8_t>;
// A file's bytes as the encoders read them, wherever they are held.
using ByteView = std::span<const uint8_t>;

// Methods 1 and 2: the data is the file.
Bytes encode_stored(ByteView data);

// The 0x90 run-length coding of method 3, also the first stage of methods 6 and 8.
Bytes encode_run_length(ByteView data);
// Method 3.
Bytes encode_packed(ByteView data);

// Method 4: Huffman coding over a run-length symbol stream of its own.
Bytes encode_squeezed(ByteView data);

// Methods 5 and 6: 12-bit LZW whose codes are the hash-chosen slots of the table.
struct CrunchedFixedSettings {
    bool run_length; // method 6 runs the run-length stage first
};
Bytes encode_crunched_fixed(ByteView data, CrunchedFixedSettings settings);

// Methods 8 and 9: LZW with growing code widths and a clear code, packed as Unix
// compress packs them. The same bytes for any number of threads.
struct LzwDynamicSettings {
    int max_width;     // 12 for method 8, 13 for method 9
    bool leading_byte; // method 8 starts its data with the maximum width
    bool run_length;   // method 8 runs the run-length stage first
    size_t threads = 0; // for a large stream; 0: as many as the machine has, up to 16
};
inline constexpr LzwDynamicSettings CrunchedDynamic{format::CrunchedDynamicWidth, true, true};
inline constexpr LzwDynamicSettings Squashed{format::SquashedWidth, false, false};
Bytes encode_lzw_dynamic(ByteView data, LzwDynamicSettings settings);

} // namespace writer
