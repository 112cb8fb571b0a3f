// The POSIX half of the operating system's interface (Linux).
#include "os/os.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace os {

// Here goes straight to openat, fstatat and the like, so it must be the number they take for the
// current folder.
static_assert(Here == AT_FDCWD);

namespace {

// What status, status_of and status_at share. A FIFO, a socket or a device comes out as Other.
Status status_from(const struct stat& st)
{
    Status s;
    s.kind = S_ISREG(st.st_mode)   ? Kind::Regular
             : S_ISDIR(st.st_mode) ? Kind::Folder
             : S_ISLNK(st.st_mode) ? Kind::Link
                                   : Kind::Other;
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime_seconds = st.st_mtim.tv_sec;
    s.mtime_nanoseconds = st.st_mtim.tv_nsec;
    // Drops the file type and keeps the permissions with the setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    s.mode = st.st_mode & 07777;
    return s;
}

// Both on_interrupt and InterruptsHeld go by this list, so that a signal which has the handler is
// also one that a hold keeps back.
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
void (*Cleanup)() = nullptr;

extern "C" void interrupted(int signal)
{
    if (Cleanup)
        Cleanup();
    // Raised again with its default action, so that the parent sees a process ended by the signal
    // and not a plain exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

const char* const PathSeparators = "/";

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path path_of(const std::string& utf8) { return utf8; }
std::string text_of(const std::filesystem::path& path, bool generic) { return generic ? path.generic_string() : path.string(); }

Status status(const std::string& path, bool follow)
{
    struct stat st;
    // A link whose target is gone is Missing when followed, and a Link when not.
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return {};
    return status_from(st);
}

Status status_of(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {};
    return status_from(st);
}

// O_CLOEXEC, here and below, keeps a program started by this process from inheriting the
// descriptor.
int open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int open_write(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }
int close(int fd) { return ::close(fd); }
// One call, as the system gives it: it may come back with fewer bytes than asked, and a caller
// that needs them all must loop.
long read(int fd, void* into, size_t count) { return ::read(fd, into, count); }
long write(int fd, const void* from, size_t count) { return ::write(fd, from, count); }

long read_at(int fd, uint64_t at, void* into, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's own place alone. It may give less than asked, so each turn
        // goes on after what is done.
        const ssize_t n = ::pread(fd, static_cast<uint8_t*>(into) + done, count - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A failure after some bytes also gives -1; the bytes already read are not told.
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}
int64_t seek(int fd, int64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }
bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void pass_over(const uint8_t* bytes, size_t size)
{
    ::madvise(const_cast<uint8_t*>(bytes), size, MADV_DONTNEED);
}

// The mapping outlives the descriptor, which may be closed after this. mmap refuses a size of 0,
// so an empty file gives nullptr.
const uint8_t* map(int fd, size_t size)
{
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    return bytes == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(bytes);
}

void unmap(const uint8_t* bytes, size_t size) { ::munmap(const_cast<uint8_t*>(bytes), size); }

bool write_pieces(int fd, const std::vector<Piece>& pieces)
{
    // The pieces go out as they are, many to a call.
    std::vector<iovec> left;
    // Empty pieces are left out: one at the end would make writev write nothing and return 0,
    // which is taken for a failure below.
    for (const Piece& p : pieces)
        if (p.size != 0)
            left.push_back({const_cast<uint8_t*>(p.data), p.size});
    for (size_t at = 0; at < left.size();) {
        // writev refuses more than IOV_MAX pieces in a call, so a longer list goes out over
        // several turns.
        const ssize_t n = ::writev(fd, left.data() + at, static_cast<int>(std::min<size_t>(left.size() - at, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past the pieces written whole, into the one written in part.
        for (size_t done = static_cast<size_t>(n); done != 0;) {
            // With pieces of 10 and 20 bytes and 15 written, the first step takes 10 and moves to
            // the second piece, the next takes 5 and leaves its last 15 for the following call.
            const size_t step = std::min(done, left[at].iov_len);
            left[at].iov_base = static_cast<uint8_t*>(left[at].iov_base) + step;
            left[at].iov_len -= step;
            done -= step;
            if (left[at].iov_len == 0)
                ++at;
        }
    }
    return true;
}

bool write_at(int fd, uint64_t at, const uint8_t* data, size_t size)
{
    while (size != 0) {
        // pwrite leaves the place of the next write where it was, so nothing has to be put back.
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

Folder open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

Folder open_folder_at(Folder folder, const std::string& name)
{
    // O_NOFOLLOW refuses a link at the last name, where open_folder goes through one.
    return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void close_folder(Folder folder)
{
    // Neither Here (-100) nor a failed open (-1) is a descriptor to close.
    if (folder >= 0)
        ::close(folder);
}

Status status_at(Folder folder, const std::string& name)
{
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return status_from(st);
}

// The umask takes its bits off this mode, as it does for the 0666 of new files.
bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }
bool make_folder_at(Folder folder, const std::string& name) { return ::mkdirat(folder, name.c_str(), 0777) == 0; }

int create_new_at(Folder folder, const std::string& name)
{
    // With O_EXCL any name already there fails with EEXIST, even a link that leads nowhere.
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int create_nameless_at(Folder folder)
{
    // The file is named by its /proc/self/fd name, which needs /proc.
    static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
    if (can_name) {
        // O_TMPFILE takes a folder and not a name, hence the ".". O_EXCL must stay out: it would
        // forbid the linkat that names the file later.
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Not every file system makes one (EOPNOTSUPP; EISDIR before Linux 3.11).
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    // The cases where none can be made end in this one errno, so a caller has a single value to
    // test for; other failures went back above with their own.
    errno = EOPNOTSUPP;
    return -1;
}

bool name_nameless_at(int fd, Folder folder, const std::string& name)
{
    // Long enough for any int: 14 characters of path, up to 11 of number and the closing zero make
    // 26.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // The /proc name is itself a link to the open file, so it must be followed, or linkat would
    // try to link the link. linkat does not replace a name that is taken.
    return ::linkat(AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int create_at(Folder folder, const std::string& name)
{
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int open_read_at(Folder folder, const std::string& name)
{
    return ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool rename_at(Folder folder, const std::string& from, const std::string& to)
{
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// Takes a plain C string and builds nothing, because a cleanup runs inside a signal handler, where
// allocating memory is not allowed.
bool remove_at(Folder folder, const char* name) { return ::unlinkat(folder, name, 0) == 0; }

std::vector<std::string> names_in(Folder folder)
{
    std::vector<std::string> names;
    // A descriptor of its own: closedir closes it while the caller's folder stays open, each
    // listing starts from the beginning, and Here works too.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    // When fdopendir fails it has not taken the descriptor over, so it is closed here.
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    // "." and ".." are among the names, and the order is the file system's own.
    while (const dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

bool set_time(int fd, std::time_t when)
{
    // The access time comes first, the modification time second.
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return ::futimens(fd, times) == 0;
}

bool set_folder_time(Folder folder, std::time_t when) { return set_time(folder, when); }

// Linux keeps every name but those with a slash, which the names checked before never hold.
std::string name_problem(const std::string&) { return {}; }

// mkstemp writes the name it made into the string's own characters. The file gets mode 0600,
// whatever the umask.
int create_temp(std::string& pattern) { return ::mkstemp(pattern.data()); }

int create_unnamed(const std::string& folder)
{
#ifdef O_TMPFILE
    // Any failure here falls through to the named file below, which then gives the errno.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        return unnamed;
#endif
    // A file system without O_TMPFILE: named for no longer than it takes to unlink it.
    std::string name = folder + "/.selfx-spill.XXXXXX";
    // An interrupt between making the file and unlinking it would leave it behind. The hold ends
    // on return.
    const InterruptsHeld held;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    // The unlinked file lives on until this descriptor is closed.
    return fd;
}

unsigned new_file_mode()
{
    // The mask can be read only by setting another, so it is 0 for a moment and then put back; no
    // other thread should be creating files meanwhile. A mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool set_mode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

bool read_link(const std::string& path, std::string& target)
{
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), link.data(), PATH_MAX);
    if (n < 0)
        return false;
    // readlink adds no closing zero, so the length comes from its result.
    target.assign(link.data(), static_cast<size_t>(n));
    return true;
}

bool rename_over(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
bool remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> glob(const std::string& pattern)
{
    // Zeroed, so that globfree has something valid to free even when nothing matched.
    glob_t found{};
    std::vector<std::string> names;
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
        names.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    ::globfree(&found);
    return names;
}

// With no flags * also matches a slash and a leading dot, unlike in glob above.
bool matches(const std::string& pattern, const std::string& text) { return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0; }

void on_interrupt(void (*cleanup)())
{
    // Set before the handlers, so that the first signal already finds it.
    Cleanup = cleanup;
    for (int s : Signals)
        std::signal(s, interrupted);
}

InterruptsHeld::InterruptsHeld()
{
    // The header keeps the mask as plain bytes so that it needs no signal header; this checks that
    // they are enough.
    static_assert(sizeof(sigset_t) <= sizeof saved_);
    sigset_t held;
    // Added to the mask in force, which is saved: a hold inside another restores a mask that still
    // blocks the signals, and only the outer one lets them through.
    sigemptyset(&held);
    for (int s : Signals)
        sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

// A signal that came during the hold is delivered once the mask is back.
InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

std::tm local_time(std::time_t when)
{
    std::tm t{};
    ::localtime_r(&when, &t);
    return t;
}

// timegm changes the fields it is given, so the date is taken by value.
std::time_t utc_moment(std::tm date) { return ::timegm(&date); }

// localtime_r need not look at TZ by itself, so tzset has to follow the change.
void use_utc()
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
}

size_t terminal_columns(int fd)
{
    winsize size{};
    // Some terminals answer with 0 columns, which counts as no answer.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

RawKeys::RawKeys(int fd, bool drop_type_ahead) : fd_(fd)
{
    static_assert(sizeof(termios) <= sizeof saved_);
    termios before;
    if (drop_type_ahead)
        ::tcflush(fd, TCIFLUSH);
    // When fd is no terminal set_ stays false, and the destructor changes nothing.
    if (::tcgetattr(fd, &before) != 0)
        return;
    std::memcpy(saved_, &before, sizeof before);
    termios raw = before;
    // Without ICANON a key arrives before Enter is pressed. ISIG stays on, so Ctrl-C still raises
    // its signal.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    set_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

RawKeys::~RawKeys()
{
    termios before;
    std::memcpy(&before, saved_, sizeof before);
    if (set_)
        ::tcsetattr(fd_, TCSANOW, &before);
}

size_t processors()
{
    cpu_set_t set;
    // Fails when the kernel's set is larger than cpu_set_t; then the thread library is asked, and
    // its 0 for "not known" becomes 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
    return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

void* take_pages(size_t bytes)
{
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// munmap needs the length, so bytes must be what take_pages was given.
void give_back_pages(void* pages, size_t bytes) { ::munmap(pages, bytes); }
// madvise refuses a start that is not on a page boundary. The result is dropped, since this is
// only a hint.
void offer_huge_pages(void* start, size_t bytes) { ::madvise(start, bytes, MADV_HUGEPAGE); }

bool make_pipe(int ends[2]) { return ::pipe(ends) == 0; }
int duplicate(int fd) { return ::dup(fd); }
// dup2 closes what onto had open, and returns onto when it succeeds.
bool duplicate_to(int fd, int onto) { return ::dup2(fd, onto) >= 0; }

} // namespace os
