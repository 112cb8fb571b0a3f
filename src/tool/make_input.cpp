#include "tool/make_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "tool/make_failure.h"

namespace tool::make {

FileBytes read_input(const std::filesystem::path& file, const Found& found)
{
    const std::string path = os::text_of(file);
    const int fd = os::open_read(path);
    if (fd < 0)
        fail(path + ": cannot be read: " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { os::close(fd); }
    } closer{fd};
    const auto now = [&] {
        const os::Status st = os::status_of(fd);
        if (st.kind == os::Kind::Missing)
            fail(path + ": cannot be read: " + std::strerror(errno));
        return found_of(st);
    };
    if (now() != found)
        fail(path + ": changed since it was found (its size or time is not what it was)");
    const size_t size = static_cast<size_t>(found.size);
    FileBytes bytes{writer::LargeBuffer<uint8_t>(size), 0};
    auto read_some = [&](uint8_t* into, size_t count) {
        for (;;) {
            const long n = os::read(fd, into, std::min<size_t>(count, size_t{1} << 30));
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR)
                fail(path + ": read error: " + std::strerror(errno));
        }
    };
    while (bytes.size < size) {
        const size_t n = read_some(bytes.bytes.data() + bytes.size, size - bytes.size);
        if (n == 0)
            fail(path + ": shrank while it was read: it ended after " + std::to_string(bytes.size) + " of its " +
                 std::to_string(size) + " bytes");
        bytes.size += n;
    }
    uint8_t more;
    if (read_some(&more, 1) != 0)
        fail(path + ": grew while it was read: it holds more than its " + std::to_string(size) + " bytes");
    if (now() != found)
        fail(path + ": changed while it was read (its size or time is not what it was)");
    return bytes;
}

} // namespace tool::make
