// Method 3: the run-length rule applied to the whole entry.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"
#include "run/run_context.h"

namespace decoders {

// The shared stage, fed from the window: the literals up to a marker go in one copy
// where no key applies, the rest byte by byte.
DecodeResult decode_packed()
{
    using archive::Stream;
    reset_run_length();
    for (;;) {
        if (Run.PasswordLength == 0 && Stream.WindowLeft > 0) {
            const uint16_t k = take_fitting(Stream.EntryWindow, static_cast<uint16_t>(Stream.WindowLeft), true);
            Stream.EntryWindow += k;
            Stream.WindowLeft = static_cast<int16_t>(Stream.WindowLeft - k);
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
