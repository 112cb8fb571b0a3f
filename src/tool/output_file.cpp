#include "tool/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "tool/pending_temp.h"

namespace tool {

namespace {

// "/dev/stdout", "/dev/fd/N" and "/proc/self/fd/N" name a descriptor this process
// already holds: writing it there keeps what the shell set up (a pipe, ">>").
int descriptor_named(const std::string& name)
{
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (name.compare(0, n, prefix) == 0 && name.size() > n &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            return std::atoi(name.c_str() + n);
    }
    return -1;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

OutputFile::OutputFile(const std::string& name) : name_(name), target_(name)
{
    fd_ = name == "-" ? 1 : descriptor_named(name);
    if (fd_ >= 0) {
        how_ = How::Descriptor;
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            fail(std::strerror(errno));
        if (::isatty(fd_))
            fail("is a terminal; redirect it to a file");
        target_.clear();
        return;
    }
    // Follow the links to the file they name, which may not exist yet.
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (hops == 40)
            fail("too many levels of symbolic links");
        if (path.compare(0, 6, "/proc/") == 0) {
            how_ = How::Direct; // a process's own descriptor: write it as it is
            break;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), link.data(), PATH_MAX);
        if (n < 0)
            fail(std::strerror(errno));
        std::string next(link.data(), static_cast<size_t>(n));
        path = next[0] == '/' ? next : folder_of(path) + "/" + next;
    }
    target_ = path;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail("is a folder; name the file to write");
    if (how_ == How::Direct || (exists && !S_ISREG(st.st_mode))) {
        how_ = How::Direct;
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0)
            fail(std::strerror(errno));
        return;
    }
    if (exists) {
        mode_ = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_ = 0666 & ~mask;
    }
    const std::string folder = folder_of(path);
    const size_t slash = path.rfind('/');
    temp_ = folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const SignalsHeld held;
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        const std::string why = std::strerror(errno);
        temp_.clear();
        fail("cannot write in " + folder + ": " + why);
    }
    guard_temp(AT_FDCWD, temp_);
}

OutputFile::~OutputFile()
{
    if (how_ == How::Replace && !done_ && !temp_.empty()) {
        ::close(fd_);
        ::unlink(temp_.c_str());
        release_temp();
    } else if (how_ == How::Direct && fd_ >= 0) {
        ::close(fd_);
    }
}

void OutputFile::fail(const std::string& what) const { throw OutputError(name_ + ": " + what); }

void OutputFile::write(const std::vector<std::vector<uint8_t>>& pieces)
{
    std::vector<Piece> views;
    for (const std::vector<uint8_t>& p : pieces)
        views.push_back({p.data(), p.size()});
    write(views);
}

void OutputFile::write(const std::vector<Piece>& pieces)
{
    append(pieces);
    finish();
}

void OutputFile::append(const std::vector<Piece>& pieces)
{
    // The pieces go out as they are, many to a call.
    std::vector<iovec> left;
    for (const Piece& p : pieces)
        if (p.size != 0)
            left.push_back({const_cast<uint8_t*>(p.data), p.size});
    for (size_t at = 0; at < left.size();) {
        const ssize_t n = ::writev(fd_, left.data() + at, static_cast<int>(std::min<size_t>(left.size() - at, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(std::string("write failed: ") + std::strerror(errno));
        // Past the pieces written whole, into the one written in part.
        for (size_t done = static_cast<size_t>(n); done != 0;) {
            const size_t step = std::min(done, left[at].iov_len);
            left[at].iov_base = static_cast<uint8_t*>(left[at].iov_base) + step;
            left[at].iov_len -= step;
            done -= step;
            if (left[at].iov_len == 0)
                ++at;
        }
    }
}

void OutputFile::finish()
{
    if (how_ != How::Replace)
        return;
    // mkstemp makes the file private; the output has the mode it had, or a new file's.
    if (::fchmod(fd_, mode_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        fail(std::string("cannot be written: ") + std::strerror(errno));
    }
    const SignalsHeld held;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        fail(std::string("cannot be written: ") + std::strerror(errno));
    done_ = true;
    release_temp();
}

} // namespace tool
