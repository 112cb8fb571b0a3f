// The MS-DOS services the stub relies on, one function per INT 21h function used,
// plus the program segment prefix and the far block that holds the OutputBuffer.
// platform/dos implements them with INT 21h, platform/host over POSIX with a
// simulated DOS machine, platform/wasm over the one file a page hands in. Each of the
// three builds links exactly one implementation.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

// Carry flag and AX as DOS returns them: when !ok, value is the DOS error code.
struct Result {
    bool ok;
    uint16_t value;
};

inline constexpr uint16_t StdIn = 0;
inline constexpr uint16_t StdOut = 1;

inline constexpr uint8_t OpenRead = 0x00;
inline constexpr uint8_t DenyNone = 0x40;
inline constexpr uint8_t SeekFromStart = 0;
inline constexpr uint8_t SeekFromCurrent = 1;

void display_output(uint8_t c);                                  // 02h
// 0Ch with 0Ah: discard type-ahead, then read a line into block (capacity, count, text).
void flush_and_read_line(uint8_t* block);
uint8_t get_version_major();                                     // 30h
void make_directory(const char* path);                           // 39h
Result create_file(const char* name);                            // 3Ch, attribute 0
Result open_file(const char* name, uint8_t mode);                // 3Dh
void close_file(uint16_t handle);                                // 3Eh
Result read_file(uint16_t handle, uint8_t* buffer, uint16_t count);       // 3Fh
Result write_file(uint16_t handle, const uint8_t* buffer, uint16_t count); // 40h, near buffer
// 40h from offset 0 of a far block (the OutputBuffer).
Result write_far(uint16_t handle, uint16_t segment, uint16_t count);
// 42h; on success *position holds the new 32-bit file position.
bool move_file_pointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* position);
Result allocate_memory(uint16_t paragraphs);                     // 48h: segment, or largest free
bool resize_program_block(uint16_t paragraphs);                  // 4Ah on the program's block
[[noreturn]] void terminate(uint8_t status);                     // 4Ch
bool set_file_date_time(uint16_t handle, uint16_t time, uint16_t date); // 57h/01h

// The 128-byte command tail record at offset 80h of the program segment prefix.
uint8_t* command_tail();
// Byte `offset` of the environment block named at offset 2Ch of the prefix.
uint8_t environment_byte(uint16_t offset);
// The stub's load image in memory; its descriptor (format/stub_image.h) is where the
// loader put it.
const uint8_t* load_image();
// Whether the image as it came from disk passes its self-check: a CRC-16 over all of
// its StubImageLength bytes, the field that holds it read as 0. The DOS entry code
// checks before it unpacks the image, and never starts the program when the check
// fails, so on DOS this holds whenever it is asked.
bool image_intact();

} // namespace dos
