#include "tool/new_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "tool/pending_temp.h"

namespace tool {

namespace {

// A nameless file is linked in by its /proc/self/fd name, which needs /proc.
bool can_link_by_descriptor()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

bool link_in(int fd, int folder, const std::string& name)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

NewFile::NewFile(int folder_fd, const std::string& name, bool replacing) : folder_(folder_fd), name_(name)
{
    if (!replacing && can_link_by_descriptor()) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Not every file system makes one (EOPNOTSUPP; EISDIR before Linux 3.11).
        if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return;
    }
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    // A signal from here until the rename or the removal removes the temporary file.
    const SignalsHeld held;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = "." + name + ".selfx-" + std::to_string(random() % 1000000);
        fd_ = ::openat(folder_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ >= 0)
        guard_temp(folder_, temp_);
    else
        temp_.clear();
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        discard();
}

bool NewFile::keep()
{
    if (temp_.empty()) {
        if (!link_in(fd_, folder_, name_)) {
            const int why = errno;
            discard();
            errno = why;
            return false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0)
            return true;
        // What the close reports may be data that never reached the disk.
        const int why = errno;
        ::unlinkat(folder_, name_.c_str(), 0);
        errno = why;
        return false;
    }
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    const SignalsHeld held;
    if (closed && ::renameat(folder_, temp_.c_str(), folder_, name_.c_str()) == 0) {
        release_temp();
        return true;
    }
    const int why = errno;
    ::unlinkat(folder_, temp_.c_str(), 0);
    release_temp();
    errno = why;
    return false;
}

void NewFile::discard()
{
    ::close(fd_);
    fd_ = -1;
    if (temp_.empty())
        return;
    const SignalsHeld held;
    ::unlinkat(folder_, temp_.c_str(), 0);
    release_temp();
}

} // namespace tool
