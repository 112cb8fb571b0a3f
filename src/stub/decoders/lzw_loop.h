// The state methods 8 and 9 carry from code to code (lzw_dynamic.cpp), in one place
// where the platform's hand-written loop (walk::take_codes, where walk::CodesByHand)
// finds it too.
#pragma once
#include <cstdint>

namespace decoders {

struct LzwSettings {
    uint8_t MaxWidth;   // widest code; method 8 also opens with it
    uint16_t TableSize; // codes 0 to TableSize - 1; MaxCode at the widest
    uint16_t WalkBound; // the most bytes a string's walk stores
    bool RunLength;     // method 8: leading byte and the run-length stage
};

struct LzwState {
    uint16_t NextCode;   // the code the next entry receives
    uint16_t MaxCode;    // the width grows when NextCode passes it
    uint32_t CodeMask;   // 2^CodeWidth - 1
    uint8_t CodeWidth;   // bits per code
    uint8_t GroupOffset; // bit offset of the next code in the code group
    uint8_t GroupLimit;  // a new group is read once GroupOffset reaches it
};

// The bytes of the codes being read: up to 13, and room for a code's four-byte load.
// Apart from LzwState, whose fields can then stay in registers while bytes are stored.
using CodeGroup = uint8_t[16];

// The tables of one entry: the walk's stack ends at top, then the prefix and suffix
// tables (lzw_dynamic.cpp has the layout).
struct LzwTables {
    uint8_t* top;
    uint16_t* prefix;
    uint8_t* suffix;
};

// The walk's loop between two codes: the code read last and its string's first byte.
struct LzwLoop {
    LzwSettings Settings;
    LzwTables Tables;
    LzwState State;
    CodeGroup Group;
    uint16_t OldCode;
    uint8_t FirstByte;
};

extern LzwLoop Lzw;

} // namespace decoders
