// selfx dos on Windows: the DOSBox runner drives DOSBox as Linux runs a program (a
// process of its own, a socket for the keys, a raw terminal), so this build says where
// it runs and what to do instead.
#include <cstdio>

#include "tool/commands.h"

int dos_command(const Arguments&)
{
    std::fputs("selfx dos: runs DOSBox on Linux only; on Windows, start DOSBox, mount the folder and run the\n"
               "program there, or take its files out with selfx extract\n",
               stderr);
    return 2;
}
