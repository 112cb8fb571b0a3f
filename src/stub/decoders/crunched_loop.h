// The state methods 5 and 6 carry from code to code (crunched_fixed.cpp), in one place
// where the platform's hand-written loop (walk::take_crunched_codes, where
// walk::CodesByHand) finds it too, with the layout of their work area.
#pragma once
#include <cstdint>

#include "format/crunched_slots.h"

namespace decoders {

constexpr uint8_t NoNibble = 0xFF;
// Links one string may follow; the next one is the stack-overflow abort.
constexpr uint16_t NestingBound = 4159;

// In the DecoderWorkArea: the string table of six-byte entries, then the byte stack,
// which grows down from its top.
constexpr uint16_t CrunchedTableBytes = format::CrunchedSlots * 6;
constexpr uint16_t CrunchedStackTop = CrunchedTableBytes + NestingBound + 1;

struct CrunchedState {
    uint16_t FreeEntries;  // inserts still allowed
    uint8_t PendingNibble; // low half of the byte that opens the next code, or NoNibble
    uint8_t FirstByte;     // first byte of the string written last
    uint8_t RunLength;     // method 6: the bytes go through expand_run
    uint8_t Stopped;       // a flush failed inside a run: the entry ends here
};

extern CrunchedState Crunched;

} // namespace decoders
