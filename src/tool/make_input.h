// One input file of selfx make read whole: exactly the bytes it held when the walk
// of the inputs found it, or a Failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "os/os.h"

#include "writer/encoders.h"
#include "writer/large_buffer.h"

namespace tool::make {

// A file as it was when it was found: it must be so still when it is read.
struct Found {
    uint64_t size = 0;
    int64_t mtime_seconds = 0;
    long mtime_nanoseconds = 0;
    bool operator==(const Found& o) const = default;
};

inline Found found_of(const os::Status& st) { return {st.size, st.mtime_seconds, st.mtime_nanoseconds}; }

// A file's bytes, in memory that is not filled with zeros first only to be read over.
struct FileBytes {
    writer::LargeBuffer<uint8_t> bytes;
    size_t size = 0;
    writer::ByteView view() const { return {bytes.data(), size}; }
};

// A file that changed since it was found, or while it is read, is refused, since what
// came out of it could be torn.
FileBytes read_input(const std::filesystem::path& path, const Found& found);

} // namespace tool::make
