// Methods 1 and 2: the entry's data is the file itself.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "output/output_buffer.h"

namespace decoders {

DecodeResult decode_stored()
{
    if (archive::keyed()) {
        for (int b; (b = archive::read_byte()) != archive::EndOfData;)
            if (!output::put_byte(static_cast<uint8_t>(b)))
                return DecodeResult::WriteRefused;
        return DecodeResult::Done;
    }
    // Where the platform holds the file, the data goes out from there as it lies.
    if constexpr (held::Possible) {
        for (archive::HeldBytes b; (b = archive::take_held()).bytes;)
            if (!output::put_in_place(b.bytes, b.count))
                return DecodeResult::WriteRefused;
    }
    // Without a key the window goes to the buffer whole.
    while (archive::fill_window()) {
        const uint16_t n = archive::window_left();
        if (!output::put_bytes(archive::window(), n))
            return DecodeResult::WriteRefused;
        archive::take_window(n);
    }
    return DecodeResult::Done;
}

} // namespace decoders
