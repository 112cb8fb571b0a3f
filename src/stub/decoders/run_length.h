// The run-length rule with the marker 0x90, as methods 3, 6 and 8 apply it: a literal
// byte, 0x90 0x00 for the marker itself, or 0x90 n for n - 1 more copies of the byte
// before the marker. Method 3 applies it whole; methods 6 and 8 pass their decoded
// bytes through expand_run.
#pragma once
#include <cstdint>

#include "format/run_length.h"

namespace decoders {

using format::RunMarker;

enum class RunResult : uint8_t {
    Stored, // the byte was taken and what it yields is in the buffer
    Lost,   // a flush failed before the byte was stored: it and the buffer are lost
    Stop,   // a flush failed while a run was stored: the decoder ends the entry
};

struct RunLengthStage {
    uint8_t RunLast;   // last raw byte taken; 0 after a run or escape; marker: a count follows
    uint8_t RunBefore; // raw byte before RunLast: the byte a run repeats
};

extern RunLengthStage Stage;

inline void reset_run_length() { Stage = RunLengthStage{}; }
RunResult expand_run(uint8_t b);

} // namespace decoders
