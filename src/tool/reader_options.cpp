#include "tool/reader_options.h"

#include <cstdio>
#include <cstring>

#include "codepage/code_page.h"
#include "format/limits.h"
#include "tool/archive_file.h"
#include "tool/exit_status.h"

namespace {

struct UsageError {
    std::string message;
};

} // namespace

bool ReaderParse::is_long(const std::string& arg, const char* name)
{
    const size_t n = std::strlen(name);
    return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
}

std::string ReaderParse::value(const std::string& arg, const char* name)
{
    const size_t n = std::strlen(name);
    if (arg.size() > n)
        return arg.substr(arg[n] == '=' ? n + 1 : n);
    if (at_ + 1 >= args_->size())
        throw UsageError{std::string(name) + " needs a value"};
    return (*args_)[++at_];
}

int ReaderParse::usage(const std::string& message) const
{
    std::fprintf(stderr, "selfx %s: %s (see selfx %s --help)\n", command_, message.c_str(), command_);
    return status::Usage;
}

int ReaderParse::run(const Arguments& args, ReaderOptions& options, const Option& option, const Operand& operand)
{
    args_ = &args;
    try {
        bool operands_only = false;
        for (at_ = 0; at_ < args.size(); ++at_) {
            const std::string& a = args[at_];
            if (operands_only || a == "-" || a.empty() || a[0] != '-') {
                operand(a);
            } else if (a == "--") {
                operands_only = true;
            } else if (a == "--help" || a == "-h") {
                std::fputs(usage_, stdout);
                std::fputs(status::Table, stdout);
                return 0;
            } else if (is_long(a, "--password")) {
                const std::string p = value(a, "--password");
                const std::optional<std::string> dos = codepage::utf8_to_cp437(p);
                if (!dos)
                    return usage("the password holds a character that code page 437 lacks");
                if (dos->empty() || dos->size() > format::PasswordBytes)
                    return usage("the password must be 1 to 32 bytes long");
                options.password = *dos;
            } else if (is_long(a, "--offset")) {
                const std::string n = value(a, "--offset");
                options.offset = tool::parse_offset(n);
                if (!options.offset)
                    return usage("--offset takes a byte offset, not '" + n + "'");
            } else if (!option(a, *this)) {
                return usage("unknown option '" + a + "'");
            }
        }
    } catch (const UsageError& e) {
        return usage(e.message);
    }
    return -1;
}
