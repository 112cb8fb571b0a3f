// selfx: makes, lists and runs self-extracting archives for MS-DOS.
#include <cstdio>
#include <cstring>
#include <string>

#include "tool/commands.h"

namespace {

const char Usage[] =
    "usage: selfx COMMAND [options] [arguments]\n"
    "\n"
    "Self-extracting archives for MS-DOS: a small DOS program, SELFX.EXE, with an\n"
    "archive of compressed files behind it, shipped as one executable.\n"
    "\n"
    "commands:\n"
    "  make OUT.EXE PATH...     build a self-extracting file from files and folders\n"
    "  make OUT.EXE --from FILE put the selfx stub in front of the archive in FILE\n"
    "  list FILE...             show the entries a self-extracting file or archive holds\n"
    "  extract FILE [NAME...]   take the files out of any self-extracting file or archive\n"
    "  test FILE...             decode and check every entry, writing nothing\n"
    "  run FILE.EXE [ARGS...]   run a self-extracting file here, as DOS would\n"
    "  dos FILE.EXE [ARGS...]   run a self-extracting file under DOSBox\n"
    "\n"
    "  selfx COMMAND -h, --help options of one command\n"
    "  selfx -h, --help         this text\n"
    "  selfx --version          the version\n";

struct Command {
    const char* name;
    int (*run)(const Arguments&);
};
constexpr Command Commands[] = {
    {"make", make_command},
    {"run", run_command},
    {"list", list_command},
    {"dos", dos_command},
    {"extract", extract_command},
    {"test", test_command},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("selfx %s\n", SELFX_VERSION_TEXT);
        return 0;
    }
    for (const Command& command : Commands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(Arguments(argv + 2, argv + argc));
    std::fprintf(stderr, "selfx: unknown command '%s' (see selfx --help)\n", argv[1]);
    return 2;
}
