// The built-in program name, which the stub opens itself by on DOS 2: the output's
// own name when that is a DOS name, else the closest one, said on standard error
// unless `quiet` (a stream, such as standard output, has no name).
#pragma once
#include <string>

namespace tool {

std::string program_name(const std::string& out, bool stream, bool quiet);

} // namespace tool
