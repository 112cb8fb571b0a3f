// Method 3: the run-length rule applied to the whole entry.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"

namespace decoders {

DecodeResult decode_packed()
{
    uint8_t repeat_byte = 0;
    for (;;) {
        int b = archive::read_byte();
        if (b == archive::EndOfData)
            return DecodeResult::Done;
        if (b != RunMarker) {
            if (!output::put_byte(static_cast<uint8_t>(b)))
                return DecodeResult::WriteRefused;
            repeat_byte = static_cast<uint8_t>(b);
            continue;
        }
        int n = archive::read_byte();
        if (n == archive::EndOfData)
            return DecodeResult::Done; // a marker at the very end yields nothing
        if (n == 0 && !output::put_byte(RunMarker))
            return DecodeResult::WriteRefused;
        for (int i = 1; i < n; ++i)
            if (!output::put_byte(repeat_byte))
                return DecodeResult::WriteRefused;
        repeat_byte = 0;
    }
}

} // namespace decoders
