// selfx extract -d on the names that DOSBox resolves to another directory or to a
// device: made only of dots and blanks, or a device name with blanks in it. The one
// rule the stub takes refuses them here too, so a file extracts alike everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "stub_runner.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

TEST(ExtractCommand, NamesOfDotsAndBlanksAreRefused)
{
    ScratchFolder f;
    fs::create_directories(f.path() / "A" / "B" / "C");
    std::vector<EntrySpec> entries;
    const std::vector<std::string> subdirectories = {"....", ".....", ". .", ".. .", "..  ", "...", " ."};
    for (const std::string& name : subdirectories) {
        entries.push_back({30, name});
        entries.push_back(stored("ESC.TXT", "escaped"));
        entries.push_back({31, ""});
    }
    for (const char* name : {"...", ". .", "   ", " NUL", "C ON.TXT"})
        entries.push_back(stored(name, "refused"));
    entries.push_back(stored("README.", "kept"));
    f.write("EVIL.EXE", self_extracting(archive_of(entries)));

    const Process p = shell(f, Selfx + " extract -o -q -d A/B/C EVIL.EXE");
    EXPECT_EQ(p.status, 1) << p.out;
    for (const std::string& name : subdirectories)
        EXPECT_NE(p.out.find(name + "/: unsafe subdirectory name"), std::string::npos) << name << " in\n" << p.out;
    for (const char* name : {"...: unsafe file name", ". .: unsafe file name", "   : unsafe file name",
                             " NUL: unsafe file name", "C ON.TXT: unsafe file name"})
        EXPECT_NE(p.out.find(name), std::string::npos) << name << " in\n" << p.out;
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(f.path()))
        left.push_back(e.path().lexically_relative(f.path()));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"A", "A/B", "A/B/C", "A/B/C/README.", "EVIL.EXE"}));
}

} // namespace
