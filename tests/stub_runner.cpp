#include "stub_runner.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/console.h"
#include "writer/stub_image.h"

namespace testing_support {

ScratchFolder::ScratchFolder()
{
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("selfx-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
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
    m.command_tail.assign(tail.begin(), tail.end());
    return m;
}

StubRun run(host::Machine machine)
{
    StubRun r;
    r.machine = std::move(machine);
    r.machine.console = &r.console;
    r.status = host::run_stub(r.machine);
    r.machine.console = nullptr;
    return r;
}

StubRun run_in(const ScratchFolder& folder, const std::string& name, const std::string& tail)
{
    return run(machine_in(folder, name, tail));
}

std::string banner()
{
    std::string b(text::Banner);
    return b.substr(0, b.find('\xff'));
}

} // namespace testing_support
