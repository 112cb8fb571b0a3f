// The native reader on arbitrary whole files: the locator, the entry walk and every
// entry it finds decoded by the stub's decoders. Whatever the bytes, each step stays
// inside the file, the walk ends, nothing overruns, the locator's place is what it says
// it is, and the work stays within a few headers per byte.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "host/host.h"
#include "platform/memory_plan.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "reader/header_check.h"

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
    const uint64_t before = reader::headers_examined();
    const bool located = reader::locate_archive(data, length, plan::StubImageLength, found);
    require(reader::headers_examined() - before <= 4ull * length + 16);
    if (!located)
        return 0;
    require(found.Offset < length);
    if (found.How == reader::FoundBy::Scan)
        require(reader::whole_entry_at(data, length, found.Offset) || reader::lone_entry_at(data, length, found.Offset));
    if (found.Whole)
        require(reader::chain_entries(data, length, found.Offset, false) >= 0);
    if (found.Why == reader::Preference::Covers) {
        // The place it won over lies on its chain.
        reader::HeaderAt h;
        uint32_t at = found.Offset;
        while (at < found.OtherOffset && reader::check_header(data, length, at, h, false) == reader::HeaderCheck::Plausible &&
               h.Header.Method != format::method::EndOfArchive)
            at = h.Next;
        require(at == found.OtherOffset);
    }
    char why[160];
    require(reader::preference_text(found, why, sizeof why) < sizeof why);
    static const int fd = ::memfd_create("reader_fuzzer", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    reader::Walk walk = reader::start_walk(data, length, found.Offset);
    reader::WalkedEntry e;
    uint32_t last = 0;
    bool first = true;
    uint64_t entries = 0;
    const uint64_t walked = reader::headers_examined();
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        require(reader::headers_examined() - walked <= 4ull * length + 2 * ++entries + 16);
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
