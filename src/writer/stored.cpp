#include "writer/encoders.h"

namespace writer {

Bytes encode_stored(const Bytes& data) { return data; }

} // namespace writer
