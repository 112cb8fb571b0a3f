// The host may hold a file in memory: the one a hosted program mapped, for the entry it
// decodes. The page holds none, and says so at each take.
#pragma once

namespace held {
inline constexpr bool Possible = true;
} // namespace held
