// Method 3: the run-length rule applied to the whole entry.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"

namespace decoders {

// The shared stage, fed from the window: the literals up to a marker go in one copy
// where no key applies, the rest byte by byte.
DecodeResult decode_packed()
{
    reset_run_length();
    for (;;) {
        if (!archive::keyed() && archive::window_left() != 0) {
            const uint16_t k = take_fitting(archive::window(), archive::window_left(), true);
            archive::take_window(k);
            if (k != 0)
                continue;
        }
        int b = archive::read_byte();
        if (b == archive::EndOfData)
            return DecodeResult::Done;
        if (expand_run(static_cast<uint8_t>(b)) != RunResult::Stored)
            return DecodeResult::WriteRefused;
    }
}

} // namespace decoders
