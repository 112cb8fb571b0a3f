// The selfx subcommands. Each takes the arguments after its name and gives back the
// process's exit status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// The most a DOS command line holds after the program's name.
inline constexpr size_t TailMax = 126;
// The command line of args[from] on, as DOS gives it to the program; nothing, with the
// reason told on stderr, when DOS could not give it.
std::optional<std::string> command_tail(const Arguments& args, size_t from, const char* command);

int make_command(const Arguments& args);
int run_command(const Arguments& args);
int list_command(const Arguments& args);
int dos_command(const Arguments& args);
int extract_command(const Arguments& args);
int test_command(const Arguments& args);
// selfx make OUT.EXE --from FILE, its command line checked: the archive in FILE
// (bare, or behind any stub, at `offset` when given) behind the selfx stub.
struct MakeFromOptions {
    std::optional<uint32_t> offset;
    std::string password; // code page 437, as typed: its entries are tested with it
    bool force = false;   // entries that fail their test are copied all the same
    bool quiet = false;
    std::string program_name; // --name, as stored, or empty: the output's
};
int make_from(const std::string& out, const std::string& from, const MakeFromOptions& options);
