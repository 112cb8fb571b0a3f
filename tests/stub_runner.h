// Runs the stub's core in-process on a simulated DOS machine, in a scratch folder
// that is drive C:, and gives back what the run showed and left behind.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "support/test_support.h"

namespace testing_support {

struct StubRun {
    std::string console;
    int status = 0;
    host::Machine machine;
};

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The built stub (SELFX.EXE) followed by archive bytes, named name in the folder.
Bytes self_extracting(const Bytes& archive);

// A machine for the file `name` in the folder, with C: as the folder.
host::Machine machine_in(const ScratchFolder& folder, const std::string& name, const std::string& tail);

// Runs the machine and captures the console.
StubRun run(host::Machine machine);

// Runs `name` in the folder with the command tail (blank first, as DOS gives it).
StubRun run_in(const ScratchFolder& folder, const std::string& name, const std::string& tail);

// A shell command run in the folder, with `input` on its standard input: what it
// printed (standard error too) and its exit status.
struct Process {
    std::string out;
    int status = -1;
};
Process shell(const ScratchFolder& folder, const std::string& command, const std::string& input = "");

// The banner the stub prints first.
std::string banner();

// Archive bytes made by hand, for cases the writer would never make.
struct EntrySpec {
    uint8_t method = 2;
    std::string name = "A.TXT";  // up to 13 bytes; NUL-padded in the header
    Bytes data;                   // the stored data, as coded by the method
    uint16_t crc = 0;
    uint32_t uncompressed_size = 0;
    uint16_t date = 0x5A2F;       // 2025-01-15
    uint16_t time = 0x6000;       // 12:00:00
};
// One header (2, 25 or 29 bytes by method) followed by the data.
Bytes entry_bytes(const EntrySpec& e);
// The entries, then the end marker 0x1A 0x00.
Bytes archive_of(const std::vector<EntrySpec>& entries);
// A stored entry (method 2) of the text with its right CRC.
EntrySpec stored(const std::string& name, const std::string& text);
uint16_t crc_of(const Bytes& bytes);

// What the console shows for one selected entry: CR LF, the verb, "ing > ", the name
// padded with NUL to 13.
std::string progress_line(uint8_t method, const std::string& name);
// The archive line: "\r\nArchive:  " (or "\r\nTesting: ") and the program name with its NUL.
std::string archive_line(const std::string& program, bool testing = false);

} // namespace testing_support
