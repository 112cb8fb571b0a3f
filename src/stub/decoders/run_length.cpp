#include "decoders/run_length.h"

#include "output/output_buffer.h"

namespace decoders {

RunLengthStage Stage;

RunResult expand_run(uint8_t b)
{
    if (Stage.RunLast != RunMarker) {
        Stage.RunBefore = Stage.RunLast;
        Stage.RunLast = b;
        if (b == RunMarker)
            return RunResult::Stored;
        return output::put_byte(b) ? RunResult::Stored : RunResult::Lost;
    }
    Stage.RunLast = 0;
    if (b == 0)
        return output::put_byte(RunMarker) ? RunResult::Stored : RunResult::Lost;
    uint16_t copies = static_cast<uint16_t>(b - 1);
    if (Output.OutputCount + copies <= Output.OutputCapacity) {
        // The run fits: one block store, and no flush even when it fills the buffer.
        far::fill(Output.OutputSegment, Output.OutputCount, Stage.RunBefore, copies);
        Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + copies);
        return RunResult::Stored;
    }
    for (uint16_t i = 0; i < copies; ++i)
        if (!output::put_byte(Stage.RunBefore))
            return RunResult::Stop;
    return RunResult::Stored;
}

uint16_t take_fitting(const uint8_t* p, uint16_t n, bool run_length)
{
    const uint16_t room = static_cast<uint16_t>(Output.OutputCapacity - Output.OutputCount);
    if (n > room)
        n = room;
    uint16_t k = n;
    if (!run_length) {
        far::copy_in(Output.OutputSegment, Output.OutputCount, p, n);
    } else {
        if (Stage.RunLast == RunMarker)
            return 0;
        k = far::copy_in_until(Output.OutputSegment, Output.OutputCount, p, n, RunMarker);
        if (k != 0) {
            Stage.RunBefore = k >= 2 ? p[k - 2] : Stage.RunLast;
            Stage.RunLast = p[k - 1];
        }
    }
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + k);
    return k;
}

} // namespace decoders
