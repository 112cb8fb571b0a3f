// Stand-ins for the DOS services, so that the core links alone with no library:
// anything else it needs from outside fails the link.
#include <cstddef>
#include <cstdint>

#include "platform/dos_services.h"
#include "platform/memory_plan.h"
#include "platform/platform.h"

namespace flat {
// Declared with no bound and completed by the definition below as 16 bytes: enough to resolve the
// symbol.
extern uint8_t FarMemory[];
uint8_t FarMemory[16];
} // namespace flat

extern "C" {
uint8_t ReadBuffer[plan::ReadBufferMax];
uint8_t DecoderWorkArea[plan::WorkAreaBytes];
// Compilers may emit calls to these four even for freestanding code, so they need definitions
// here. The first three return the destination, as the standard functions do, but move no bytes.
void* memcpy(void* d, const void*, size_t) { return d; }
void* memmove(void* d, const void*, size_t) { return d; }
void* memset(void* d, int, size_t) { return d; }
int memcmp(const void*, const void*, size_t) { return 0; }
}

namespace dos {
void display_output(uint8_t) {}
void flush_and_read_line(uint8_t*) {}
uint8_t get_version_major() { return 5; }
void make_directory(const char*) {}
Result create_file(const char*) { return {false, 0}; }
Result open_file(const char*, uint8_t) { return {false, 0}; }
void close_file(uint16_t) {}
Result read_file(uint16_t, uint8_t*, uint16_t) { return {false, 0}; }
Result write_file(uint16_t, const uint8_t*, uint16_t) { return {false, 0}; }
Result write_far(uint16_t, uint16_t, uint16_t) { return {false, 0}; }
// Leaves the uint32_t it is given a pointer to unwritten, so a caller has only the false to go by.
bool move_file_pointer(uint16_t, uint8_t, uint32_t, uint32_t*) { return false; }
Result allocate_memory(uint16_t) { return {false, 0}; }
bool resize_program_block(uint16_t) { return false; }
void terminate(uint8_t) { for (;;) {} }
bool set_file_date_time(uint16_t, uint16_t, uint16_t) { return false; }
// Static storage starts zeroed; in the DOS layout, where a length byte comes first, that is an
// empty tail. load_image returns the same 128 bytes.
static uint8_t Tail[128];
uint8_t* command_tail() { return Tail; }
uint8_t environment_byte(uint16_t) { return 0; }
const uint8_t* load_image() { return Tail; }
bool image_intact() { return true; }
} // namespace dos

namespace far {
// Hands back the starting value, as a CRC over no bytes would: 0x1234 in, 0x1234 out.
uint16_t crc16_of_block(uint16_t, uint16_t, uint16_t crc) { return crc; }
} // namespace far

namespace held {
// The count passed by reference stays as the caller set it; only the null pointer tells the
// outcome.
const uint8_t* take(uint16_t, uint32_t&) { return nullptr; }
Written write(uint16_t, const uint8_t*, uint32_t) { return {false, 0}; }
uint16_t crc16_of(const uint8_t*, uint32_t, uint16_t crc) { return crc; }
} // namespace held
