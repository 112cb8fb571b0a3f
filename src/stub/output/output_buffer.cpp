/*
 * Empties the output buffer to the entry's handle and keeps the CRC in step with what went out. A
 * refused write is reported to the caller, while a short one ends the run.
 */
#include "output/output_buffer.h"

#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

namespace output {

OutputState Output;

void reset() { Output = OutputState{}; }

bool flush_output()
{
    uint16_t count = Output.OutputCount;
    if (count == 0)
        return true;
    if (!(Run.RunFlags & flag::Test)) {
        dos::Result written = dos::write_far(Output.OutputHandle, Output.OutputSegment, count);
        if (!written.ok) {
            Output.OutputCount = 0;
            return false;
        }
        // DOS reports a full disk as success with a smaller count, say 1000 of 4096.
        if (written.value < count && !(Run.RunFlags & flag::Pipe))
            write_error_exit('F');
    }
    Output.RunningCrc = far::crc16_of_block(Output.OutputSegment, count, Output.RunningCrc);
    Output.OutputCount = 0;
    return true;
}

bool put_bytes(const uint8_t* p, uint32_t n)
{
    for (;;) {
        const uint16_t k = put_fitting(p, n);
        p += k;
        n -= k;
        if (n == 0)
            return true;
        if (!flush_output())
            return false;
    }
}

void write_error_exit(char code)
{
    static char message[] = " - error writing file, or disk full (x).\r\n\xff";
    // Index of the x between the brackets; it shifts with any change to the words before it.
    constexpr uint8_t CodeAt = 37;
    message[CodeAt] = code;
    console::beep();
    fatal_exit(message);
}

} // namespace output
