// The run-length rule with the marker 0x90, as methods 3, 6 and 8 apply it: a literal
// byte, 0x90 0x00 for the marker itself, or 0x90 n for n - 1 more copies of the byte
// before the marker. Method 3 applies it whole; methods 6 and 8 pass their decoded
// bytes through expand_run.
#pragma once
#include <cstdint>

#include "format/run_length.h"
#include "output/output_buffer.h"

namespace decoders {

using format::RunMarker;

enum class RunResult : uint8_t {
    Stored, // the byte was taken and what it yields is in the buffer
    Lost,   // a flush failed before the byte was stored: it and the buffer are lost
    Stop,   // a flush failed while a run was stored: the decoder ends the entry
};

struct RunLengthStage {
    uint8_t RunLast;   // last raw byte taken; 0 after a run or escape; marker: a count follows
    uint8_t RunBefore; // while RunLast is the marker, the raw byte before it: the byte a run repeats
};

extern RunLengthStage Stage;

inline void reset_run_length() { Stage = RunLengthStage{}; }
RunResult expand_run(uint8_t b);
// Takes in one copy what of the n bytes at p goes to the OutputBuffer without a flush:
// as many as fit, or, behind the run-length stage, the literals up to the next marker
// as far as they fit. Gives how many it took; the byte after them takes the slow way
// (put_byte or expand_run), which flushes or expands.
uint16_t take_fitting(const uint8_t* p, uint16_t n, bool run_length);

// At least what n raw bytes holding `markers` markers add to the OutputBuffer: a byte
// each, and a marker with its count byte at most 254, counted as 256 (a shift); with
// history::MarkersMany (that many markers or more) that is more than any buffer holds.
inline uint32_t run_bound(uint16_t n, uint8_t markers)
{
    // Such a string has that many bytes too, and a run's 253 are kept back (nothing_waits).
    static_assert(257u * history::MarkersMany + 253 > 0xFFFFu, "MarkersMany must overfill");
    return n + (static_cast<uint32_t>(markers) << 8);
}

// The markers among the n bytes at p, as history::StringPlace counts them.
inline uint8_t count_markers(const uint8_t* p, uint16_t n)
{
    uint8_t m = 0;
    for (uint16_t i = 0; i < n; ++i)
        m = history::markers_with(m, p[i] == RunMarker);
    return m;
}

// Passes n raw bytes through the stage in one go, where what they yield fits in the
// OutputBuffer without a flush (run_bound). The string history's batches take this way,
// which only the platforms that keep one give.
inline void expand_fitting(const uint8_t* p, uint32_t n)
{
    const uint16_t k =
        far::expand_runs_in(Output.OutputSegment, Output.OutputCount, Output.OutputCapacity, p, n, Stage.RunLast,
                            Stage.RunBefore);
    Output.OutputCount = static_cast<uint16_t>(Output.OutputCount + k);
}

// The byte at p when expand_run would store it as it is, stored here without the call
// while the buffer has room; false, and nothing done, otherwise (expand_run then takes
// it). It takes the byte's place, not its value: given the value, the compiler holds it
// in a register through the caller's other paths, an instruction a string for method 5.
[[gnu::always_inline]] inline bool take_literal(const uint8_t* p)
{
    if (*p == RunMarker || Stage.RunLast == RunMarker || !output::put_byte_if_room(*p))
        return false;
    Stage.RunLast = *p;
    return true;
}

} // namespace decoders
