// The DOS command line that `selfx run` and `selfx dos` give a program.
#include "codepage/code_page.h"
#include "tool/commands.h"
#include "tool/options.h"

std::optional<std::string> command_tail(const Arguments& args, size_t from, const char* command)
{
    // DOS puts a blank before the first argument and joins the rest by blanks. Its
    // command line is code page 437, as are the names and passwords selfx make stores.
    std::string tail;
    for (size_t i = from; i < args.size(); ++i) {
        const std::optional<std::string> dos = codepage::utf8_to_cp437(args[i]);
        if (!dos) {
            options::tell_usage_error(command, "'" + args[i] + "' has characters that code page 437 cannot hold",
                                      options::Hint::None);
            return std::nullopt;
        }
        tail += " " + *dos;
    }
    if (tail.size() > TailMax) {
        options::tell_usage_error(command,
                                  "the command line is " + std::to_string(tail.size()) + " bytes; DOS takes at most " +
                                      std::to_string(TailMax),
                                  options::Hint::None);
        return std::nullopt;
    }
    return tail;
}
