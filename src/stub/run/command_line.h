// The command line: switches and password first, then filespecs and the output directory.
#pragma once
#include <cstdint>

void normalise_command_tail();
void parse_arguments();
