// The command line of the reader commands (extract, test, list): options anywhere
// before "--", --password and --offset for all of them, and a bad line as status 10.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tool/commands.h"

struct ReaderOptions {
    std::string password; // code page 437, as the archive's maker typed it
    std::optional<uint32_t> offset;
};

class ReaderParse {
public:
    ReaderParse(const char* command, const char* usage) : command_(command), usage_(usage) {}

    using Option = std::function<bool(const std::string&, ReaderParse&)>;
    using Operand = std::function<void(const std::string&)>;
    // Hands each option the common ones leave to `option` (false: unknown) and each
    // operand to `operand`. Gives back -1 to go on, else the status to exit with: 0
    // after --help, status::Usage after a wrong command line (told on stderr).
    int run(const Arguments& args, ReaderOptions& options, const Option& option, const Operand& operand);

    // For `option`: the option is `name` or `name=VALUE`.
    static bool is_long(const std::string& arg, const char* name);
    // Its value: after the =, joined to a short option (-dDIR), or the next argument.
    std::string value(const std::string& arg, const char* name);
    // Tells the mistake on stderr; gives back status::Usage.
    int usage(const std::string& message) const;

private:
    const char* command_;
    const char* usage_;
    const Arguments* args_ = nullptr;
    size_t at_ = 0;
};
