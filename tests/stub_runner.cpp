/*
 * Builds archives and self-extracting programs from bytes, keeps them in a temporary folder and
 * runs the stub on them in-process with its console captured in a string. A test writes its files
 * into the folder; a run then takes the named program from there, maps drive C to the folder and
 * hands back text, status and machine together. Real shell commands can run in the same folder.
 * The line helpers at the end compose the exact text, NUL bytes included, that tests compare with
 * the console.
 */
#include "stub_runner.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "crc16/crc16.h"
#include "format/entry_header.h"
#include "platform/console.h"
#include "writer/stub_image.h"

namespace testing_support {

ScratchFolder::ScratchFolder()
{
    // create_directories accepts a folder that already exists, so only the two random numbers in
    // the name keep test processes running at once out of each other's files.
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("selfx-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code form reports failure without throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchFolder::write(const std::string& name, const Bytes& bytes) const
{
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchFolder::write(const std::string& name, const std::string& text) const
{
    write(name, Bytes(text.begin(), text.end()));
}

Bytes ScratchFolder::read(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    // Throwing names the file a test expected, where an unopened stream would read as an empty
    // file.
    if (!in)
        throw std::runtime_error("no file " + name);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ScratchFolder::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

Bytes self_extracting(const Bytes& archive)
{
    Bytes exe = writer::built_stub();
    exe.insert(exe.end(), archive.begin(), archive.end());
    return exe;
}

host::Machine machine_in(const ScratchFolder& folder, const std::string& name, const std::string& tail)
{
    Bytes exe;
    if (folder.exists(name))
        exe = folder.read(name);
    else
        exe = writer::built_stub(); // the image DOS loaded, although the file is gone
    host::Machine m = host::machine_for(name, exe);
    m.drives['C'] = folder.path().string();
    m.program_host_path = (folder.path() / name).string();
    m.program_dos_name = "C:\\" + name;
    // The tail is taken as it stands, so the caller supplies the blank DOS puts first; an empty
    // string means no tail at all.
    m.command_tail.assign(tail.begin(), tail.end());
    return m;
}

StubRun run(host::Machine machine)
{
    StubRun r;
    r.machine = std::move(machine);
    // The console pointer aims at a member of the local result, so it is set after the machine has
    // moved in and cleared before the return, when the string may move to another address.
    r.machine.console = &r.console;
    r.status = host::run_stub(r.machine);
    r.machine.console = nullptr;
    return r;
}

StubRun run_in(const ScratchFolder& folder, const std::string& name, const std::string& tail)
{
    return run(machine_in(folder, name, tail));
}

Process shell(const ScratchFolder& folder, const std::string& command, const std::string& input)
{
    // Input comes from a file beside the folder, so that the folder holds only what
    // the test put there.
    std::filesystem::path input_file = folder.path().string() + ".input";
    {
        // The inner block closes the stream, so the input is on disk before the command opens it.
        std::ofstream in(input_file, std::ios::binary);
        in << input;
    }
    std::string line = "cd '" + folder.path().string() + "' && " + command + " < '" + input_file.string() + "' 2>&1";
    Process p;
    FILE* pipe = ::popen(line.c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        p.out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // A shell ended by a signal has no exit status and gives -1.
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(input_file);
    return p;
}

std::string banner()
{
    // The banner text ends at a 0xFF byte, which is not part of what is printed.
    std::string b(text::Banner);
    return b.substr(0, b.find('\xff'));
}

Bytes entry_bytes(const EntrySpec& e)
{
    // A method byte of no header form (a stray marker's) gets the full fields all the same.
    const bool formless = format::header_form(e.method) == format::HeaderForm::None;
    format::EntryHeader h{};
    // The serialiser picks the header's length by method, so a formless method borrows the stored
    // one here and its real byte is put back once the full header is laid out.
    h.Method = formless ? format::method::Stored : e.method;
    for (size_t i = 0; i < format::NameBytes && i < e.name.size(); ++i)
        h.Name[i] = static_cast<uint8_t>(e.name[i]);
    // The size always follows the data given; a test that needs a false one must change the bytes
    // afterwards.
    h.CompressedSize = static_cast<uint32_t>(e.data.size());
    h.Date = e.date;
    h.Time = e.time;
    h.Crc = e.crc;
    h.UncompressedSize = e.uncompressed_size;
    uint8_t stored[format::FullHeaderBytes];
    Bytes out(stored, stored + format::serialise_header(h, stored));
    out[format::field::Method] = e.method;
    // An end marker is a bare two-byte header, so data given with it is dropped.
    if (out.size() > format::EndHeaderBytes)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

Bytes archive_of(const std::vector<EntrySpec>& entries)
{
    Bytes out;
    for (const EntrySpec& e : entries) {
        Bytes b = entry_bytes(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.push_back(format::Marker);
    out.push_back(format::method::EndOfArchive);
    return out;
}

uint16_t crc_of(const Bytes& bytes) { return crc16::update(0, bytes.data(), bytes.size()); }

EntrySpec stored(const std::string& name, const std::string& text)
{
    EntrySpec e;
    e.name = name;
    e.data = bytes_of(text);
    e.crc = crc_of(e.data);
    e.uncompressed_size = static_cast<uint32_t>(text.size());
    return e;
}

std::string progress_line(uint8_t method, const std::string& name)
{
    static const char* const verbs[9] = {" extract", " Extract", " un-Pack", "unSqueez", "uncrunch",
                                         "unCrunch", "Uncrunch", "UnCrunch", "UnSquash"};
    std::string line = std::string("\r\n") + verbs[method - 1] + "ing > " + name;
    line.resize(2 + 8 + 6 + 13, '\0');
    return line;
}

std::string archive_line(const std::string& program, bool testing)
{
    // The NUL is added as a counted string, because a "\0" literal would append nothing.
    return std::string(testing ? "\r\nTesting: " : "\r\nArchive:  ") + program + std::string(1, '\0');
}

} // namespace testing_support
