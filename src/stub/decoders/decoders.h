// One decoder per storage method. Each reads its entry through archive::read_byte /
// read_bytes and delivers through output::put_byte (or expand_run), and returns when
// its data or its end code is reached; damaged data that must end the run ends it
// through an exit path. The caller flushes, stamps and checks the CRC.
#pragma once
#include <cstdint>

namespace decoders {

// 32,768 bytes shared by the decoders; each lays out its own tables at the start of
// every entry. Placed by the DOS linker script, an array on the host.
inline constexpr uint32_t WorkAreaBytes = 32768;

bool decode_stored();           // methods 1 and 2
bool decode_packed();           // method 3
bool decode_squeezed();         // method 4
bool decode_crunched_fixed();   // methods 5 and 6
bool report_method_7();         // method 7
bool decode_crunched_dynamic(); // method 8
bool decode_squashed();         // method 9

} // namespace decoders

extern "C" uint8_t DecoderWorkArea[];
