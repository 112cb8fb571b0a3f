// The 0x90 run-length coding that methods 3, 6 and 8 share. A run repeats the literal
// byte written just before its marker; after a run or an escaped marker the decoder
// repeats 0 instead. So a run of any byte but 0 needs a fresh literal in front of it,
// while zeros can follow any run or escape, or begin the data, as runs alone.
#include "writer/encoders.h"

#include <algorithm>

#include "format/run_length.h"

namespace writer {

namespace {

using format::RunMarker;
// A count byte n stands for n - 1 further copies.
constexpr size_t MaxCopies = format::RunCountMax - 1;
// A run costs two bytes; shorter stretches are cheaper, or no dearer, as literals.
constexpr size_t MinRunCopies = 3;

} // namespace

Bytes encode_run_length(ByteView data)
{
    Bytes out;
    out.reserve(data.size() + data.size() / 8 + 16);
    uint8_t repeat = 0; // what the decoder would repeat for a run now
    for (size_t at = 0; at < data.size();) {
        const uint8_t c = data[at];
        size_t left = 1;
        while (at + left < data.size() && data[at + left] == c)
            ++left;
        at += left;
        if (c == RunMarker) {
            // An escaped marker leaves 0 to repeat, so 0x90 never runs.
            for (; left > 0; --left) {
                out.push_back(RunMarker);
                out.push_back(0x00);
            }
            repeat = 0;
            continue;
        }
        while (left > 0) {
            if (repeat == c && left >= MinRunCopies) {
                size_t copies = std::min(left, MaxCopies);
                out.push_back(RunMarker);
                out.push_back(static_cast<uint8_t>(copies + 1));
                left -= copies;
                repeat = 0;
            } else {
                out.push_back(c);
                --left;
                repeat = c;
            }
        }
    }
    return out;
}

Bytes encode_packed(ByteView data) { return encode_run_length(data); }

} // namespace writer
