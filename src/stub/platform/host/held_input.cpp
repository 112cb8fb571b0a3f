// Held bytes on the host: a file the hosted program holds mapped (adopt_held_file),
// handed out in place. Behind the reads, every megabyte, the pages already
// passed over leave the mapping (the file's pages stay in the page cache), so that
// writing out a large stored file does not make it resident in the process.
#include "crc16/folded.h"
#include "handles.h"
#include "os/read_window.h"
#include "platform/platform.h"
#include "services_state.h"

namespace {

// What take gives at once: a stored file goes out in writes of 64 KB, which the page
// cache takes as whole 64 KB folios where the file's offsets are multiples of it (a
// write of 65,024 bytes takes half again as long, one of 32 KB a third longer).
constexpr uint32_t PieceBytes = 64 * 1024;

// Kept from entry to entry of the same file, whose entries are read front to back.
os::ReadWindow Window;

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
    Window.reached(file->bytes, file->size, at);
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
