// Which method codes a file: every default method is tried and the smallest result
// kept, ties going to the simpler (lower) method; or one method by request.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "writer/encoders.h"

namespace writer {

inline constexpr uint8_t DefaultMethods[] = {2, 3, 4, 8, 9};

struct Encoded {
    uint8_t method;
    Bytes data;
};

// Methods the writer can write: 1 to 6, 8 and 9 (7 is one no stub decodes).
bool can_write(int method);
// The data of one method; method must satisfy can_write.
Bytes encode_with(uint8_t method, ByteView data);
// Told, as methods finish, how many of how many are done.
using MethodsDone = std::function<void(size_t done, size_t total)>;

// The smallest of the default methods, or the one forced. A large file has its methods
// coded side by side on threads of their own, unless `threads` is 1 (a file coded beside
// others, each on a thread): the result is the same either way.
Encoded encode_entry(ByteView data, std::optional<uint8_t> forced = std::nullopt,
                     const MethodsDone& progress = {}, size_t threads = 0);

// The same choice for data too large to hold, in bounded memory: the default methods
// count the size of their data from one read of the source, each on a thread of its own,
// and keep none of it; the chosen one is then coded again (encode_streamed).
struct Counted {
    uint8_t method;
    uint64_t size;
    SqueezedPlan squeezed; // method 4's code, should it be chosen
};
Counted count_entry(ByteSource& data, const MethodsDone& progress = {});

// Methods that code a source into a sink as it is read: all but 5 and 6, which need the
// data whole. Method 4 takes the plan counted from a read of the same data before.
bool can_stream(uint8_t method);
// `threads` as in LzwDynamicSettings.
void encode_streamed(uint8_t method, ByteSource& data, ByteSink& out, const SqueezedPlan* squeezed = nullptr,
                     size_t threads = 0);

} // namespace writer
