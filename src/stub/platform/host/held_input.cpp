// Held bytes on the host: a file the hosted program holds mapped (adopt_held_file),
// handed out in place. Behind the reads, every megabyte, the pages already
// passed over leave the mapping (the file's pages stay in the page cache), so that
// writing out a large stored file does not make it resident in the process.
#include "crc16/folded.h"
#include "handles.h"
#include "os/os.h"
#include "platform/platform.h"
#include "services_state.h"

namespace {

constexpr uint64_t GiveBackBytes = 1u << 20; // a multiple of any page size
// What take gives at once: a stored file goes out in writes of 64 KB, which the page
// cache takes as whole 64 KB folios where the file's offsets are multiples of it (a
// write of 65,024 bytes takes half again as long, one of 32 KB a third longer).
constexpr uint32_t PieceBytes = 64 * 1024;

// How far the mapping was given back, kept from entry to entry of the same file, whose
// entries are read front to back: a read before that mark is of another file (or one
// mapped again at the same place), which starts over.
struct GivenBack {
    const uint8_t* bytes = nullptr;
    uint64_t end = 0;
} Given;

void give_back_before(const host::HeldFile& file, uint64_t offset)
{
    const uint64_t end = offset / GiveBackBytes * GiveBackBytes;
    if (Given.bytes != file.bytes || offset < Given.end)
        Given = {file.bytes, 0};
    if (end < Given.end + GiveBackBytes)
        return;
    os::pass_over(file.bytes + Given.end, end - Given.end);
    Given.end = end;
}

} // namespace

namespace held {

const uint8_t* take(uint16_t handle, uint32_t& n)
{
    host::HeldFile* file = host::held_file(handle);
    if (!file)
        return nullptr;
    uint64_t& at = host::Current.positions[handle];
    if (at >= file->size)
        return nullptr;
    give_back_before(*file, at);
    if (n > PieceBytes)
        n = PieceBytes;
    if (n > file->size - at)
        n = static_cast<uint32_t>(file->size - at);
    const uint8_t* p = file->bytes + at;
    at += n;
    return p;
}

uint16_t crc16_of(const uint8_t* p, uint32_t n, uint16_t crc) { return crc16::fastest(p, n, crc); }

} // namespace held
