// Text from outside (a host file name, a name read from an archive) as messages show it,
// so that no name can steer the terminal it is shown on.
#pragma once
#include <string>

namespace tool {

// The text with control bytes (C0, DEL, and C1 in UTF-8) and bytes that are not UTF-8
// as \xNN codes; everything else as it is.
std::string printable(const std::string& text);

} // namespace tool
