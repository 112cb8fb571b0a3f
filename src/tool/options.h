// The command-line conventions of every selfx command, as GNU getopt_long has them:
// long options with "--name value" or "--name=value" (a unique prefix will do), short
// ones with "-x value" or "-xvalue", flags grouped as "-qa", "--" ending the options
// and a lone "-" taken as an argument. Every command tells a mistake on its command
// line by usage_error.
#pragma once
#include <string>
#include <vector>

#include "tool/commands.h"

namespace options {

struct Option {
    const char* name;   // the long name, without "--"
    char letter;        // the short form, 0 when there is none
    bool takes_value;
    // A value only when joined to the option ("--name=V", "-nV"), never the next
    // argument, as getopt's optional_argument: for an option such as unzip's -x, whose
    // values are the arguments after it.
    bool joined_value = false;
};

// Options anywhere among the arguments, or only before the first argument (for a
// command whose arguments after the file are another program's).
enum class Order { Anywhere, BeforeArguments };

// One option or argument, in the order given. An argument has option == nullptr.
struct Item {
    const Option* option = nullptr;
    std::string value;
    bool is(const char* name) const;
};

struct Parsed {
    std::vector<Item> items;
    std::string error; // what is wrong with the command line, empty when nothing is
    bool ok() const { return error.empty(); }
    bool has(const char* name) const;
    std::vector<std::string> arguments() const;
};

Parsed parse(const Arguments& args, const std::vector<Option>& table, Order order = Order::Anywhere);

// Whether the message of a mistake ends by pointing to the command's help.
enum class Hint { SeeHelp, None };

// Tells a mistake on the command line of `command` on stderr as every command tells
// one: "selfx COMMAND: MESSAGE (see selfx COMMAND --help)", or without the pointer where
// the message says all, control bytes shown as \xNN.
void tell_usage_error(const char* command, const std::string& message, Hint hint = Hint::SeeHelp);
// The same, giving back `status`: each command has its own for a wrong command line.
int usage_error(const char* command, const std::string& message, int status, Hint hint = Hint::SeeHelp);

} // namespace options
