// The method byte chooses the decoder, by the format's method table.
#include "archive/entry_header.h"
#include "decoders/decoders.h"
#include "format/methods.h"

namespace decoders {

namespace {

using MethodHandler = DecodeResult (*)();

constexpr MethodHandler handler_for(format::Decoder d)
{
    switch (d) {
    case format::Decoder::Stored: return decode_stored;
    case format::Decoder::Packed: return decode_packed;
    case format::Decoder::Squeezed: return decode_squeezed;
    case format::Decoder::CrunchedFixed: return decode_crunched_fixed;
    case format::Decoder::NotSupported: return report_method_7;
    case format::Decoder::CrunchedDynamic: return decode_crunched_dynamic;
    case format::Decoder::Squashed: return decode_squashed;
    }
    // Reached by a value with no case above: a decoder added to the enum needs its own case, or
    // its methods are reported as method 7 is.
    return report_method_7;
}

struct HandlerTable {
    MethodHandler ByMethod[format::FileMethodCount]; // indexed by method - 1
};

constexpr HandlerTable make_handler_table()
{
    // The braces null every slot first; before C++20 a constexpr function may not leave a local
    // uninitialized.
    HandlerTable t{};
    // Slot i comes from row i of FileMethods, so that table's order must follow the method
    // numbers.
    for (uint8_t i = 0; i < format::FileMethodCount; ++i)
        t.ByMethod[i] = handler_for(format::FileMethods[i].DecodedBy);
    return t;
}

constexpr HandlerTable MethodHandlerTable = make_handler_table();

} // namespace

// Needs a method byte from 1 to FileMethodCount, as the index is not tested here; method 9 calls
// slot 8.
DecodeResult decode_entry() { return MethodHandlerTable.ByMethod[header::Headers.Entry.Method - 1](); }

} // namespace decoders
