// selfx make's command line: its help text, and the parse into what to build.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "writer/container.h"

namespace tool::make {

struct Input {
    std::string path;
    std::string name;      // the DOS name asked for with NAME=PATH, or empty
    bool contents = false; // -C: the folder's contents, not the folder
};

struct Options {
    std::optional<uint8_t> method;
    writer::Bytes key;
    bool archive_only = false;
    bool quiet = false;
    std::string out;
    std::vector<Input> inputs;
    std::vector<std::string> excludes;
    std::optional<std::time_t> latest; // SOURCE_DATE_EPOCH, or --date
    std::optional<std::string> from;   // --from FILE: its archive, instead of inputs
    std::string program_name;          // --name, as stored, or empty
    MakeFromOptions from_options;      // with --from: the offset, the password as typed, --force
};

// Fills `o` from the command line; nothing when the build goes ahead, or the status to
// exit with at once: 0 with the help shown, 2 with a mistake told.
std::optional<int> read_command_line(const Arguments& args, Options& o);

// SOURCE_DATE_EPOCH, when --date did not say: malformed, it is a Failure, as the
// reproducible-builds convention asks. Either sets the dates in UTC.
void take_source_date_epoch(Options& o);

} // namespace tool::make
