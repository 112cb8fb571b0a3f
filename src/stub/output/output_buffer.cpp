#include "output/output_buffer.h"

#include "output/crc16.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_state.h"

namespace output {

OutputState Output;

void reset() { Output = OutputState{}; }

namespace {

// The CRC over the far buffer: two bytes per load, the odd first byte on its own.
uint16_t crc_of_buffer(uint16_t crc, uint16_t count)
{
    uint16_t at = 0;
    if (count & 1)
        crc = crc16::step(crc, far::load(Output.OutputSegment, at++));
    for (; at < count; at += 2) {
        crc = crc16::step(crc, far::load(Output.OutputSegment, at));
        crc = crc16::step(crc, far::load(Output.OutputSegment, static_cast<uint16_t>(at + 1)));
    }
    return crc;
}

} // namespace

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
        if (written.value < count && !(Run.RunFlags & flag::Pipe))
            write_error_exit('F');
    }
    Output.RunningCrc = crc_of_buffer(Output.RunningCrc, count);
    Output.OutputCount = 0;
    return true;
}

void write_error_exit(char code)
{
    static char message[] = " - error writing file, or disk full (x).\r\n\xff";
    constexpr uint8_t CodeAt = 37;
    Output.WriteErrorCode = code;
    message[CodeAt] = code;
    console::beep();
    fatal_exit(message);
}

} // namespace output
