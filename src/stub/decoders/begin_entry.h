// What every decoder finds when it starts, set up the one way for the stub's entry loop
// and for the programs that decode a single entry.
#pragma once
#include <cstdint>

namespace decoders {

// Readies the entry whose header is header::Headers.Entry, with the archive input at
// its first data byte, to be decoded into output_handle: the input counts down the
// entry's compressed size and starts the key (when a password was given) at its first
// byte; the OutputBuffer, empty, starts a new RunningCrc.
void begin_entry(uint16_t output_handle);

} // namespace decoders
