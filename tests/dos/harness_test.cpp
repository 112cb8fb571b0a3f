// The harness itself: a machine without DOSBox and a program that waits for a key
// nobody types must both end as clear failures, never as a skipped test or a hung run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "dosbox_harness.h"
#include "stub_runner.h"

using namespace testing_support;

namespace {

std::string failure_of(const std::filesystem::path& folder, const std::string& tail, const dosbox::DosOptions& o)
{
    try {
        dosbox::run_under_dosbox(folder, "X.EXE", tail, o);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST(DosHarness, MissingDosboxSaysHowToInstallIt)
{
    const char* saved = std::getenv("PATH");
    const std::string path = saved ? saved : "";
    ScratchFolder empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    const std::string message = failure_of(empty.path(), "", {});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(message.find("scripts/install-deps.sh"), std::string::npos) << message;
}

TEST(DosHarness, ProgramWaitingForAKeyIsStoppedAndReported)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "new\r\n")})));
    folder.write("A.TXT", "old\r\n");
    dosbox::DosOptions options;
    options.timeout_seconds = 5;
    const std::string message = failure_of(folder.path(), "", options);
    EXPECT_NE(message.find("did not finish within 5 s"), std::string::npos) << message;
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("old\r\n"));
}

// With keys given, the feeder says when they have run out: the run fails at once, and
// says so, rather than at the timeout.
TEST(DosHarness, ProgramAskingForMoreKeysThanGivenFailsAtOnce)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "new\r\n"), stored("B.TXT", "new\r\n")})));
    folder.write("A.TXT", "old\r\n");
    folder.write("B.TXT", "old\r\n");
    dosbox::DosOptions options;
    options.keys = "y~";
    const std::string message = failure_of(folder.path(), "", options);
    EXPECT_NE(message.find("X.EXE (keys \"y~\") waited for a key after the keys given"), std::string::npos) << message;
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("new\r\n"));
    EXPECT_EQ(folder.read("B.TXT"), bytes_of("old\r\n"));
}
