// Text from outside (a file name the user gave, a folder) as a message shows it, so
// that no byte of it can steer the terminal: control bytes, C1 controls and bytes that
// are not UTF-8 as \xNN, the rest as it is.
#pragma once
#include <string>

namespace tool {

std::string shown_text(const std::string& text);

} // namespace tool
