#include <cstdio>

#include "tool/commands.h"

int list_command(const Arguments&)
{
    std::fputs("selfx list: not built yet\n", stderr);
    return 2;
}
