// Runs the stub's core in-process on a simulated DOS machine, in a scratch folder
// that is drive C:, and gives back what the run showed and left behind.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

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

// The banner the stub prints first.
std::string banner();

} // namespace testing_support
