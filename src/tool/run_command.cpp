// selfx run: a self-extracting file run on this machine as DOS would run it.
#include <cstdio>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "format/exe_layout.h"
#include "platform/host/machine.h"
#include "platform/memory_plan.h"
#include "tool/commands.h"
#include "writer/stub_image.h"

namespace {

const char RunUsage[] =
    "usage: selfx run [--drive X=DIR]... FILE.EXE [stub arguments...]\n"
    "\n"
    "Runs a self-extracting file on this machine exactly as DOS would run it: the\n"
    "same console bytes, the same files, the same exit status. The stub arguments\n"
    "are its DOS command line, for example:  selfx run DEMO.EXE /T  or  DEMO.EXE C:\\OUT\n"
    "\n"
    "  --drive X=DIR   map DOS drive X: to the folder DIR (C: is the current folder)\n"
    "\n"
    "The overwrite question reads its answer from standard input. The exit status is\n"
    "the stub's: the number of errors and warnings, 0 when all went well.\n";

} // namespace

int run_command(const Arguments& args)
{
    size_t at = 0;
    std::map<char, std::string> drives;
    for (; at < args.size(); ++at) {
        const std::string& a = args[at];
        if (a == "--help" || a == "-h") {
            std::fputs(RunUsage, stdout);
            return 0;
        }
        if (a == "--drive") {
            if (at + 1 >= args.size()) {
                std::fputs("selfx run: --drive takes X=DIR\n", stderr);
                return 2;
            }
            const std::string& map = args[++at];
            struct stat st;
            if (map.size() < 3 || map[1] != '=' || !std::isalpha(static_cast<unsigned char>(map[0]))) {
                std::fprintf(stderr, "selfx run: --drive takes X=DIR, not '%s'\n", map.c_str());
                return 2;
            }
            std::string dir = map.substr(2);
            if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                std::fprintf(stderr, "selfx run: %s is not a folder\n", dir.c_str());
                return 2;
            }
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(map[0])));
            if (!drives.emplace(letter, dir).second) {
                std::fprintf(stderr, "selfx run: drive %c: is mapped twice\n", letter);
                return 2;
            }
            continue;
        }
        if (a == "--") {
            ++at;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "selfx run: unknown option '%s' (see selfx run --help)\n", a.c_str());
            return 2;
        }
        break;
    }
    if (at >= args.size()) {
        std::fputs(RunUsage, stderr);
        return 2;
    }
    const std::string& exe_path = args[at];
    std::ifstream in(exe_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "selfx run: cannot open %s\n", exe_path.c_str());
        return 2;
    }
    // DOS loads the header and the load image; the archive behind stays on disk.
    std::vector<uint8_t> exe(32);
    in.read(reinterpret_cast<char*>(exe.data()), 32);
    exe.resize(static_cast<size_t>(in.gcount()));
    if (exe.size() >= format::mz::FieldsEnd) {
        size_t image_end = format::archive_start(exe.data(), plan::StubImageLength);
        exe.resize(image_end);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(exe.data()), static_cast<std::streamsize>(image_end));
        exe.resize(static_cast<size_t>(in.gcount()));
    }
    if (exe.size() < 28 || exe[0] != 'M' || exe[1] != 'Z') {
        std::fprintf(stderr, "selfx run: %s is not a DOS executable\n", exe_path.c_str());
        return 2;
    }
    if (!writer::is_stub(exe)) {
        std::fprintf(stderr,
                     "selfx run: %s: its DOS program is not the selfx stub, so it does not run here; "
                     "'selfx extract %s' takes its files out, and 'selfx make NEW.EXE --from %s' puts the "
                     "selfx stub in front of its archive\n",
                     exe_path.c_str(), exe_path.c_str(), exe_path.c_str());
        return 2;
    }
    const std::optional<std::string> tail = command_tail(args, at + 1, "run");
    if (!tail)
        return 2;
    host::Machine machine = host::machine_for(exe_path, exe);
    for (auto& [letter, dir] : drives)
        machine.drives[letter] = dir;
    machine.command_tail.assign(tail->begin(), tail->end());
    machine.keyboard_from_stdin = true;
    return host::run_stub(machine);
}
