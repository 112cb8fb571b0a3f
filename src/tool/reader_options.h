// The options every reader command (extract, test, list) shares, on the shared
// parser: -P/--password and -O/--offset, -h/--help, and a bad line as status 10.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/options.h"

namespace tool {

struct ReaderOptions {
    std::string password; // code page 437, as the archive's maker typed it
    std::optional<uint32_t> offset;
};

// The command's own options followed by the shared ones.
std::vector<options::Option> reader_table(std::vector<options::Option> own);

struct ReaderCommandLine {
    options::Parsed parsed; // its items point into the table given
    ReaderOptions reader;
    std::optional<int> exit; // the status to exit with now: after --help, or a mistake (told)
};

// A FILE as unzip takes one: a name with * ? or [ that names no file is a pattern,
// standing for the files that match it, in order (for itself when none does, so that
// opening it says what is wrong).
std::vector<std::string> archive_names(const std::string& given);

// Parses with options anywhere; --help shows `help` and the exit table.
ReaderCommandLine parse_reader(const char* command, const Arguments& args, const std::vector<options::Option>& table,
                               const char* help);

} // namespace tool
