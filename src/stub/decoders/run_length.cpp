/*
 * Expands run-length bytes singly or copies stretches of literals whole; Stage carries the marker
 * state between calls, so a marker and its count may arrive separately.
 */
#include "decoders/run_length.h"

#include "output/output_buffer.h"

namespace decoders {

RunLengthStage Stage;

RunResult expand_run(uint8_t b)
{
    if (Stage.RunLast != RunMarker) {
        if (b == RunMarker) {
            Stage.RunBefore = Stage.RunLast;
            Stage.RunLast = b;
            return RunResult::Stored;
        }
        Stage.RunLast = b;
        return output::put_byte(b) ? RunResult::Stored : RunResult::Lost;
    }
    // A marker directly after this run or escape will therefore repeat 0.
    Stage.RunLast = 0;
    if (b == 0)
        return output::put_byte(RunMarker) ? RunResult::Stored : RunResult::Lost;
    // For 0x41 0x90 0x04, 0x41 is already stored, so 3 more follow; a count of 1 adds none.
    uint16_t copies = static_cast<uint16_t>(b - 1);
    // A run that fits goes in one store, with no flush even when it fills the buffer.
    if (output::fill_if_fits(Stage.RunBefore, copies))
        return RunResult::Stored;
    for (uint16_t i = 0; i < copies; ++i)
        if (!output::put_byte(Stage.RunBefore))
            return RunResult::Stop;
    return RunResult::Stored;
}

uint16_t take_fitting(const uint8_t* p, uint16_t n, bool run_length)
{
    if (!run_length)
        return output::put_fitting(p, n);
    if constexpr (walk::LiteralsByHand)
        return walk::take_literals(p, n);
    // The next byte is a count, even if it looks like a literal, so expand_run must take it.
    if (Stage.RunLast == RunMarker)
        return 0;
    const uint16_t k = output::put_fitting_until(p, n, RunMarker);
    // A marker that comes next repeats the last byte copied; with none copied, RunLast must stay.
    if (k != 0)
        Stage.RunLast = p[k - 1];
    return k;
}

} // namespace decoders
