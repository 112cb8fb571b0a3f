// Every input a fuzz target ever broke on, replayed: each must now run to its end
// with every property kept. A file named decoder_M_* is entry data for method M;
// any other is a whole archive with its options byte first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_driver.h"

TEST(FuzzRegressions, EverySavedFindingRunsClean)
{
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_REGRESSIONS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        if (name.rfind("decoder_", 0) == 0)
            fuzzing::run_entry_data(static_cast<uint8_t>(name[8] - '0'), bytes.data(), bytes.size());
        else
            fuzzing::run_archive_bytes(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u); // the folder is there and holds the findings
}
