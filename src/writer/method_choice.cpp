#include "writer/method_choice.h"

#include "writer/container.h"

namespace writer {

bool can_write(int m) { return m >= 1 && m <= 9 && m != 7; }

Bytes encode_with(uint8_t m, const Bytes& data)
{
    switch (m) {
    case method::StoredShort:
    case method::Stored:
        return encode_stored(data);
    case method::Packed:
        return encode_packed(data);
    case method::Squeezed:
        return encode_squeezed(data);
    case method::CrunchedFixed:
        return encode_crunched_fixed(data, {.run_length = false});
    case method::CrunchedFixedRuns:
        return encode_crunched_fixed(data, {.run_length = true});
    case method::CrunchedDynamic:
        return encode_lzw_dynamic(data, CrunchedDynamic);
    case method::Squashed:
        return encode_lzw_dynamic(data, Squashed);
    default:
        return {};
    }
}

Encoded encode_entry(const Bytes& data, std::optional<uint8_t> forced)
{
    if (forced)
        return {*forced, encode_with(*forced, data)};
    Encoded best{0, {}};
    for (uint8_t m : DefaultMethods) {
        Bytes coded = encode_with(m, data);
        // Methods are tried from the simplest up, so only a smaller result wins.
        if (best.method == 0 || coded.size() < best.data.size())
            best = {m, std::move(coded)};
    }
    return best;
}

} // namespace writer
