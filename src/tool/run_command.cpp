// selfx run: a self-extracting file run on this machine as DOS would run it.
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "format/exe_layout.h"
#include "format/stub_image.h"
#include "host/host.h"
#include "os/os.h"
#include "tool/commands.h"
#include "tool/options.h"
#include "tool/screen_console.h"
#include "writer/stub_image.h"

namespace {

// The statuses 2 and 126 in this text repeat UsageStatus and CannotRun, and its option lines
// repeat RunOptions, so a change to one needs the other.
const char RunUsage[] =
    "usage: selfx run [options] FILE.EXE [stub arguments...]\n"
    "\n"
    "Runs a self-extracting file on this machine exactly as DOS would run it: the\n"
    "same console bytes, the same files, the same exit status. The stub arguments\n"
    "are its DOS command line, for example:  selfx run DEMO.EXE /T  or  DEMO.EXE C:\\OUT\n"
    "Options come before FILE.EXE; what follows it is the stub's.\n"
    "\n"
    "  -d, --drive X=DIR   map DOS drive X: to the folder DIR (C: is the current folder)\n"
    "  -h, --help          this text\n"
    "\n"
    "The program sees its own full DOS path, through the drive whose folder holds it,\n"
    "or through a free drive mapped to its folder. The overwrite question reads its\n"
    "answer from standard input. On a terminal the output is shown as a DOS screen\n"
    "shows it: code page 437 in UTF-8, the NUL bytes that pad names as blanks, and a\n"
    "line end after the last line; through a pipe or into a file the bytes are the\n"
    "stub's, exactly. The exit status is the stub's: the number of errors\n"
    "and warnings, 0 when all went well; 126 when FILE.EXE cannot be run at all, 2 for\n"
    "a wrong command line, as GNU tools give (nothing is run then; the stub's count\n"
    "may be any number from 0 to 255, so the message on standard error tells a wrong\n"
    "command line apart from a run with two errors).\n";

// Parsed items keep pointers into this table, so it has to outlive them. The names are also the
// ones that has() is asked for below.
const std::vector<options::Option> RunOptions = {{"drive", 'd', true}, {"help", 'h', false}};

// What selfx run exits with when the file is no program DOS would run, and for a wrong
// command line.
constexpr int CannotRun = 126;
constexpr int UsageStatus = 2;

int mistake(const std::string& message, options::Hint hint = options::Hint::SeeHelp)
{
    return options::usage_error("run", message, UsageStatus, hint);
}

} // namespace

// Checks everything that can be checked before the stub starts: the options, the drive folders,
// the header, the kind of stub and the command tail. Each failed check returns 2 or 126 with
// nothing run; past them the status is whatever run_stub gives.
int run_command(const Arguments& args)
{
    // Option parsing stops at the file name, so in "selfx run -d D=out DEMO.EXE -h" the -h goes to
    // the stub and does not show this command's help.
    const options::Parsed parsed = options::parse(args, RunOptions, options::Order::BeforeArguments);
    if (!parsed.ok())
        return mistake(parsed.error);
    if (parsed.has("help")) {
        std::fputs(RunUsage, stdout);
        return 0;
    }
    std::map<char, std::string> drives;
    Arguments rest;
    for (const options::Item& item : parsed.items) {
        // Plain arguments keep their order: the first is the program, the others make up its
        // command line.
        if (!item.option) {
            rest.push_back(item.value);
            continue;
        }
        // Help has already returned above, so an item with an option can only be --drive.
        const std::string& map = item.value;
        // At least three characters are needed so that the folder is not empty: "D=" is refused,
        // "d=out" maps drive D to "out". The cast matters because isalpha is undefined for a
        // negative char.
        if (map.size() < 3 || map[1] != '=' || !std::isalpha(static_cast<unsigned char>(map[0])))
            return mistake("--drive takes X=DIR, not '" + map + "'", options::Hint::None);
        const std::string dir = map.substr(2);
        if (os::status(dir).kind != os::Kind::Folder)
            return mistake(dir + ": not a folder", options::Hint::None);
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(map[0])));
        // Letters are compared in upper case, so "c=a" and "C=b" clash. emplace leaves the first
        // mapping alone and reports the clash through `second`.
        if (!drives.emplace(letter, dir).second)
            return mistake(std::string("drive ") + letter + ": is mapped twice", options::Hint::None);
    }
    if (rest.empty())
        return mistake("usage: selfx run [options] FILE.EXE [stub arguments...]");
    const std::string& exe_path = rest[0];
    std::ifstream in(exe_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "selfx run: %s: cannot be opened: %s\n", exe_path.c_str(), std::strerror(errno));
        return CannotRun;
    }
    // DOS loads the header and the load image; the archive behind stays on disk.
    std::vector<uint8_t> exe(32);
    in.read(reinterpret_cast<char*>(exe.data()), 32);
    // A file shorter than 32 bytes leaves only what was read, so the size checks below see its
    // real length and not the zero padding.
    exe.resize(static_cast<size_t>(in.gcount()));
    // archive_start works from header fields, so it is called only when they have all been read.
    if (exe.size() >= format::mz::FieldsEnd) {
        size_t image_end = format::archive_start(exe.data(), format::StubImageLength);
        exe.resize(image_end);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(exe.data()), static_cast<std::streamsize>(image_end));
        // A truncated file may end before the place its header gives; the buffer is cut to the
        // bytes that were there.
        exe.resize(static_cast<size_t>(in.gcount()));
    }
    // DOS loads a program by either signature, MZ or ZM.
    const bool signed_exe = exe.size() >= 28 && ((exe[0] == 'M' && exe[1] == 'Z') || (exe[0] == 'Z' && exe[1] == 'M'));
    // Empty and very short files end up here too, since the size is tested before any byte is
    // looked at.
    if (!signed_exe) {
        std::fprintf(stderr, "selfx run: %s: not a DOS program (no MZ header)\n", exe_path.c_str());
        return CannotRun;
    }
    // An older selfx's stub has an image of another length, so its archive lies where
    // only that stub looks: DOSBox runs it.
    if (writer::is_older_stub(exe)) {
        std::fprintf(stderr,
                     "selfx run: %s: made by an older selfx, whose stub this one cannot stand in for; "
                     "'selfx dos %s' runs its own stub, and 'selfx extract %s' takes its files out\n",
                     exe_path.c_str(), exe_path.c_str(), exe_path.c_str());
        return CannotRun;
    }
    // This test comes after the one for older stubs, which would otherwise not get their more
    // exact message. Only a program recognised as the current stub goes further.
    if (!writer::is_stub(exe)) {
        std::fprintf(stderr,
                     "selfx run: %s: its DOS program is not the selfx stub, so it does not run here; "
                     "'selfx extract %s' takes its files out, and 'selfx make NEW.EXE --from %s' puts the "
                     "selfx stub in front of its archive\n",
                     exe_path.c_str(), exe_path.c_str(), exe_path.c_str());
        return CannotRun;
    }
    // Starts at index 1 to leave out the program's own name. Without a usable tail the run ends as
    // a wrong command line.
    const std::optional<std::string> tail = command_tail(rest, 1, "run");
    if (!tail)
        return UsageStatus;
    host::Machine machine = host::machine_for(exe_path, exe, drives);
    machine.command_tail.assign(tail->begin(), tail->end());
    machine.keyboard_from_stdin = true;
    // Made only now, so the error messages above are written before standard output is redirected.
    // It lives until run_stub has returned; its destructor then shows the remaining output and
    // restores standard output before the status reaches the caller.
    const tool::ScreenConsole screen;
    return host::run_stub(machine);
}
