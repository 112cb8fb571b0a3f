// What the host's services keep while they act on a machine (machine.h): the machine,
// the open files, and the program as it was loaded. Private to platform/host.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "machine.h"

namespace host {

// DOS error codes, as the services report them.
namespace error {
inline constexpr uint16_t FileNotFound = 2;
inline constexpr uint16_t PathNotFound = 3;
inline constexpr uint16_t NoHandles = 4;
inline constexpr uint16_t AccessDenied = 5;
inline constexpr uint16_t InvalidHandle = 6;
} // namespace error

inline constexpr uint16_t FirstFileHandle = 5;
inline constexpr uint16_t HandleCount = 20;

// A file the caller holds mapped whole (adopt_held_file), read from there.
struct HeldFile {
    const uint8_t* bytes = nullptr; // nullptr: not held
    uint64_t size = 0;
};

struct ServicesState {
    Machine* machine = nullptr;
    int files[HandleCount];          // host descriptors, -1 when free
    uint64_t positions[HandleCount]; // each file's offset, so that asking it costs no call
    HeldFile held[HandleCount];
    uint8_t prefix[256];
    std::vector<uint8_t> environment;
    std::vector<uint8_t> image;
    uint16_t allocated_end = 0;      // paragraph after the last block given out by 48h
    uint64_t file_bytes_written = 0;
    uint32_t file_reads = 0;
    std::jmp_buf exit;
};

extern ServicesState Current;

inline Machine& machine() { return *Current.machine; }

} // namespace host
