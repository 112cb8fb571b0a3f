// Where the reads of a file have come to, told to whoever holds its bytes. The tool,
// which holds the file mapped, gives back the pages behind, and those a look far ahead
// took, so that walking an archive of many small files, which reads a header on every
// page, keeps little of it in memory. The reads go mostly forward; one behind takes its
// page again. Freestanding: functions and their context; none where the bytes are plain
// memory.
#pragma once
#include <cstdint>

namespace reader {

struct ReadProgress {
    void (*reached)(void* context, uint32_t at); // the reads have come to `at`
    void (*looked)(void* context, uint32_t at);  // a header was read at `at`, ahead of them
    void* context;
};

// A scan tells where it is once every ScanStep bytes, a walk at every header.
constexpr uint32_t ScanStep = 1u << 16;

inline void reached(const ReadProgress* progress, uint32_t at)
{
    if (progress)
        progress->reached(progress->context, at);
}

inline void looked(const ReadProgress* progress, uint32_t at)
{
    if (progress)
        progress->looked(progress->context, at);
}

} // namespace reader
