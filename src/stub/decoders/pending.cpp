// Methods whose decoders are not written yet report failure; the CRC comparison
// then reports the entry.
#include "decoders/decoders.h"

namespace decoders {

bool decode_squeezed() { return false; }
bool decode_crunched_fixed() { return false; }
bool decode_crunched_dynamic() { return false; }
bool decode_squashed() { return false; }

} // namespace decoders
