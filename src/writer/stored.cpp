/*
 * Stores data uncoded: the output is a byte-for-byte copy.
 */
#include "writer/encoders.h"

namespace writer {

Bytes encode_stored(ByteView data) { return Bytes(data.begin(), data.end()); }

} // namespace writer
