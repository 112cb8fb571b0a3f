// The DOS command line that `selfx run` and `selfx dos` give a program.
#include <cstdio>

#include "codepage/code_page.h"
#include "tool/commands.h"

std::optional<std::string> command_tail(const Arguments& args, size_t from, const char* command)
{
    // DOS puts a blank before the first argument and joins the rest by blanks. Its
    // command line is code page 437, as are the names and passwords selfx make stores.
    std::string tail;
    for (size_t i = from; i < args.size(); ++i) {
        const std::optional<std::string> dos = codepage::utf8_to_cp437(args[i]);
        if (!dos) {
            std::fprintf(stderr, "selfx %s: '%s' has characters that code page 437 cannot hold\n", command,
                         args[i].c_str());
            return std::nullopt;
        }
        tail += " " + *dos;
    }
    if (tail.size() > TailMax) {
        std::fprintf(stderr, "selfx %s: the command line is %zu bytes; DOS takes at most %zu\n", command,
                     tail.size(), TailMax);
        return std::nullopt;
    }
    return tail;
}
