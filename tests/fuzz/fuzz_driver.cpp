#include "fuzz_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crc16/crc16.h"
#include "host/host.h"
#include "writer/container.h"
#include "writer/stub_image.h"

namespace fs = std::filesystem;

namespace fuzzing {

namespace {

const std::vector<uint8_t>& stub()
{
    static const std::vector<uint8_t> bytes = writer::built_stub();
    return bytes;
}

const fs::path& scratch()
{
    static const fs::path path = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("selfx-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p / "c");
        return p;
    }();
    return path;
}

// Extraction into a folder below the root, so that a name that climbs shows.
constexpr char OutputTail[] = " C:\\OUT\\ /R";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// A DOS path's directories as DOSBox resolves them: it drops the blanks of each name
// and climbs one directory for each dot after the first of a name left with dots alone.
// Above the root it stays at the root.
std::vector<std::string> resolved_by_dosbox(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = path.size() > 1 && path[1] == ':' ? 2 : 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') {
            if (path[i] != ' ')
                part += path[i];
            continue;
        }
        const bool dots_only = part.find_first_not_of('.') == std::string::npos;
        if (!dots_only)
            parts.push_back(part);
        for (size_t up = 1; dots_only && up < part.size() && !parts.empty(); ++up)
            parts.pop_back();
        part.clear();
    }
    return parts;
}

// The simulated machine refuses the names that DOSBox resolves elsewhere, so each
// subdirectory the stub made (it shows its path, ended by a backslash and a NUL) is
// resolved as DOSBox would, and must lie inside C:\OUT.
void check_subdirectories(const std::string& console)
{
    static const std::string made = "\r\nProcessing subdirectory file: ";
    static const std::vector<std::string> inside = {"OUT"};
    for (size_t at = console.find(made); at != std::string::npos; at = console.find(made, at + 1)) {
        const size_t start = at + made.size(), end = console.find('\0', start);
        if (end == std::string::npos || console[end - 1] != '\\' || console.find(" - ERROR: ", start) < end)
            continue; // refused, or shown only up to an 0xFF byte
        const std::vector<std::string> parts = resolved_by_dosbox(console.substr(start, end - start));
        if (parts.size() < inside.size() || !std::equal(inside.begin(), inside.end(), parts.begin()))
            fail("a subdirectory that DOSBox puts outside the output directory");
    }
}

// Nothing may exist in the scratch folder but the archive and what drive C: holds.
void check_and_clear()
{
    for (const auto& e : fs::directory_iterator(scratch()))
        if (e.path().filename() != "X.EXE" && e.path().filename() != "c")
            fail("a file was created outside the output directory");
    for (const auto& e : fs::directory_iterator(scratch() / "c"))
        fs::remove_all(e.path());
}

std::string run(const std::vector<uint8_t>& archive, const std::string& tail,
                uint32_t history_window = history::WindowMax)
{
    std::vector<uint8_t> exe = stub();
    exe.insert(exe.end(), archive.begin(), archive.end());
    {
        std::ofstream out(scratch() / "X.EXE", std::ios::binary);
        out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    }
    host::Machine m = host::machine_for((scratch() / "X.EXE").string(), exe);
    m.drives['C'] = (scratch() / "c").string();
    m.program_dos_name = "C:\\X.EXE";
    m.command_tail.assign(tail.begin(), tail.end());
    m.keyboard = {'y', '\r'};
    m.string_history_window = history_window;
    std::string console;
    m.console = &console;
    host::run_stub(m);
    // Decoded output is bounded by what the data can hold: no code of any method
    // stands for more than 8,192 bytes, and each message is short.
    if (console.size() > 8192 * (archive.size() + 1) + 65536)
        fail("more output than the archive can produce");
    check_and_clear();
    if (tail == OutputTail)
        check_subdirectories(console);
    return console;
}

} // namespace

void run_archive_bytes(const uint8_t* data, size_t size)
{
    static const char* const tails[] = {" /T", " /P", "", " /T /GSECRET", " *.T?T /T", " /R /5", OutputTail, " /Q /P"};
    if (size == 0)
        return;
    std::string tail = tails[data[0] % 8];
    if (tail == OutputTail)
        fs::create_directories(scratch() / "c" / "OUT");
    // Its next bit decodes the LZW methods by the walk alone, as on DOS.
    run(std::vector<uint8_t>(data + 1, data + size), tail, data[0] & 8 ? 0 : history::WindowMax);
}

void run_entry_data(uint8_t method, const uint8_t* data, size_t size)
{
    const uint16_t crc = crc16::update(0, data, size); // any CRC will do
    const writer::DosStamp stamp = {0x5A21, 0x6000};
    std::vector<uint8_t> archive =
        writer::header_bytes(writer::make_header(method, "F.DAT", static_cast<uint32_t>(size), stamp, crc, 0));
    archive.insert(archive.end(), data, data + size);
    archive.insert(archive.end(), {format::Marker, format::method::EndOfArchive});
    // One way out per input, so that each run costs one decode.
    static const char* const tails[] = {" /T", " /P", ""};
    const char* tail = tails[size % 3];
    const std::string console = run(archive, tail);
    // The LZW methods copy strings from their history on the host; the walk must agree.
    const bool lzw = method == 5 || method == 6 || method == 8 || method == 9;
    if (lzw && run(archive, tail, 0) != console)
        fail("the string history and the walk decode differently");
}

} // namespace fuzzing
