// What the page and the module share: the file the person chose, held read-only in
// linear memory, and the callbacks through which the core's output reaches the page.
#pragma once
#include <cstdint>

namespace wasm {

struct FileBytes {
    const uint8_t* Bytes; // the whole file, as the page wrote it
    uint32_t Size;
    uint32_t Position;    // of the next read, as DOS keeps it for an open handle
};

extern FileBytes File;

// Where an entry's decoded bytes collect, behind the file's room in linear memory: a
// chunk at a time, which the page copies out when it is full and when the entry ends,
// so that the module's memory holds the file and one chunk, whatever the entry's size.
struct DecodedBytes {
    uint8_t* Start;
    uint32_t Size;    // in the chunk now
    uint32_t Total;   // of the entry so far
    bool TooLarge;    // the entry passed KeptBytesLimit: its decoding was stopped
};

// Chromium pays for each Blob a download's chunks go into more than for its bytes:
// 16 MB chunks keep 32 MB in about half the time 4 MB ones take.
inline constexpr uint32_t DecodedChunkBytes = 16u << 20;
// The most bytes of one entry the page keeps for a download: 2 GiB - 1, well inside
// what browsers hold (some refuse an ArrayBuffer of 2 GiB). Testing keeps nothing and
// has no limit.
inline constexpr uint32_t KeptBytesLimit = 0x7FFFFFFFu;

// Hands the chunk to the page and starts the next one.
void hand_over_decoded();

extern DecodedBytes Decoded;

// The chunk lies first behind the module's own memory, the file's room behind it: one
// instance serves file after file, and memory the chunk once took serves them all.
uint8_t* decoded_chunk();
inline uint8_t* file_room_start() { return decoded_chunk() + DecodedChunkBytes; }

// Linear memory reaches at least to `end`, grown when it must be; false when the
// browser gives no more.
bool reach(uint64_t end);

// The handles the core is given: the file, and the page's sink for decoded bytes.
inline constexpr uint16_t FileHandle = 5;
inline constexpr uint16_t EntryDataHandle = 6;

} // namespace wasm

// Where wasm-ld ends the module's own memory: what lies behind is the page's.
extern "C" unsigned char __heap_base;

// Imported from the page's JavaScript.
extern "C" {
// A chunk of an entry's decoded bytes, the next ones behind those handed over before;
// in place only until the call returns.
__attribute__((import_module("page"), import_name("entry_data"))) void page_entry_data(const uint8_t* bytes,
                                                                                         uint32_t count);
// Console bytes of the core (code page 437), which only an exit path prints.
__attribute__((import_module("page"), import_name("message"))) void page_message(const uint8_t* bytes,
                                                                                   uint32_t count);
// The core has read the file up to this offset: the page's progress.
__attribute__((import_module("page"), import_name("read_to"))) void page_read_to(uint32_t offset);
}
