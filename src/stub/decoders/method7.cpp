// Method 7 was never given a decoder: the entry is reported and its data left unread.
#include "decoders/decoders.h"
#include "platform/console.h"

namespace decoders {

bool report_method_7()
{
    console::print_message(text::Method7);
    return false;
}

} // namespace decoders
