// What stops selfx make once its command line is read: an input, the output, the
// environment. Told as "selfx make: MESSAGE" with status 1; the output's temporary
// file goes as the failure unwinds, so nothing is left under the output's name.
#pragma once
#include <string>
#include <vector>

namespace tool::make {

struct Failure {
    std::string message;
    std::vector<std::string> more; // further mistakes of the same kind, each told on a line
};

[[noreturn]] inline void fail(const std::string& message) { throw Failure{message}; }

} // namespace tool::make
