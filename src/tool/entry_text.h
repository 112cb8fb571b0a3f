// How the tool shows entries to people, as `selfx make` and `selfx list` print them:
// method names, ratios, dates.
#pragma once
#include <cstdint>
#include <string>

namespace tool {

// "9 squashed", "30 subdir".
std::string method_name(uint8_t method);
// The coded size as a whole percentage of the original, "-" for an empty file.
std::string ratio_text(uint64_t coded, uint64_t original);
// "2025-01-15" and "12:00:00".
std::string date_text(uint16_t dos_date);
std::string time_text(uint16_t dos_time);

} // namespace tool
