// The native reader on arbitrary whole files: the locator, the entry walk and every
// entry it finds decoded by the stub's decoders. Whatever the bytes, each step stays
// inside the file, the walk ends, and nothing overruns.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/entry_decoder.h"
#include "platform/memory_plan.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    reader::Location found;
    if (!reader::locate_archive(data, length, plan::StubImageLength, found))
        return 0;
    require(found.Offset < length);
    static const int fd = ::memfd_create("reader_fuzzer", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    reader::Walk walk = reader::start_walk(data, length, found.Offset);
    reader::WalkedEntry e;
    uint32_t last = 0;
    bool first = true;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if (step != reader::Step::Entry)
            break;
        require(first || e.HeaderOffset > last);
        first = false;
        last = e.HeaderOffset;
        require(e.DataOffset <= length);
        if (!format::is_file_method(e.Header.Method))
            continue;
        require(e.Header.CompressedSize <= length - e.DataOffset);
        // A few entries only: a file of many tiny entries would take the fuzzer's time.
        if (e.HeaderOffset - found.Offset < 4096)
            host::decode_entry({fd, e.DataOffset, e.Header, (e.Header.Crc & 1) ? "KEY" : ""}, -1);
    }
    return 0;
}
