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

// Where an entry's decoded bytes collect, behind the file's room in linear memory, so
// that the page copies them out once, when the entry is done.
struct DecodedBytes {
    uint8_t* Start;
    uint32_t Size;
};

extern DecodedBytes Decoded;

// The first byte behind the room the page's file takes; the start of the free memory
// before a file is opened.
extern uint8_t* FileRoomEnd;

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
// A block of an entry's decoded bytes, just put behind the ones before it at
// Decoded.Start; in place until the next entry is decoded or memory grows.
__attribute__((import_module("page"), import_name("entry_data"))) void page_entry_data(const uint8_t* bytes,
                                                                                         uint32_t count);
// Console bytes of the core (code page 437), which only an exit path prints.
__attribute__((import_module("page"), import_name("message"))) void page_message(const uint8_t* bytes,
                                                                                   uint32_t count);
// The core has read the file up to this offset: the page's progress.
__attribute__((import_module("page"), import_name("read_to"))) void page_read_to(uint32_t offset);
}
