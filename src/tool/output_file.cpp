/*
 * Turns an output name into an open descriptor and carries the bytes to it. The constructor
 * settles on an inherited descriptor, a direct open or a temporary file to be renamed, and throws
 * OutputError when the chosen way fails. After that append may be called repeatedly, rewrite may
 * patch bytes already appended, and finish comes last; write does append and finish in one call.
 * An object destroyed before finish has succeeded removes its temporary file.
 */
#include "tool/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "os/os.h"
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
    // Only digits may follow the prefix: "/dev/fd/3" gives 3, while "/dev/fd/" and "/dev/fd/3x"
    // give -1 and are treated as ordinary paths.
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(prefix);
        if (name.compare(0, n, prefix) == 0 && name.size() > n &&
            name.find_first_not_of("0123456789", n) == std::string::npos)
            return std::atoi(name.c_str() + n);
    }
    return -1;
}

// "a/b.exe" gives "a", "/b.exe" gives "/" and "b.exe" gives ".", so the result is never empty and
// another name can be joined to it.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of(os::PathSeparators);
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
        if (os::status_of(fd_).kind == os::Kind::Missing)
            fail(std::strerror(errno));
        if (os::is_terminal(fd_))
            fail("is a terminal; redirect it to a file");
        target_.clear();
        return;
    }
    // Follow the links to the file they name, which may not exist yet.
    std::string path = name;
    // Follows at most 40 links, so links that name each other in a circle end in an error instead
    // of looping forever.
    for (int hops = 0;; ++hops) {
        if (os::status(path, false).kind != os::Kind::Link)
            break;
        if (hops == 40)
            fail("too many levels of symbolic links");
        if (path.compare(0, 6, "/proc/") == 0) {
            how_ = How::Direct; // a process's own descriptor: write it as it is
            break;
        }
        std::string next;
        if (!os::read_link(path, next))
            fail(std::strerror(errno));
        // A relative link counts from the folder that holds it: "out/cur" linking to "../b.exe"
        // becomes "out/../b.exe".
        path = next[0] == '/' ? next : folder_of(path) + "/" + next;
    }
    target_ = path;
    const os::Status st = os::status(path);
    const bool exists = st.kind != os::Kind::Missing;
    if (st.kind == os::Kind::Folder)
        fail("is a folder; name the file to write");
    // Renaming a file over a FIFO or a device would replace it instead of writing to it.
    if (how_ == How::Direct || (exists && st.kind != os::Kind::Regular)) {
        how_ = How::Direct;
        fd_ = os::open_write(path);
        if (fd_ < 0)
            fail(std::strerror(errno));
        return;
    }
    mode_ = exists ? st.mode : os::new_file_mode();
    const std::string folder = folder_of(path);
    const size_t slash = path.find_last_of(os::PathSeparators);
    // "out/demo.exe" gives "out/.demo.exe.XXXXXX". Being in the target's own folder keeps the
    // later rename within one file system.
    temp_ = folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const SignalsHeld held;
    fd_ = os::create_temp(temp_);
    if (fd_ < 0) {
        const std::string why = std::strerror(errno);
        temp_.clear();
        fail("cannot write in " + folder + ": " + why);
    }
    guard_temp(os::Here, temp_);
}

// A Descriptor output stays open, since this object did not open it.
OutputFile::~OutputFile()
{
    if (how_ == How::Replace && !done_ && !temp_.empty()) {
        os::close(fd_);
        os::remove(temp_);
        release_temp();
    } else if (how_ == How::Direct && fd_ >= 0) {
        os::close(fd_);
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

// The views only point at the caller's bytes, which must stay valid until this returns.
void OutputFile::append(const std::vector<Piece>& pieces)
{
    std::vector<os::Piece> views;
    for (const Piece& p : pieces)
        views.push_back({p.data, p.size});
    if (!os::write_pieces(fd_, views))
        fail(std::string("write failed: ") + std::strerror(errno));
}

void OutputFile::rewrite(uint64_t at, const std::vector<uint8_t>& bytes)
{
    if (!os::write_at(fd_, at, bytes.data(), bytes.size()))
        fail(std::string("write failed: ") + std::strerror(errno));
}

// The mode is set while the descriptor is still open, and the result of close is checked because a
// delayed write error may show only there. The rename comes last, so the target's old content
// stays until the new one is complete.
void OutputFile::finish()
{
    if (how_ != How::Replace)
        return;
    // mkstemp makes the file private; the output has the mode it had, or a new file's.
    if (!os::set_mode(fd_, mode_) || os::close(fd_) != 0) {
        fd_ = -1;
        fail(std::string("cannot be written: ") + std::strerror(errno));
    }
    const SignalsHeld held;
    if (!os::rename_over(temp_, target_))
        fail(std::string("cannot be written: ") + std::strerror(errno));
    // From here the destructor has nothing to close or remove.
    done_ = true;
    release_temp();
}

} // namespace tool
