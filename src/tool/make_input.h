// One input file of selfx make read whole, or from its start in pieces: exactly the
// bytes it held when the walk of the inputs found it, or a Failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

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
    uint16_t crc = 0; // as InputReader gives it
    writer::ByteView view() const { return {bytes.data(), size}; }
};

// A file that changed since it was found, or while it is read, is refused, since what
// came out of it could be torn.
FileBytes read_input(const std::filesystem::path& path, const Found& found);

// The same file read in pieces, and checked the same way: a read that reaches the end
// is one of the bytes found, and gives their CRC. A large file is read so once to count
// what each method makes of it and again to code it.
class InputReader : public writer::ByteSource {
public:
    InputReader(const std::filesystem::path& path, const Found& found);
    ~InputReader() override;
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    size_t read(uint8_t* into, size_t most) override;
    // The CRC of the bytes read so far, by the fold the stub's host build takes it with.
    uint16_t crc() const { return crc_; }

private:
    size_t read_some(uint8_t* into, size_t count);
    Found now() const;

    std::string path_;
    Found found_;
    int fd_ = -1;
    uint64_t read_ = 0;
    uint16_t crc_ = 0;
};

} // namespace tool::make
