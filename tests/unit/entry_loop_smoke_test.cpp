/*
 * Runs a one-entry stored archive through the whole stub twice in the same folder, first
 * extracting and comparing the file's bytes, then with /T, where the progress line gains " -
 * okay".
 */
#include <gtest/gtest.h>

#include "stub_runner.h"

using namespace testing_support;

TEST(EntryLoop, StoredEntryIsExtractedAndTested)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "hello, world\r\n")})));
    StubRun r = run_in(folder, "X.EXE", "");
    EXPECT_EQ(r.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("hello, world\r\n"));

    StubRun t = run_in(folder, "X.EXE", " /T");
    EXPECT_EQ(t.console, banner() + archive_line("C:\\X.EXE", true) + progress_line(2, "A.TXT") + " - okay");
    EXPECT_EQ(t.status, 0);
}
