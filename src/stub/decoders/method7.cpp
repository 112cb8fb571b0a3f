// Method 7 was never given a decoder: the entry is reported and its data left unread.
#include "decoders/decoders.h"

namespace decoders {

DecodeResult report_method_7() { return DecodeResult::NotSupported; }

} // namespace decoders
