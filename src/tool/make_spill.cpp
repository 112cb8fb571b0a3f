/*
 * Collects bytes in memory and moves them all to an unnamed temporary file once a write would pass
 * the bound; from then on each write goes to the file. An open descriptor marks that switch, which
 * is not undone, and the other methods choose their source by it. Bytes can be patched in place
 * before replay hands them out in order.
 */
#include "tool/make_spill.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "tool/make_failure.h"

namespace tool::make {

namespace {

int unnamed_file(const std::string& folder)
{
    const int fd = os::create_unnamed(folder);
    if (fd < 0)
        fail("cannot make a temporary file in " + folder + ": " + std::strerror(errno));
    return fd;
}

void write_all(int fd, const uint8_t* data, size_t size, const std::string& folder)
{
    while (size != 0) {
        const long n = os::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing, yet reports no error, would loop forever, so it is told as a
        // full disk.
        if (n <= 0)
            fail("cannot write a temporary file in " + folder + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        data += n;
        size -= static_cast<size_t>(n);
    }
}

constexpr size_t ReplayPiece = 1 << 20;

} // namespace

Spill::Spill(std::string folder, size_t memory) : folder_(std::move(folder)), memory_(memory) {}

Spill::~Spill()
{
    if (fd_ >= 0)
        os::close(fd_);
}

void Spill::write(const uint8_t* data, size_t size)
{
    size_ += size;
    // The bound is inclusive: with a bound of 10 and 6 bytes held, 4 more stay in memory and 5
    // move everything to the file.
    if (fd_ < 0 && held_.size() + size <= memory_) {
        held_.insert(held_.end(), data, data + size);
        return;
    }
    if (fd_ < 0) {
        fd_ = unnamed_file(folder_);
        write_all(fd_, held_.data(), held_.size(), folder_);
        // Swapping with an empty buffer gives the memory back, which clear() need not do.
        writer::Bytes().swap(held_);
    }
    write_all(fd_, data, size, folder_);
}

// The range must lie within what was already written: the copy into memory checks no bounds.
void Spill::rewrite(uint64_t at, const writer::Bytes& bytes)
{
    if (fd_ < 0)
        std::copy(bytes.begin(), bytes.end(), held_.begin() + static_cast<ptrdiff_t>(at));
    else if (!os::write_at(fd_, at, bytes.data(), bytes.size()))
        fail("cannot write a temporary file in " + folder_ + ": " + std::strerror(errno));
}

void Spill::replay(const std::function<void(const uint8_t*, size_t)>& out) const
{
    if (fd_ < 0) {
        if (!held_.empty())
            out(held_.data(), held_.size());
        return;
    }
    writer::Bytes piece(ReplayPiece);
    if (os::seek(fd_, 0, SEEK_SET) != 0)
        fail("cannot read back a temporary file in " + folder_ + ": " + std::strerror(errno));
    for (uint64_t at = 0; at < size_;) {
        const long n = os::read(fd_, piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), size_ - at)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot read back a temporary file in " + folder_ + ": " + std::strerror(n < 0 ? errno : EIO));
        out(piece.data(), static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
}

} // namespace tool::make
