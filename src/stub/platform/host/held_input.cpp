// A file the hosted program holds (adopt_held_file), on the host. Its reads copy from
// the mapping; behind them, every megabyte, the pages already passed over leave it (the
// file's pages stay in the page cache), so that reading a large file does not make it
// resident in the process. A stored entry's bytes (held::take) are read out of the page
// cache instead, a piece at a time into one buffer that stays in the cache for the CRC
// and the write: on a large file that costs less than the faults of the mapping (one
// every 64 KB, and the pages given back one by one).
#include "crc16/folded.h"
#include "handles.h"
#include "os/os.h"
#include "os/read_window.h"
#include "platform/platform.h"
#include "services_state.h"

namespace {

// Kept from entry to entry of the same file, whose entries are read front to back.
os::ReadWindow Window;

// What take gives at once: a multiple of 64 KB, the folio a page cache takes whole where
// the written file's offsets are multiples of it (a write of 65,024 bytes takes half
// again as long as one of 64 KB), and a size that stays in a core's own cache. A piece
// lies as far into a page of the buffer as its bytes lie into a page of the archive:
// the copy out of the page cache runs slower between offsets that differ in a page.
constexpr uint32_t PieceBytes = 256 * 1024;
constexpr uint32_t PageBytes = 4096;
alignas(PageBytes) uint8_t Piece[PieceBytes + PageBytes];

} // namespace

namespace host {

const uint8_t* read_held(uint16_t handle, uint32_t& n)
{
    HeldFile* file = held_file(handle);
    if (!file)
        return nullptr;
    uint64_t& at = Current.positions[handle];
    if (at >= file->size)
        return nullptr;
    Window.reached(file->bytes, file->size, at);
    if (n > file->size - at)
        n = static_cast<uint32_t>(file->size - at);
    const uint8_t* p = file->bytes + at;
    at += n;
    return p;
}

} // namespace host

namespace held {

const uint8_t* take(uint16_t handle, uint32_t& n)
{
    host::HeldFile* file = host::held_file(handle);
    if (!file)
        return nullptr;
    uint64_t& at = host::Current.positions[handle];
    if (at >= file->size)
        return nullptr;
    uint64_t want = file->size - at;
    want = want < n ? want : n;
    want = want < PieceBytes ? want : PieceBytes;
    uint8_t* const piece = Piece + at % PageBytes;
    const long got = os::read_at(host::Current.files[handle], at, piece, want);
    if (got <= 0)
        return nullptr;
    n = static_cast<uint32_t>(got);
    at += n;
    return piece;
}

uint16_t crc16_of(const uint8_t* p, uint32_t n, uint16_t crc) { return crc16::fastest(p, n, crc); }

} // namespace held
