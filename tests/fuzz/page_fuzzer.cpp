// The page's program (src/page) over platform/wasm, built for the host and driven as
// worker.js drives it: the module warmed up once, then for each file a fresh memory,
// the file copied into file_room, open_file, the walk read out entry by entry, the
// password applied and the entries decoded, to test or to keep. Whatever the bytes,
// every call returns (no trap), nothing reads or writes outside the page's memory, the
// walk ends, and what a decode hands the page lies in memory and matches the CRC it
// reports.
//
// data[0]: bit 0 keep the bytes (Download) rather than test; bit 1 both, Test all
// then Download all; bit 2 the browser gives little memory; bit 3 a password follows:
// data[1] its length in bytes, then its bytes as the page's UTF-8. The rest is the file.
#include <cstdlib>
#include <cstring>

#include "crc16/crc16.h"
#include "page/entry_decoder.h"
#include "platform/wasm/page.h"
#include "page_memory.h"
#include "reader/entry_walk.h"

extern "C" {
uint8_t* file_room(uint32_t size);
int open_file(uint32_t size);
uint32_t archive_offset();
const char* found_by();
const char* found_why();
int next_entry();
int entry_has_header();
int entry_kind();
int entry_method();
const char* entry_name();
const char* entry_subdirectory();
uint32_t entry_compressed_size();
uint32_t entry_uncompressed_size();
int entry_date();
int entry_time();
int entry_crc();
uint32_t entry_header_offset();
uint32_t entry_skipped_bytes();
uint32_t entry_overrun_bytes();
int entry_unsafe();
const char* method_name(int m);
uint8_t* password_room();
uint32_t password_room_bytes();
int set_password(uint32_t length);
int decode_entry(uint32_t header_offset, int test_only);
int decoded_crc();
int password_bytes();
void warm_up();
}

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// What a browser gives a page, and what it gives when memory is short: the file and
// a little more.
constexpr uint32_t AmpleMemory = 256u << 20;
constexpr uint32_t ShortMemory = 1u << 17;
// Entries decoded for one input, so that a file of many entries keeps the fuzzer fast.
constexpr size_t DecodedEntriesMax = 32;

volatile uint8_t Seen; // keeps the page's reads from being optimised away

// What JavaScript does with a C string of the module: reads it up to its NUL.
void read_text(const char* text)
{
    require(text != nullptr);
    Seen = static_cast<uint8_t>(std::strlen(text));
}

void read_bytes(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        Seen = Seen ^ bytes[i];
}

// The CRC-16 of the chunks page_entry_data hands over for the entry being decoded.
uint16_t ChunksCrc;

void decode_all(const uint32_t* offsets, size_t count, bool keep)
{
    for (size_t i = 0; i < count; ++i) {
        ChunksCrc = 0;
        const int verdict = decode_entry(offsets[i], keep ? 0 : 1);
        require(verdict >= 0 && verdict <= static_cast<int>(wasm::Verdict::TooLarge));
        const uint16_t crc = static_cast<uint16_t>(decoded_crc());
        if (keep && (verdict == static_cast<int>(wasm::Verdict::Good) ||
                     verdict == static_cast<int>(wasm::Verdict::CrcMismatch)))
            require(ChunksCrc == crc);
    }
}

} // namespace

// The page's callbacks, as worker.js answers them.
extern "C" void page_entry_data(const uint8_t* bytes, uint32_t count)
{
    require(count == 0 || page_memory::holds(bytes, count));
    ChunksCrc = crc16::update(ChunksCrc, bytes, count);
}
extern "C" void page_message(const uint8_t* bytes, uint32_t count) { read_bytes(bytes, count); }
extern "C" void page_read_to(uint32_t) {}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    page_memory::reset(AmpleMemory);
    warm_up(); // once, as the Worker does at start
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    const uint8_t options = data[0];
    ++data, --size;
    const uint8_t* password = nullptr;
    uint32_t password_length = 0;
    if (options & 8) {
        if (size == 0)
            return 0;
        password_length = data[0];
        ++data, --size;
        if (password_length > size)
            return 0;
        password = data;
        data += password_length, size -= password_length;
    }
    const uint32_t length = static_cast<uint32_t>(size);

    // open: a new instance, its memory fresh and no password set; the file in its room.
    page_memory::reset(options & 4 ? length + ShortMemory : AmpleMemory);
    require(set_password(0) == 0);
    uint8_t* const room = file_room(length);
    if (room == nullptr)
        return 0; // "too little memory for a file of N bytes"
    require(page_memory::holds(room, length));
    std::memcpy(room, data, length);
    page_memory::poison_from(room + length); // the walk reads the file alone
    if (!open_file(length))
        return 0;
    (void)archive_offset();
    read_text(found_by());
    read_text(found_why());

    // walk
    uint32_t offsets[DecodedEntriesMax];
    size_t listed = 0;
    for (uint32_t steps = 0;; ++steps) {
        require(steps <= length); // the page gives up there: a walk that does not end
        const int step = next_entry();
        if (step == static_cast<int>(reader::Step::EndOfArchive) || step == static_cast<int>(reader::Step::Damaged))
            break;
        require(step == static_cast<int>(reader::Step::Entry) || step == static_cast<int>(reader::Step::Truncated));
        const bool cut = step == static_cast<int>(reader::Step::Truncated);
        if (cut && !entry_has_header())
            break;
        const int kind = entry_kind();
        read_text(entry_name());
        read_text(entry_subdirectory());
        (void)entry_skipped_bytes();
        (void)entry_overrun_bytes();
        (void)entry_date(), (void)entry_time(), (void)entry_unsafe();
        if (kind == 0) {
            const int method = entry_method();
            read_text(method_name(method));
            (void)entry_compressed_size(), (void)entry_uncompressed_size(), (void)entry_crc();
            const uint32_t at = entry_header_offset();
            require(at < length);
            if (listed < DecodedEntriesMax)
                offsets[listed++] = at;
        }
        if (cut)
            break;
    }
    page_memory::unpoison_all(); // the decoded bytes collect behind the file

    // applyPassword: the page checks the room before it writes.
    if (password_length <= password_room_bytes()) {
        if (password_length != 0)
            std::memcpy(password_room(), password, password_length);
        const int said = set_password(password_length);
        require(said >= 0 && said <= 2);
    }
    (void)password_bytes();

    // Test all, Download all, or both in turn.
    if (options & 2) {
        decode_all(offsets, listed, false);
        decode_all(offsets, listed, true);
    } else {
        decode_all(offsets, listed, options & 1);
    }
    return 0;
}
