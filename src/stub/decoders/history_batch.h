// The batches of the string history's decoding (methods 5, 6, 8 and 9 where the
// platform keeps a history): decoded bytes wait at the history's end and are handed
// over to the OutputBuffer as soon as what they yield could overfill it, which is when
// byte-by-byte stores could have flushed it. Only the string that made them overfill
// can then meet a flush, so a refused write stops the decoding after the very code it
// would have stopped at; what waited before that string fits without a flush. Behind
// the run-length stage a marker and its count yield up to 254 bytes, so the bound counts
// each string's markers (history::StringPlace::Markers).
#pragma once
#include <cstdint>

#include "decoders/run_length.h"
#include "output/output_buffer.h"

namespace decoders {

struct Waiting {
    uint32_t Pending; // bytes at the history's end not in the OutputBuffer yet
    uint32_t Bound;   // the most they yield
    uint32_t Room;    // what the OutputBuffer takes without a flush
};

inline Waiting nothing_waits() { return {0, 0, output::room()}; }

// The string of n bytes holding `markers` markers waits too; true when what waits could
// now overfill the OutputBuffer, and must be handed over.
[[gnu::always_inline]] inline bool overfills(Waiting& w, uint16_t n, uint8_t markers, bool runs)
{
    // A run whose count comes later: its marker has waited already.
    const uint32_t carried_run = runs ? 253 : 0;
    w.Pending += n;
    w.Bound += runs ? run_bound(n, markers) : n;
    return w.Bound + carried_run > w.Room;
}

// Hands over the n bytes at p, which fit without a flush.
inline void hand_over_fitting(const uint8_t* p, uint32_t n, bool runs)
{
    if (runs)
        expand_fitting(p, n);
    else
        output::put_fitting(p, n);
}

} // namespace decoders
