// Methods 1 and 2: the entry's data is the file itself.
#include "archive/input_stream.h"
#include "decoders/decoders.h"
#include "output/output_buffer.h"
#include "run/run_context.h"

namespace decoders {

DecodeResult decode_stored()
{
    using archive::Stream;
    if (Run.PasswordLength != 0) {
        for (int b; (b = archive::read_byte()) != archive::EndOfData;)
            if (!output::put_byte(static_cast<uint8_t>(b)))
                return DecodeResult::WriteRefused;
        return DecodeResult::Done;
    }
    // Without a key the window goes to the buffer in blocks; a full buffer is flushed
    // just before the next byte is stored, as put_byte does.
    for (;;) {
        if (Stream.WindowLeft <= 0 && !archive::refill_window())
            return DecodeResult::Done;
        if (Output.OutputCount == Output.OutputCapacity && !output::flush_output())
            return DecodeResult::WriteRefused;
        uint16_t room = static_cast<uint16_t>(Output.OutputCapacity - Output.OutputCount);
        uint16_t n = static_cast<uint16_t>(Stream.WindowLeft) < room ? static_cast<uint16_t>(Stream.WindowLeft) : room;
        far::copy_in(Output.OutputSegment, Output.OutputCount, Stream.EntryWindow, n);
        Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + n);
        Stream.EntryWindow += n;
        Stream.WindowLeft = static_cast<int16_t>(Stream.WindowLeft - n);
    }
}

} // namespace decoders
