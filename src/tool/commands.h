// The selfx subcommands. Each takes the arguments after its name and gives back the
// process's exit status.
#pragma once
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

int make_command(const Arguments& args);
int run_command(const Arguments& args);
int list_command(const Arguments& args);
int dos_command(const Arguments& args);
