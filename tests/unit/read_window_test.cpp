#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "os/read_window.h"
#include "stub_runner.h"

namespace {

// The window gives pages back by the megabyte and a look by two: at the end of a file
// of whole pages, memory of the process's own that lies right behind the mapping is
// never given back with it (which would lose what it holds).
TEST(ReadWindow, GivesBackNothingBehindTheMapping)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = (size_t{3} << 20) + 5 * page; // whole pages, not whole megabytes
    testing_support::ScratchFolder folder;
    const std::string path = (folder.path() / "FILE").string();
    std::ofstream(path, std::ios::binary) << std::string(size, 'a');

    // As far behind as a two-megabyte give-back could reach.
    const size_t mine = size_t{4} << 20;
    void* room = ::mmap(nullptr, size + mine, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto* bytes = static_cast<uint8_t*>(::mmap(room, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0));
    ASSERT_EQ(static_cast<void*>(bytes), room);
    uint8_t* behind = bytes + size;
    std::memset(behind, 0x5A, mine);

    os::ReadWindow window;
    window.reached(bytes, size, 0);
    window.looked(size - 10, 29);             // a header cut by the end of the file
    window.reached(bytes, size, size - 10);   // the reads at the end
    window.reached(bytes, size, 0);           // and back to the start
    EXPECT_EQ(bytes[size - 1], 'a');
    for (size_t i = 0; i < mine; ++i)
        ASSERT_EQ(behind[i], 0x5A) << i;
    ::munmap(room, size + mine);
    ::close(fd);
}

} // namespace
