#include <cstdio>

#include "tool/commands.h"

int make_command(const Arguments&)
{
    std::fputs("selfx make: not built yet\n", stderr);
    return 2;
}
