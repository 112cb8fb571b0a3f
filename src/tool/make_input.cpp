/*
 * Reads an input through one descriptor and holds it to the size and modification time seen
 * earlier, at opening and again at the end. The count and the CRC grow with each piece that is
 * read. A caller must go on until a read gives 0, as the whole-file helper does, because the last
 * checks are made only then.
 */
#include "tool/make_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "crc16/folded.h"
#include "tool/make_failure.h"

namespace tool::make {

InputReader::InputReader(const std::filesystem::path& file, const Found& found)
    : path_(os::text_of(file)), found_(found)
{
    fd_ = os::open_read(path_);
    if (fd_ < 0)
        fail(path_ + ": cannot be read: " + std::strerror(errno));
    if (now() != found_) {
        // A constructor that throws gets no destructor call, so the descriptor is closed here
        // first.
        os::close(fd_);
        fail(path_ + ": changed since it was found (its size or time is not what it was)");
    }
}

InputReader::~InputReader() { os::close(fd_); }

Found InputReader::now() const
{
    const os::Status st = os::status_of(fd_);
    if (st.kind == os::Kind::Missing)
        fail(path_ + ": cannot be read: " + std::strerror(errno));
    return found_of(st);
}

size_t InputReader::read_some(uint8_t* into, size_t count)
{
    for (;;) {
        // At most 1 GiB a call, so the count fits even a 32-bit long.
        const long n = os::read(fd_, into, std::min<size_t>(count, size_t{1} << 30));
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            fail(path_ + ": read error: " + std::strerror(errno));
    }
}

size_t InputReader::read(uint8_t* into, size_t most)
{
    const uint64_t size = found_.size;
    // Everything found has been read, at once for an empty file; one byte more is asked for, since
    // only that shows growth.
    if (read_ == size) {
        uint8_t more;
        if (read_some(&more, 1) != 0)
            fail(path_ + ": grew while it was read: it holds more than its " + std::to_string(size) + " bytes");
        if (now() != found_)
            fail(path_ + ": changed while it was read (its size or time is not what it was)");
        return 0;
    }
    const size_t n = read_some(into, static_cast<size_t>(std::min<uint64_t>(most, size - read_)));
    if (n == 0)
        fail(path_ + ": shrank while it was read: it ended after " + std::to_string(read_) + " of its " +
             std::to_string(size) + " bytes");
    read_ += n;
    crc_ = crc16::fastest(into, static_cast<uint32_t>(n), crc_);
    return n;
}

FileBytes read_input(const std::filesystem::path& file, const Found& found)
{
    InputReader reader(file, found);
    const size_t size = static_cast<size_t>(found.size);
    FileBytes bytes{writer::LargeBuffer<uint8_t>(size), 0};
    while (bytes.size < size)
        bytes.size += reader.read(bytes.bytes.data() + bytes.size, size - bytes.size);
    // The loop stops at the last byte, short of the read that gives 0; an empty file skips it
    // altogether.
    uint8_t end;
    reader.read(&end, 1); // the checks at the end
    bytes.crc = reader.crc();
    return bytes;
}

} // namespace tool::make
