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
    int32_t Left;     // what the OutputBuffer takes without a flush, less the most they yield
};

// Behind the run-length stage the room also keeps back what a run whose count comes
// later yields: its marker has waited already.
inline Waiting nothing_waits(bool runs) { return {0, static_cast<int32_t>(output::room()) - (runs ? 253 : 0)}; }

// The string of n bytes holding `markers` markers waits too; true when what waits could
// now overfill the OutputBuffer, and must be handed over.
[[gnu::always_inline]] inline bool overfills(uint32_t& pending, int32_t& left, uint16_t n, uint8_t markers, bool runs)
{
    pending += n;
    left -= static_cast<int32_t>(runs ? run_bound(n, markers) : n);
    return left < 0;
}
[[gnu::always_inline]] inline bool overfills(Waiting& w, uint16_t n, uint8_t markers, bool runs)
{
    return overfills(w.Pending, w.Left, n, markers, runs);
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
