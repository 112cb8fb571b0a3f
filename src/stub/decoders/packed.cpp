// Method 3: the run-length rule applied to the whole entry.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "decoders/run_length.h"
#include "output/output_buffer.h"

namespace decoders {

namespace {
void put_or_fail(uint8_t b)
{
    if (!output::put_byte(b))
        output::write_error_exit('3');
}
} // namespace

bool decode_packed()
{
    uint8_t repeat_byte = 0;
    for (;;) {
        int b = archive::read_byte();
        if (b == archive::EndOfData)
            return true;
        if (b != RunMarker) {
            put_or_fail(static_cast<uint8_t>(b));
            repeat_byte = static_cast<uint8_t>(b);
            continue;
        }
        int n = archive::read_byte();
        if (n == archive::EndOfData)
            return true; // a marker at the very end yields nothing
        if (n == 0)
            put_or_fail(RunMarker);
        for (int i = 1; i < n; ++i)
            put_or_fail(repeat_byte);
        repeat_byte = 0;
    }
}

} // namespace decoders
