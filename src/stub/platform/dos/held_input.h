// DOS holds no file in memory: every byte is read into the ReadBuffer, and the stored
// methods' path through held bytes is never built.
#pragma once

namespace held {
inline constexpr bool Possible = false;
} // namespace held
