#include "writer/method_choice.h"

#include <future>
#include <iterator>

#include "writer/container.h"

namespace writer {

bool can_write(int m)
{
    return m >= 1 && m <= format::FileMethodCount && format::file_method(static_cast<uint8_t>(m)).Written;
}

Bytes encode_with(uint8_t m, ByteView data)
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
    case method::CrunchedFixedRle:
        return encode_crunched_fixed(data, {.run_length = true});
    case method::CrunchedDynamic:
        return encode_lzw_dynamic(data, CrunchedDynamic);
    case method::Squashed:
        return encode_lzw_dynamic(data, Squashed);
    default:
        return {};
    }
}

namespace {

// Below this, starting threads costs more than they save.
constexpr size_t ParallelBytes = 64 * 1024;

} // namespace

Encoded encode_entry(ByteView data, std::optional<uint8_t> forced, const MethodsDone& progress)
{
    if (forced) {
        Encoded one{*forced, encode_with(*forced, data)};
        if (progress)
            progress(1, 1);
        return one;
    }
    const auto policy = data.size() >= ParallelBytes ? std::launch::async : std::launch::deferred;
    // Methods 3 and 8 share one run-length pass: method 8 is the dynamic LZW over it.
    auto runs = std::async(policy, [&] { return encode_run_length(data); });
    auto squeezed = std::async(policy, [&] { return encode_squeezed(data); });
    auto squashed = std::async(policy, [&] { return encode_lzw_dynamic(data, Squashed); });
    const Bytes packed = runs.get();
    LzwDynamicSettings after_runs = CrunchedDynamic;
    after_runs.run_length = false;
    auto crunched = std::async(policy, [&] { return encode_lzw_dynamic(packed, after_runs); });

    // Stored is the file itself: it is copied only if nothing beats it.
    Encoded best{method::Stored, {}};
    size_t best_size = data.size();
    size_t done = 1;
    if (progress)
        progress(done, std::size(DefaultMethods));
    auto offer = [&](uint8_t m, Bytes coded) {
        // Methods come from the simplest up, so only a smaller result wins.
        if (coded.size() < best_size) {
            best_size = coded.size();
            best = {m, std::move(coded)};
        }
        if (progress)
            progress(++done, std::size(DefaultMethods));
    };
    offer(method::Packed, packed);
    offer(method::Squeezed, squeezed.get());
    offer(method::CrunchedDynamic, crunched.get());
    offer(method::Squashed, squashed.get());
    if (best.method == method::Stored)
        best.data = encode_stored(data);
    return best;
}

} // namespace writer
