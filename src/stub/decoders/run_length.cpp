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

} // namespace decoders
