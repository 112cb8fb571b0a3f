// The built-in program name, which the stub opens itself by on DOS 2: the one asked
// for with --name, else the output's own name when that is a DOS name, else the
// closest one, said on standard error unless `quiet` (a stream, such as standard
// output, has no name).
#pragma once
#include <string>

namespace tool {

std::string program_name(const std::string& out, bool stream, bool quiet, const std::string& asked = "");

// The DOS 8.3 name closest to a host name: its letters, digits, _ and - in upper case,
// cut to 8 and 3; either part empty where the name gave none.
struct DosParts {
    std::string stem, extension;
};
DosParts closest_dos_parts(const std::string& host_name);

} // namespace tool
