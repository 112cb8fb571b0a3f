// One decoder per storage method, all under one contract. A decoder reads its entry
// through archive::read_byte / read_bytes, delivers through output::put_byte (or
// expand_run), and returns a DecodeResult; it never ends the run itself. A write that
// DOS refuses comes back from put_byte or expand_run, and ends the decoding with
// WriteRefused, except for the one byte that a method's own rule drops and passes over
// (methods 5 and 6, and method 8's first byte and the byte after a clear). What each
// result means for the run is the entry loop's business.
#pragma once
#include <cstdint>

namespace decoders {

enum class DecodeResult : uint8_t {
    Done,             // the data, or its end code, was reached
    WriteRefused,     // a refused write ended the decoding
    NotSupported,     // method 7: the data is left unread
    InvalidTreeCount, // method 4: a node count of 0 or above the most a tree needs
    InvalidCodes,     // methods 8 and 9: a code no step could have made
    StackOverflow,    // methods 5 and 6: a string whose links never end
};

// Decodes the entry whose header is header::Headers.Entry, with the archive input at
// its first data byte, into the OutputBuffer; the caller set RunningCrc and flushes
// what is left in the buffer afterwards.
DecodeResult decode_entry();

DecodeResult decode_stored();           // methods 1 and 2
DecodeResult decode_packed();           // method 3
DecodeResult decode_squeezed();         // method 4
DecodeResult decode_crunched_fixed();   // methods 5 and 6
DecodeResult report_method_7();         // method 7
DecodeResult decode_crunched_dynamic(); // method 8
DecodeResult decode_squashed();         // method 9

} // namespace decoders

extern "C" uint8_t DecoderWorkArea[];
