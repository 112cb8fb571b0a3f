/*
 * Plays one Scenario on three different machines and returns what each left behind as an Outcome:
 * the simulated machine inside the test process, DOSBox, and the selfx program started from a
 * shell. Each runner makes its own scratch folder, fills it with prepare, runs the program and
 * takes a snapshot with drive_of before the folder goes out of scope. No run sees another's files,
 * so two outcomes can be compared directly.
 */
#include "side_by_side.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "dosbox_harness.h"

#ifndef SELFX_EXE_PATH
#error "SELFX_EXE_PATH names the built stub"
#endif

namespace side_by_side {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

namespace {

void prepare(const ScratchFolder& folder, const Scenario& s)
{
    for (const std::string& name : s.folders)
        fs::create_directories(folder.path() / name);
    for (const auto& [name, bytes] : s.files) {
        // A name such as "A/B.TXT" needs A first; for a plain name the parent is the scratch
        // folder itself and nothing is made.
        fs::create_directories((folder.path() / name).parent_path());
        folder.write(name, bytes);
    }
}

std::map<std::string, Bytes> drive_of(const ScratchFolder& folder)
{
    std::map<std::string, Bytes> drive;
    for (const auto& item : fs::recursive_directory_iterator(folder.path())) {
        // Names relative to the scratch folder, with '/' on each host, make the maps of two
        // folders comparable.
        std::string name = fs::relative(item.path(), folder.path()).generic_string();
        if (item.is_directory())
            drive[name + "/"] = {};
        else
            drive[name] = folder.read(name);
    }
    return drive;
}

} // namespace

Outcome on_host(const Scenario& s)
{
    ScratchFolder folder;
    prepare(folder, s);
    host::Machine machine = testing_support::machine_in(folder, s.program, s.tail);
    // '~' becomes a carriage return here and in by_selfx_run; under_dosbox hands the keys on as
    // they are.
    for (char key : s.keys)
        machine.keyboard.push_back(key == '~' ? '\r' : static_cast<uint8_t>(key));
    testing_support::StubRun run = testing_support::run(std::move(machine));
    return Outcome{run.console, run.status, drive_of(folder)};
}

Outcome under_dosbox(const Scenario& s)
{
    ScratchFolder folder;
    prepare(folder, s);
    dosbox::DosOptions options;
    options.keys = s.keys;
    dosbox::DosRun run = dosbox::run_under_dosbox(folder.path(), s.program, s.tail, options);
    return Outcome{run.console, run.status, drive_of(folder)};
}

Outcome by_selfx_run(const Scenario& s)
{
    ScratchFolder folder;
    prepare(folder, s);
    std::string keys;
    for (char key : s.keys)
        keys += key == '~' ? '\r' : key;
    testing_support::Process p = testing_support::shell(folder, testing_support::Selfx + " run " + s.program + s.tail, keys);
    return Outcome{p.out, p.status, drive_of(folder)};
}

Bytes selfx_exe()
{
    std::ifstream in(SELFX_EXE_PATH, std::ios::binary);
    if (!in)
        throw std::runtime_error("no built stub at " SELFX_EXE_PATH);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace side_by_side
