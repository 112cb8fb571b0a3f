// selfx: makes, lists and runs self-extracting archives for MS-DOS.
#include <cstdio>
#include <cstring>
#include <string>

#include "os/os.h"
#include "tool/commands.h"
#include "tool/options.h"
#include "tool/shown_text.h"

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
    "  dos FILE.EXE [ARGS...]   run a self-extracting file under DOSBox (on Linux only)\n"
    "\n"
    "  selfx help COMMAND       the options of one command, as selfx COMMAND --help\n"
    "  selfx -h, --help         this text\n"
    "  selfx -V, --version      the version\n"
    "\n"
    "Long options may be cut to a unique prefix (--vers). -v is no option of selfx:\n"
    "as in GNU tools it would mean verbose, and -V is the version.\n"
    "\n"
    "A wrong command line exits with 10 from list, extract and test, as unzip does,\n"
    "and with 2 from make, run, dos and selfx itself, as GNU tools do; each command's\n"
    "--help gives its statuses.\n";

// The status of a wrong command line for selfx itself.
constexpr int UsageStatus = 2;

const std::vector<options::Option> TopOptions = {{"help", 'h', false}, {"version", 'V', false}};

// run is given only what follows the command's name, and its result becomes the exit status of the
// program.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
};
// "help" is not in the table, as main handles it itself and passes it on to these commands.
constexpr Command Commands[] = {
    {"make", make_command},
    {"run", run_command},
    {"list", list_command},
    {"dos", dos_command},
    {"extract", extract_command},
    {"test", test_command},
};

// Only the full name matches, unlike long options, which may be cut short. Returns null for an
// unknown name.
const Command* command_named(const std::string& name)
{
    for (const Command& command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// Returns the status so that a caller can tell the message and leave main in one statement. The
// message may quote an argument, so it is put through shown_text before it is printed.
int wrong_line(const std::string& message)
{
    std::fprintf(stderr, "selfx: %s (see selfx --help)\n", tool::shown_text(message).c_str());
    return UsageStatus;
}

} // namespace

int main(int argc, char** argv)
{
    // Help that was not asked for goes to standard error with a failing status; the same text
    // asked for goes to standard output with 0.
    if (argc < 2) {
        std::fputs(Usage, stderr);
        return UsageStatus;
    }
    const std::vector<std::string> all = os::arguments(argc, argv);
    // Drops the program's name, so args[0] is the command. The reads of args[0] below rely on the
    // argc check above.
    const Arguments args(all.begin() + 1, all.end());
    if (const Command* command = command_named(args[0]))
        return command->run(Arguments(args.begin() + 1, args.end()));
    if (args[0] == "help") {
        if (args.size() == 1 || args[1] == "help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (args.size() > 2)
            return wrong_line("help takes one COMMAND");
        // The command prints its own help, so the text is kept in one place and is the same as
        // with --help after its name.
        if (const Command* command = command_named(args[1]))
            return command->run({"--help"});
        return wrong_line("unknown command '" + args[1] + "'");
    }
    // What is neither a command nor "help" is tried as an option; only this first argument is
    // parsed.
    const options::Parsed parsed = options::parse({args[0]}, TopOptions);
    if (!parsed.ok()) {
        const std::string hint = args[0] == "-v" ? ": -V or --version gives the version" : "";
        return wrong_line(parsed.error + hint);
    }
    // The parse succeeds on a plain word too, but yields no option for it, so a mistyped command
    // such as "lst" is caught here.
    if (parsed.items.empty() || !parsed.items[0].option)
        return wrong_line("unknown command '" + args[0] + "'");
    if (parsed.has("help")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // TopOptions holds just help and version, so with help dealt with above, version is what
    // remains.
    std::printf("selfx %s\n", SELFX_VERSION_TEXT);
    return 0;
}
