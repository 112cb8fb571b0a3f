// One scenario run twice: by SELFX.EXE under DOSBox and by the host build on its
// simulated DOS machine, each in a fresh copy of the same drive C:. The DOS tests
// compare the two outcomes byte for byte and check what both should show.
#pragma once
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stub_runner.h"

namespace side_by_side {

using testing_support::Bytes;

struct Scenario {
    std::string program = "X.EXE";  // 8.3, upper case: the name both machines show
    std::string tail;                // empty, or a blank and the arguments
    std::string keys;                // typed at the overwrite question; '~' is Enter
    std::map<std::string, Bytes> files;  // on C: before the run; '/' between folders
    std::vector<std::string> folders;    // made on C: before the run
};

struct Outcome {
    std::string console;
    int status = -1;
    std::map<std::string, Bytes> drive;  // C: after the run; a folder as "NAME/" with no bytes
};

Outcome on_host(const Scenario& s);
Outcome under_dosbox(const Scenario& s);
// The scenario through `selfx run` as a user types it in the folder: its program path,
// its names and its loader are the tool's own, not the test machine's.
Outcome by_selfx_run(const Scenario& s);

// The bare stub as the build made it (SELFX_EXE_PATH).
Bytes selfx_exe();

// A stub with no archive behind it, run by its own name with the tail.
inline Scenario bare_stub(const std::string& tail, const Bytes& stub = selfx_exe())
{
    Scenario s;
    s.program = "SELFX.EXE";
    s.tail = tail;
    s.files["SELFX.EXE"] = stub;
    return s;
}

// DOSBox first: a failure then reads "DOSBox showed X, the host Y".
inline void expect_same(const Outcome& dos, const Outcome& host)
{
    EXPECT_EQ(dos.console, host.console) << "console bytes differ between DOSBox and the host";
    EXPECT_EQ(dos.status, host.status) << "exit status differs between DOSBox and the host";
    EXPECT_EQ(dos.drive, host.drive) << "files on C: differ between DOSBox and the host";
}

} // namespace side_by_side
