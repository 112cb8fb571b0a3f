// The engine first runs a module's code through a quick compiler, and compiles a
// function fully only once it has run for a while; a call already under way keeps the
// quick code to its end. A large entry is decoded in one call, so without this it
// would run slowly from start to end. Here the decoders that large files use run over
// a block of zero codes (a valid stream of literal bytes) once, before a person's file
// arrives, so that the file gets the full compiler's code. The chunk that decoded bytes
// collect in is written through once too: the system maps fresh memory page by page as
// it is first written, and the page keeps this instance for the files to come.
#include "format/entry_header.h"
#include "format/lzw_widths.h"
#include "page/entry_decoder.h"
#include "platform/wasm/page.h"

namespace {

inline constexpr uint32_t WarmUpDataBytes = 512 * 1024;

uint8_t WarmUpEntry[format::FullHeaderBytes + WarmUpDataBytes];

struct WarmUpMethod {
    uint8_t Method;
    uint8_t FirstByte; // what the data must open with
};

constexpr WarmUpMethod WarmUpMethods[] = {
    {format::method::Squashed, 0},
    {format::method::CrunchedDynamic, format::CrunchedDynamicWidth},
    {format::method::Stored, 0},
};

} // namespace

extern "C" __attribute__((export_name("warm_up"))) void warm_up()
{
    const wasm::FileBytes person = wasm::File;
    for (const WarmUpMethod& m : WarmUpMethods) {
        format::EntryHeader h{};
        h.Method = m.Method;
        h.Name[0] = 'W';
        h.CompressedSize = WarmUpDataBytes;
        const uint8_t length = format::serialise_header(h, WarmUpEntry);
        WarmUpEntry[length] = m.FirstByte;
        wasm::File = {WarmUpEntry, static_cast<uint32_t>(length + WarmUpDataBytes), 0};
        uint16_t crc;
        wasm::decode_entry_at(0, false, &crc);
        wasm::decode_entry_at(0, true, &crc);
    }
    wasm::File = person;
    if (wasm::reach(reinterpret_cast<uintptr_t>(wasm::file_room_start())))
        __builtin_memset(wasm::decoded_chunk(), 0, wasm::DecodedChunkBytes);
}
