// The OutputBuffer's block store against its byte store: put_bytes must flush exactly
// when put_byte, byte by byte, would, since the tests of the decoders that use it pin
// when a refused write is met.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "output/output_buffer.h"
#include "platform/host/machine.h"
#include "run/run_context.h"

namespace {

struct Case {
    uint16_t capacity;
    std::vector<uint32_t> blocks;        // bytes handed over in turn
    std::optional<uint64_t> fails_after; // file writes fail once this many bytes went out
};

// What storing the blocks did: the answer for each block, and the file's size after it;
// then the file and the CRC after the final flush.
struct Trace {
    std::vector<bool> answers;
    std::vector<off_t> sizes;
    std::vector<uint8_t> file;
    uint16_t crc = 0;
    bool operator==(const Trace&) const = default;
};

Trace store(const Case& c, bool by_blocks)
{
    host::Machine machine;
    machine.faults.write_fails_after = c.fails_after;
    host::enter_machine(machine);
    const int fd = ::memfd_create("output", 0);
    Run = RunState{};
    output::reset();
    Output.OutputSegment = 0x1000;
    Output.OutputCapacity = c.capacity;
    output::start_entry(*host::adopt_file(fd));

    Trace t;
    uint8_t next = 0;
    for (uint32_t n : c.blocks) {
        std::vector<uint8_t> block(n);
        for (uint8_t& b : block)
            b = next++;
        bool ok = true;
        if (by_blocks)
            ok = output::put_bytes(block.data(), n);
        else
            for (uint32_t i = 0; i < n && ok; ++i)
                ok = output::put_byte(block[i]);
        t.answers.push_back(ok);
        t.sizes.push_back(::lseek(fd, 0, SEEK_END));
    }
    output::flush_output();
    t.crc = Output.RunningCrc;
    t.file.resize(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, t.file.data(), t.file.size(), 0), static_cast<ssize_t>(t.file.size()));
    host::leave_machine();
    ::close(fd);
    return t;
}

TEST(OutputBuffer, PutBytesFlushesAsPutByteDoes)
{
    const Case cases[] = {
        {8, {8}, {}},                 // a block that fills the buffer: no flush yet
        {8, {8, 1}, {}},              // the next byte flushes it
        {8, {3, 5, 0, 8, 2}, {}},     // blocks that end on the buffer's end, and an empty one
        {8, {20}, {}},                // one block over several buffers
        {8, {16}, {}},                // ... ending on a buffer's end
        {65024, {70000, 65024}, {}},  // more than 16 bits at once
        {8, {20}, 8},                 // the second flush is refused: the rest is dropped
        {8, {8, 4, 8}, 0},            // refused at the first flush, then at the next
        {8, {5, 5, 5, 5}, 8},
    };
    for (const Case& c : cases) {
        const Trace by_bytes = store(c, false);
        const Trace by_blocks = store(c, true);
        EXPECT_EQ(by_blocks, by_bytes) << "capacity " << c.capacity << ", " << c.blocks.size() << " blocks, first "
                                       << c.blocks[0];
    }
}

} // namespace
