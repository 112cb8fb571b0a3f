// The DOS services in the browser. One file is open, the one the page handed in, and it
// is read-only; decoded bytes and console bytes go out through the page's callbacks.
// Nothing else exists: no directory, no keyboard, no other file.
#include "crc16/lanes.h"
#include "page.h"
#include "platform/dos_services.h"
#include "platform/memory_plan.h"
#include "platform/platform.h"

extern "C" {
uint8_t ReadBuffer[plan::ReadBufferMax];
uint8_t DecoderWorkArea[plan::WorkAreaBytes];
}

namespace wasm {

FileBytes File;
DecodedBytes Decoded;

uint8_t* decoded_chunk()
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(&__heap_base) + 15) & ~15u);
}

bool reach(uint64_t end)
{
    constexpr uint64_t PageBytes = 65536;
    const uint64_t pages_needed = (end + PageBytes - 1) / PageBytes;
    const uint64_t pages = __builtin_wasm_memory_size(0);
    if (pages_needed <= pages)
        return true;
    return end <= 0xFFFFFFFFu &&
           __builtin_wasm_memory_grow(0, static_cast<uint32_t>(pages_needed - pages)) != static_cast<uint32_t>(-1);
}

void hand_over_decoded()
{
    if (Decoded.Size != 0)
        page_entry_data(Decoded.Start, Decoded.Size);
    Decoded.Size = 0;
}

} // namespace wasm

// Far memory is the one OutputBuffer, as large as a 16-bit count can describe.
uint8_t flat::FarMemory[65536];

namespace {

namespace error {
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
inline constexpr uint16_t InsufficientMemory = 8;
} // namespace error

uint8_t CommandTail[128];
uint8_t LoadImage[plan::StubImageLength];

} // namespace

namespace dos {

using wasm::File;

void display_output(uint8_t c) { page_message(&c, 1); }

void flush_and_read_line(uint8_t* block) { block[1] = 0; } // no keyboard: Enter alone

uint8_t get_version_major() { return 5; }

void make_directory(const char*) {}

Result create_file(const char*) { return {false, error::AccessDenied}; }

Result open_file(const char*, uint8_t) { return {false, error::FileNotFound}; }

void close_file(uint16_t) {}

Result read_file(uint16_t handle, uint8_t* buffer, uint16_t count)
{
    if (handle != wasm::FileHandle)
        return {false, error::InvalidHandle};
    const uint32_t left = File.Position < File.Size ? File.Size - File.Position : 0;
    const uint16_t n = count < left ? count : static_cast<uint16_t>(left);
    __builtin_memcpy(buffer, File.Bytes + File.Position, n);
    File.Position += n;
    page_read_to(File.Position);
    return {true, n};
}

Result write_file(uint16_t handle, const uint8_t* buffer, uint16_t count)
{
    if (handle != StdOut)
        return {false, error::AccessDenied};
    page_message(buffer, count);
    return {true, count};
}

Result write_far(uint16_t handle, uint16_t segment, uint16_t count)
{
    using wasm::Decoded;
    if (handle != wasm::EntryDataHandle)
        return {false, error::AccessDenied};
    if (count > wasm::KeptBytesLimit - Decoded.Total) {
        Decoded.TooLarge = true;
        return {false, error::InsufficientMemory};
    }
    if (count > wasm::DecodedChunkBytes - Decoded.Size)
        wasm::hand_over_decoded();
    __builtin_memcpy(Decoded.Start + Decoded.Size, far::address(segment, 0), count);
    Decoded.Size += count;
    Decoded.Total += count;
    return {true, count};
}

bool move_file_pointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* position)
{
    if (handle != wasm::FileHandle)
        return false;
    File.Position = method == SeekFromStart ? offset : File.Position + offset;
    *position = File.Position;
    return true;
}

Result allocate_memory(uint16_t) { return {false, error::InsufficientMemory}; }

bool resize_program_block(uint16_t) { return true; }

// The page's calls never reach an exit path with a readable file and a sink that takes
// every byte; should one be reached, the trap ends the call and the page reports it.
void terminate(uint8_t) { __builtin_trap(); }

bool set_file_date_time(uint16_t, uint16_t, uint16_t) { return true; }

uint8_t* command_tail() { return CommandTail; }

uint8_t environment_byte(uint16_t) { return 0; }

const uint8_t* load_image() { return LoadImage; }

// The page decodes entries of a file it was handed; no image of its own runs here.
bool image_intact() { return true; }

} // namespace dos

namespace far {

uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    return crc16::update_lanes(address(segment, 0), count, crc);
}

} // namespace far

// The page hands its file in whole, but reads it as DOS would.
namespace held {

const uint8_t* take(uint16_t, uint32_t&) { return nullptr; }
Written write(uint16_t, const uint8_t*, uint32_t) { return {false, 0}; }
uint16_t crc16_of(const uint8_t* p, uint32_t n, uint16_t crc) { return crc16::update_lanes(p, n, crc); }

} // namespace held
