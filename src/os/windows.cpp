// The Windows half of the operating system's interface, over the wide-character
// (UTF-16) Win32 calls, so that any name works whatever the code page; descriptors are
// the C runtime's, in binary mode. A folder is a slot here holding its full path and a
// handle that keeps it from being renamed or removed while it is used.
#include "os/os.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <random>
#include <thread>

#include <windows.h>
#include <shellapi.h>

namespace os {

const char* const PathSeparators = "\\/";

namespace {

// Asks for the length first, then converts into a string of that size. The length of the text is
// passed, so no closing zero is counted.
std::wstring wide(const std::string& text)
{
    // The call treats a length of 0 as an error, so an empty text is answered here.
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The length of -1 makes the call count the closing zero: "abc" gives 4, and pop_back drops the
// extra one. A result of 1 is an empty text and 0 a failure; both give an empty string.
std::string narrow(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The last Win32 error as errno, for std::strerror.
void set_errno()
{
    // Must run right after the call that failed: another Win32 call in between may replace the
    // error. What is not listed becomes EIO.
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: case ERROR_BAD_NETPATH:
        errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_WRITE_PROTECT:
        errno = EACCES; break;
    case ERROR_ALREADY_EXISTS: case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME: case ERROR_FILENAME_EXCED_RANGE: errno = EINVAL; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; break;
    default: errno = EIO; break;
    }
}

// The descriptor still owns this handle; it is closed through close, not with CloseHandle.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// 100-nanosecond ticks from 1601 to 1970.
constexpr int64_t UnixEpoch = 116444736000000000LL;

// Seconds since 1970 as ticks since 1601, split into two halves of 32 bits. One second is 10000000
// ticks, so a time of 1 gives 116444736010000000.
FILETIME file_time(std::time_t when)
{
    const uint64_t ticks = static_cast<uint64_t>(static_cast<int64_t>(when) * 10000000LL + UnixEpoch);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

Status status_from(DWORD attributes, FILETIME written, uint64_t size)
{
    Status s;
    // The reparse point is tested first, because a junction or a link to a folder carries the
    // directory attribute as well.
    s.kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? Kind::Link
             : attributes & FILE_ATTRIBUTE_DIRECTORY   ? Kind::Folder
                                                       : Kind::Regular;
    s.size = s.kind == Kind::Regular ? size : 0;
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime) - UnixEpoch;
    // Rounds down before 1970 too, so that the nanoseconds are not negative: -1 tick gives second
    // -1 and 999999900 nanoseconds, where plain division would give second 0 and -100.
    s.mtime_seconds = ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
    s.mtime_nanoseconds = static_cast<long>((ticks - s.mtime_seconds * 10000000) * 100);
    // Windows keeps one read-only attribute, shown here as the write bits missing for everyone.
    s.mode = attributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
    return s;
}

Status status_of_handle(HANDLE h)
{
    const DWORD type = GetFileType(h);
    // FILE_TYPE_UNKNOWN can be a true answer or a failure, and only the last error tells them
    // apart.
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        set_errno();
        return {};
    }
    // A pipe or a console has no size or time to ask for.
    if (type != FILE_TYPE_DISK) {
        Status s;
        s.kind = Kind::Other;
        return s;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        set_errno();
        return {};
    }
    // An open handle is taken for the file or folder itself, so a reparse attribute left on it
    // does not make it a Link.
    Status s = status_from(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, info.ftLastWriteTime,
                           (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return s;
}

// Takes the handle over: from here the descriptor owns it and closes it, and when none can be made
// the handle is closed at once so that it does not leak.
int descriptor(HANDLE h, int flags)
{
    if (h == INVALID_HANDLE_VALUE) {
        set_errno();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        // Set after CloseHandle, so that the caller gets the reason no descriptor could be made.
        errno = EMFILE;
    }
    return fd;
}

// Lets others read, write, rename and delete a file while it is open here, as POSIX does.
// hold_folder leaves out the delete right on purpose.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// access tells Win32 what the handle may do and crt tells the C runtime the same, so the two must
// be changed together.
int open_path(const std::wstring& path, DWORD access, DWORD how, DWORD flags, int crt)
{
    return descriptor(CreateFileW(path.c_str(), access, ShareAll, nullptr, how, flags, nullptr), crt);
}

// The folders held open, by slot.
struct HeldFolder {
    std::wstring path; // full, with no separator at the end
    // INVALID_HANDLE_VALUE marks a slot that is free to be used again.
    HANDLE handle = INVALID_HANDLE_VALUE;
};
// Guards Folders. The vector may move when it grows, so paths and handles are copied out under the
// lock and no reference is kept.
std::mutex FoldersLock;
// A Folder is an index into this, so slots are emptied and reused but not erased, which would
// shift the others.
std::vector<HeldFolder> Folders;

std::wstring path_in(Folder folder, const std::string& name)
{
    if (folder == Here)
        return wide(name);
    std::lock_guard<std::mutex> lock(FoldersLock);
    if (folder < 0 || static_cast<size_t>(folder) >= Folders.size())
        return wide(name);
    // A slot holding C:\out and the name a.txt give C:\out\a.txt.
    return Folders[static_cast<size_t>(folder)].path + L"\\" + wide(name);
}

Folder hold_folder(const std::wstring& path, bool follow)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. When links are not followed
    // the link itself is opened, so that the attributes below show it and it is refused.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Renaming or removing the folder stays refused while it is held; its time may be set.
    HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    // Without the right to change attributes the folder can still be listed and written in; only
    // set_folder_time will then fail on it.
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno();
        return -1;
    }
    // Asked of the open handle and not of the path, so the answer is about the very folder that is
    // held.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        errno = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? ELOOP : ENOTDIR;
        CloseHandle(h);
        return -1;
    }
    // The full path is kept, so that a later change of the current folder does not move the names
    // looked up in this one.
    std::vector<wchar_t> full(32768);
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    std::wstring whole(full.data(), n);
    while (whole.size() > 3 && (whole.back() == L'\\' || whole.back() == L'/'))
        whole.pop_back();
    if (whole.size() == 3 && whole.back() == L'\\')
        whole.pop_back(); // "C:" then takes "\name"
    std::lock_guard<std::mutex> lock(FoldersLock);
    // The first free slot is taken before the list grows.
    for (size_t i = 0; i < Folders.size(); ++i)
        if (Folders[i].handle == INVALID_HANDLE_VALUE) {
            Folders[i] = {whole, h};
            return static_cast<Folder>(i);
        }
    Folders.push_back({whole, h});
    return static_cast<Folder>(Folders.size() - 1);
}

// Here has no handle, so it gives INVALID_HANDLE_VALUE, and so does a slot that has been closed.
HANDLE folder_handle(Folder folder)
{
    std::lock_guard<std::mutex> lock(FoldersLock);
    if (folder < 0 || static_cast<size_t>(folder) >= Folders.size())
        return INVALID_HANDLE_VALUE;
    return Folders[static_cast<size_t>(folder)].handle;
}

// Whether the name itself is a link (a reparse point: a symbolic link or a junction).
bool is_link(const std::wstring& path)
{
    // This call looks at the name itself and does not go through a link. A name that is missing is
    // no link, so create_at can go on to make it.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The devices Windows opens by these names, with any extension and blanks before it.
constexpr const char* Devices[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3", "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// Compares without regard to case, with b already in capitals. Only a to z are raised ('n' is 110,
// less 32 is 78, 'N'); other bytes, such as those of the superscript digits, must be equal.
bool same_blind(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != y)
            return false;
    }
    return true;
}

// Walks pattern and text side by side. A star hands the rest of the pattern to a call of its own
// for each tail of the text; everything else is settled here, one character at a time.
bool match_from(const char* p, const char* t)
{
    for (; *p; ++p, ++t) {
        if (*p == '*') {
            // Several stars match what one does; taking them as one saves a nested search for
            // each.
            while (p[1] == '*')
                ++p;
            // For *.txt and a.b.txt the tails from "a", ".b" and "b" fail, and the one left as
            // .txt matches.
            for (const char* rest = t;; ++rest) {
                if (match_from(p + 1, rest))
                    return true;
                // Tested after the attempt, so that the empty tail is tried as well: a* matches a.
                if (!*rest)
                    return false;
            }
        }
        // The pattern still wants a character and the text has none left.
        if (!*t)
            return false;
        if (*p == '?')
            continue;
        if (*p == '[') {
            const char* q = p + 1;
            const bool negated = *q == '!' || *q == '^';
            if (negated)
                ++q;
            bool found = false;
            // A ] in first place is a member and does not close the class: []a] matches ] or a.
            const char* first = q;
            for (; *q && (*q != ']' || q == first); ++q) {
                // A range needs an end: in [a-] the minus is a plain member. For [a-c] the 2 added
                // here and the loop's own step move past the c.
                if (q[1] == '-' && q[2] && q[2] != ']') {
                    found = found || (static_cast<unsigned char>(*t) >= static_cast<unsigned char>(*q) &&
                                      static_cast<unsigned char>(*t) <= static_cast<unsigned char>(q[2]));
                    q += 2;
                } else {
                    found = found || *q == *t;
                }
            }
            // The text ran out before a ], so the [ stands for itself and p stays on it; the loop
            // then goes on with the character after it.
            if (*q != ']') { // no class: a plain [
                if (*t != '[')
                    return false;
                continue;
            }
            // Fails when a plain class lacks the character, and when a negated one has it.
            if (found == negated)
                return false;
            // On the closing ], which the loop's own step then passes.
            p = q;
            continue;
        }
        if (*p != *t)
            return false;
    }
    // The pattern is used up, so the text must be too: a does not match ab.
    return *t == 0;
}

// Windows runs the console handler on a thread of its own, so a lock can hold it back. It is
// recursive so that one thread may hold interrupts twice.
std::recursive_mutex InterruptLock;
void (*Cleanup)() = nullptr;

BOOL WINAPI interrupted(DWORD)
{
    InterruptLock.lock(); // never between the two steps a hold keeps together
    if (Cleanup)
        Cleanup();
    // Ends with the status Windows itself uses for Ctrl-C. The lock is still held, so no other
    // thread can begin a new hold while the process goes down.
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

std::vector<std::string> arguments(int argc, char** argv)
{
    // The bytes selfx reads and writes go through as they are, and the console shows UTF-8.
    for (int fd = 0; fd < 3; ++fd)
        _setmode(fd, _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    // argv has been through the code page and may have lost characters, so the wide command line
    // is split afresh; argv serves only when that fails.
    wchar_t** given = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!given)
        return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(given[i]));
    // The list and its strings are one block, so one call frees them all.
    LocalFree(given);
    return out;
}

std::filesystem::path path_of(const std::string& utf8) { return std::filesystem::path(wide(utf8)); }

std::string text_of(const std::filesystem::path& path, bool generic)
{
    return narrow((generic ? path.generic_wstring() : path.wstring()).c_str());
}

Status status(const std::string& path, bool follow)
{
    const std::wstring w = wide(path);
    if (!follow) {
        // Reads the attributes of the name itself, so a link is told as a link.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) {
            set_errno();
            return {};
        }
        return status_from(data.dwFileAttributes, data.ftLastWriteTime,
                           (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    // Opening the name goes through a link to what it leads to. Asking only for attributes also
    // works on a file that another program keeps to itself, and the backup flag lets folders open.
    HANDLE h = CreateFileW(w.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno();
        return {};
    }
    const Status s = status_of_handle(h);
    CloseHandle(h);
    return s;
}

Status status_of(int fd)
{
    const HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) {
        // The C runtime does not report this through GetLastError, so set_errno would have nothing
        // to go by.
        errno = EBADF;
        return {};
    }
    return status_of_handle(h);
}

int open_read(const std::string& path)
{
    // The backup flag lets a folder open as it does on POSIX, so that a caller can find out from
    // status_of what it has.
    return open_path(wide(path), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, _O_RDONLY);
}

// OPEN_EXISTING neither makes a missing file nor empties one that is there.
int open_write(const std::string& path) { return open_path(wide(path), GENERIC_WRITE, OPEN_EXISTING, 0, _O_WRONLY); }
int close(int fd) { return _close(fd); }

// _read returns an int, so one call asks for no more than INT_MAX; a caller that wants more must
// loop.
long read(int fd, void* into, size_t count)
{
    return _read(fd, into, static_cast<unsigned>(std::min<size_t>(count, INT_MAX)));
}

long write(int fd, const void* from, size_t count)
{
    return _write(fd, from, static_cast<unsigned>(std::min<size_t>(count, INT_MAX)));
}

// ReadFile at an offset: a synchronous handle's place moves, so it is put back.
long read_at(int fd, uint64_t at, void* into, size_t count)
{
    // -1 on a pipe, which has no place; nothing is then put back at the end.
    const int64_t place = seek(fd, 0, SEEK_CUR);
    size_t done = 0;
    while (done < count) {
        // The offset goes in two halves: at 5 GB (0x140000000) the low one is 0x40000000 and the
        // high one 1.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at + done);
        where.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
        DWORD n = 0;
        // ReadFile counts in 32 bits, so a large read goes in pieces of at most 1 GB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        if (!ReadFile(handle_of(fd), static_cast<uint8_t*>(into) + done, want, &n, &where)) {
            // A read that starts at or past the end gives this error; it ends the loop as a short
            // count and is no failure.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (place >= 0)
        seek(fd, place, SEEK_SET);
    return static_cast<long>(done);
}

int64_t seek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

// A console, not the NUL device, which the C runtime also takes for a terminal.
bool is_terminal(int fd)
{
    DWORD mode;
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

const uint8_t* map(int fd, size_t size)
{
    // Sizes of 0 here mean the file's whole length, so an empty file cannot be mapped and gives
    // nullptr.
    HANDLE mapping = CreateFileMappingW(handle_of(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        set_errno();
        return nullptr;
    }
    void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    if (!bytes)
        set_errno();
    CloseHandle(mapping); // the view keeps it
    return static_cast<const uint8_t*>(bytes);
}

void unmap(const uint8_t* bytes, size_t) { UnmapViewOfFile(bytes); }

bool write_pieces(int fd, const std::vector<Piece>& pieces)
{
    // Each piece goes out by itself, over several calls when it is written in part; an empty one
    // does not enter the inner loop.
    for (const Piece& p : pieces)
        for (size_t done = 0; done < p.size;) {
            const long n = write(fd, p.data + done, p.size - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
    return true;
}

bool write_at(int fd, uint64_t at, const uint8_t* data, size_t size)
{
    // There is no pwrite here, so the place is noted, moved for the write and put back.
    const int64_t end = seek(fd, 0, SEEK_CUR);
    if (end < 0 || seek(fd, static_cast<int64_t>(at), SEEK_SET) < 0)
        return false;
    const bool written = write_pieces(fd, {{data, size}});
    // The seek comes first in the test, so that the place is put back after a failed write too.
    return seek(fd, end, SEEK_SET) >= 0 && written;
}

// Windows trims a mapped file's pages from the process itself under memory pressure.
void pass_over(const uint8_t*, size_t) {}

// An empty path is the current folder. A link is followed here, and refused by open_folder_at.
Folder open_folder(const std::string& path) { return hold_folder(wide(path.empty() ? "." : path), true); }
Folder open_folder_at(Folder folder, const std::string& name) { return hold_folder(path_in(folder, name), false); }

void close_folder(Folder folder)
{
    std::lock_guard<std::mutex> lock(FoldersLock);
    if (folder < 0 || static_cast<size_t>(folder) >= Folders.size())
        return;
    CloseHandle(Folders[static_cast<size_t>(folder)].handle);
    // Frees the slot for the next hold_folder, so the number must not be used after this: it may
    // soon stand for another folder.
    Folders[static_cast<size_t>(folder)] = {};
}

// An empty name is asked for as it is and comes out Missing; joined to the folder's path it would
// tell of the folder itself.
Status status_at(Folder folder, const std::string& name) { return status(name.empty() ? "" : narrow(path_in(folder, name).c_str()), false); }

bool make_folder(const std::string& path)
{
    const std::wstring w = wide(path);
    if (CreateDirectoryW(w.c_str(), nullptr))
        return true;
    // Before the next call, which may change the last error.
    set_errno();
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        errno = EEXIST; // a drive's root, too
    return false;
}

bool make_folder_at(Folder folder, const std::string& name) { return make_folder(narrow(path_in(folder, name).c_str())); }

int create_new_at(Folder folder, const std::string& name)
{
    // CREATE_NEW fails on any name there, and set_errno turns that into EEXIST.
    return open_path(path_in(folder, name), GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, _O_WRONLY);
}

int create_at(Folder folder, const std::string& name)
{
    const std::wstring path = path_in(folder, name);
    // Checked beforehand, with the errno that O_NOFOLLOW gives on POSIX, so that callers see the
    // same refusal on both systems.
    if (is_link(path)) {
        errno = ELOOP;
        return -1;
    }
    return open_path(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, _O_WRONLY);
}

int open_read_at(Folder folder, const std::string& name)
{
    const std::wstring path = path_in(folder, name);
    if (is_link(path)) {
        errno = ELOOP;
        return -1;
    }
    // The backup flag lets a folder open here too, as in open_read.
    return open_path(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     _O_RDONLY);
}

bool rename_at(Folder folder, const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a name already there would make the move fail, where POSIX
    // rename replaces it.
    if (MoveFileExW(path_in(folder, from).c_str(), path_in(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    set_errno();
    return false;
}

// The interrupt handler is an ordinary thread here, so a cleanup may build strings and take
// FoldersLock through path_in.
bool remove_at(Folder folder, const char* name)
{
    if (DeleteFileW(path_in(folder, name).c_str()))
        return true;
    set_errno();
    return false;
}

std::vector<std::string> names_in(Folder folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path_in(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered one name, so the test comes after the body. "." and
    // ".." are among the names.
    do
        names.push_back(narrow(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool set_time(int fd, std::time_t when)
{
    const FILETIME t = file_time(when);
    // The null keeps the creation time; the other two are the access and the write time.
    return SetFileTime(handle_of(fd), nullptr, &t, &t) != 0;
}

bool set_folder_time(Folder folder, std::time_t when)
{
    const FILETIME t = file_time(when);
    // False for a folder that hold_folder could open only without the right to change attributes.
    return SetFileTime(folder_handle(folder), nullptr, &t, &t) != 0;
}

// Names that Windows opens as something else than the file they spell: with a
// character it refuses, with a last dot or blank (which it drops, so that "A." is "A"),
// or a device's name before any extension, with blanks after it ("NUL .TXT" is NUL).
std::string name_problem(const std::string& name)
{
    for (const unsigned char c : name)
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c)) {
            char shown[8];
            // A control character is shown by its code, 0x1F as \x1F, since printing it could
            // upset the terminal.
            std::snprintf(shown, sizeof shown, c < 0x20 ? "\\x%02X" : "%c", c);
            return std::string("Windows refuses ") + shown + " in a file name";
        }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return "Windows drops a last dot or blank, so the name would be another";
    // Up to the first dot: "nul .txt" gives "nul ", then "nul", which same_blind finds among the
    // devices. A name without a dot is taken whole.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char* device : Devices)
        if (same_blind(stem, device))
            return std::string("the name of the Windows device ") + device;
    return {};
}

// Windows makes no file without a name; extract writes under a temporary one instead.
int create_nameless_at(Folder)
{
    errno = EOPNOTSUPP;
    return -1;
}

bool name_nameless_at(int, Folder, const std::string&)
{
    errno = EOPNOTSUPP;
    return false;
}

int create_temp(std::string& pattern)
{
    // The process number goes into the seed as well, to keep two processes from trying the same
    // names.
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}() ^ GetCurrentProcessId()));
    // The last six characters are taken for the XXXXXX without a look, so the pattern must be at
    // least that long.
    const std::string base = pattern.substr(0, pattern.size() - 6);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base;
        for (int i = 0; i < 6; ++i)
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        const int fd = open_path(wide(name), GENERIC_WRITE, CREATE_NEW, 0, _O_WRONLY);
        // Only a name already taken is worth another try; any other failure would come again, so
        // it goes back at once. The pattern changes only when a file was made.
        if (fd >= 0 || errno != EEXIST) {
            if (fd >= 0)
                pattern = name;
            return fd;
        }
    }
    // Every attempt met a name that was taken, so errno is still EEXIST.
    return -1;
}

// Windows deletes the file when its last handle closes, also when the process is killed.
int create_unnamed(const std::string& folder)
{
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}() ^ GetCurrentProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "\\.selfx-spill.";
        for (int i = 0; i < 6; ++i)
            name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        // The file does have a name while it is open, which is why it needs a random one. The
        // temporary attribute asks Windows to keep the data in memory where it can.
        const int fd = open_path(wide(name), GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, _O_RDWR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

unsigned new_file_mode() { return 0666; }
bool set_mode(int, unsigned) { return true; } // no permission bits to carry over

// A link's target is not read: the output is written beside the link's own name.
bool read_link(const std::string&, std::string&)
{
    errno = ENOSYS;
    return false;
}

bool rename_over(const std::string& from, const std::string& to)
{
    // Both paths are used as given, where rename_at looks names up in a held folder.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    set_errno();
    return false;
}

bool remove(const std::string& path)
{
    if (DeleteFileW(wide(path).c_str()))
        return true;
    set_errno();
    return false;
}

std::vector<std::string> glob(const std::string& pattern)
{
    const size_t cut = pattern.find_last_of(PathSeparators);
    const std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    const std::string last = pattern.substr(folder.size());
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // Lists everything and leaves the choice to matches, because the search's own wildcards know
    // no [..] and can also match a file's short name.
    HANDLE search = FindFirstFileW(wide(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = narrow(found.cFileName);
        // As in a shell, a name with a leading dot shows only when the pattern starts with one.
        if (name != "." && name != ".." && (name[0] != '.' || last[0] == '.') && matches(last, name))
            names.push_back(folder + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a search depends on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// Case counts, though Windows names ignore it: A* does not match a.txt.
bool matches(const std::string& pattern, const std::string& text) { return match_from(pattern.c_str(), text.c_str()); }

void on_interrupt(void (*cleanup)())
{
    // Static, so the handler is installed once however often this is called; later calls only
    // change the cleanup.
    static const bool set = SetConsoleCtrlHandler(interrupted, TRUE);
    (void)set;
    Cleanup = cleanup;
}

// An interrupt during the hold waits in its own thread for this lock, while the holder works on.
InterruptsHeld::InterruptsHeld() { InterruptLock.lock(); }
// A waiting interrupt can go on from here and end the process.
InterruptsHeld::~InterruptsHeld() { InterruptLock.unlock(); }

std::tm local_time(std::time_t when)
{
    std::tm t{};
    const __time64_t moment = when;
    _localtime64_s(&t, &moment);
    return t;
}

// By value, since _mkgmtime64 may change the fields it is given.
std::time_t utc_moment(std::tm date) { return static_cast<std::time_t>(_mkgmtime64(&date)); }

void use_utc()
{
    _putenv_s("TZ", "UTC0");
    _tzset();
}

size_t terminal_columns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The visible window and not the buffer behind it, which may be wider. Both edges count: 0 to
    // 119 is 120 columns.
    if (GetConsoleScreenBufferInfo(handle_of(fd), &info) && info.srWindow.Right > info.srWindow.Left)
        return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

RawKeys::RawKeys(int fd, bool drop_type_ahead) : fd_(fd)
{
    static_assert(sizeof(DWORD) <= sizeof saved_);
    const HANDLE h = handle_of(fd);
    DWORD mode;
    // Not a console: set_ stays false, and the destructor leaves the handle alone.
    if (!GetConsoleMode(h, &mode))
        return;
    if (drop_type_ahead)
        FlushConsoleInputBuffer(h);
    std::memcpy(saved_, &mode, sizeof mode);
    // Line input has to go for a key to arrive before Enter. Processed input is not touched, so
    // Ctrl-C still reaches the handler where it did before.
    set_ = SetConsoleMode(h, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) != 0;
}

RawKeys::~RawKeys()
{
    DWORD mode;
    std::memcpy(&mode, saved_, sizeof mode);
    // Only after a change that worked; otherwise saved_ may hold nothing of use.
    if (set_)
        SetConsoleMode(handle_of(fd_), mode);
}

// The library may answer 0 when it cannot tell.
size_t processors() { return std::max<size_t>(std::thread::hardware_concurrency(), 1); }

void* take_pages(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
// MEM_RELEASE demands a size of 0 and the very address that VirtualAlloc returned, so part of a
// block cannot be given back.
void give_back_pages(void* pages, size_t) { VirtualFree(pages, 0, MEM_RELEASE); }
void offer_huge_pages(void*, size_t) {} // large pages need a privilege few accounts hold

// Binary, so that line ends pass through unchanged; the size is a buffer of 64 KB.
bool make_pipe(int ends[2]) { return _pipe(ends, 1 << 16, _O_BINARY) == 0; }
int duplicate(int fd) { return _dup(fd); }
// _dup2 returns 0 when it succeeds, not the descriptor as dup2 does on POSIX.
bool duplicate_to(int fd, int onto) { return _dup2(fd, onto) == 0; }

} // namespace os
