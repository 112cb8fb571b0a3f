// The operating system, as the tool, the writer and the host platform use it: one
// interface, and one half for each system that builds it (posix.cpp, windows.cpp), so
// that no command holds a line of its own for one system. Paths and names are UTF-8;
// files are descriptors (the C runtime's, on Windows). A failure sets errno, and
// std::strerror tells it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace os {

// The command line in UTF-8, whatever the system handed to main.
std::vector<std::string> arguments(int argc, char** argv);

// What parts a path: "/", or "\\/" on Windows.
extern const char* const PathSeparators;

// A UTF-8 path as std::filesystem takes it, and back (with / for generic): the C++
// library reads narrow paths in the system's code page, not in UTF-8, on Windows.
std::filesystem::path path_of(const std::string& utf8);
std::string text_of(const std::filesystem::path& path, bool generic = false);

// What a name is, and what selfx reads of it.
enum class Kind { Missing, Regular, Folder, Link, Other };
struct Status {
    Kind kind = Kind::Missing;
    uint64_t size = 0;
    int64_t mtime_seconds = 0;
    long mtime_nanoseconds = 0;
    unsigned mode = 0; // permission bits (0 where the system keeps none)
    bool operator==(const Status&) const = default;
};
// Follows symbolic links unless told not to; Missing (with errno) when it cannot be had.
Status status(const std::string& path, bool follow = true);
Status status_of(int fd);

int open_read(const std::string& path);
int open_write(const std::string& path); // an existing file, a FIFO or a device
int close(int fd);
long read(int fd, void* into, size_t count);
// Up to count bytes from `at`, the place read next left where it was; fewer only at
// the end; -1 on a failure.
long read_at(int fd, uint64_t at, void* into, size_t count);
long write(int fd, const void* from, size_t count);
// From the start (SEEK_SET) or the current place (SEEK_CUR); the new place, or -1.
int64_t seek(int fd, int64_t offset, int whence);
bool is_terminal(int fd);
// The file whole in memory, read-only; nullptr when it cannot be mapped.
const uint8_t* map(int fd, size_t size);
void unmap(const uint8_t* bytes, size_t size);
// Pages of a mapping that will not be read again: they leave the process (a file's stay
// in the system's cache). Does nothing where the system has no such hint.
void pass_over(const uint8_t* bytes, size_t size);

struct Piece {
    const uint8_t* data;
    size_t size;
};
// Writes all the pieces in order; false (errno) on a failure.
bool write_pieces(int fd, const std::vector<Piece>& pieces);
// Writes bytes over a file's bytes from `at`, where it has been written before, and
// leaves the place it writes next where it was; false (errno) on a failure.
bool write_at(int fd, uint64_t at, const uint8_t* data, size_t size);

// A folder held open: names relative to it, never through a symbolic link at the last
// name. Here is the current folder.
using Folder = int;
inline constexpr Folder Here = -100;
Folder open_folder(const std::string& path);
Folder open_folder_at(Folder folder, const std::string& name); // no link followed
void close_folder(Folder folder);
Status status_at(Folder folder, const std::string& name); // the name itself, links too
bool make_folder(const std::string& path);                 // errno EEXIST when it is there
bool make_folder_at(Folder folder, const std::string& name);
int create_new_at(Folder folder, const std::string& name); // fails on any name there (EEXIST)
int create_at(Folder folder, const std::string& name);     // made or emptied; not through a link
// A file in the folder with no name yet, for writing (errno EOPNOTSUPP where the system
// or its file system makes none), and that file given its name once it is whole: no
// name shows a file half written, and a process killed leaves nothing. The naming fails
// (EEXIST) on a name that is taken.
int create_nameless_at(Folder folder);
bool name_nameless_at(int fd, Folder folder, const std::string& name);
int open_read_at(Folder folder, const std::string& name);  // not through a link
bool rename_at(Folder folder, const std::string& from, const std::string& to); // over the name there
bool remove_at(Folder folder, const char* name); // safe in the cleanup of on_interrupt
std::vector<std::string> names_in(Folder folder);
// The modification (and access) time of a file or folder.
bool set_time(int fd, std::time_t when);
bool set_folder_time(Folder folder, std::time_t when);
// Why this system cannot keep a file by this name as it is written (a name it would
// change, or that opens a device); empty when it can.
std::string name_problem(const std::string& name);

// For selfx make's output: a temporary file from a pattern ending in XXXXXX, which is
// replaced by the name made; the mode a new file gets; the mode set; a link read; the
// temporary file renamed over the output; a file removed.
int create_temp(std::string& pattern);
// A file for reading and writing in `folder` that no name reaches and that is gone
// once closed, even when the process is killed before it closes it.
int create_unnamed(const std::string& folder);
unsigned new_file_mode();
bool set_mode(int fd, unsigned mode);
bool read_link(const std::string& path, std::string& target);
bool rename_over(const std::string& from, const std::string& to);
bool remove(const std::string& path);

// The names a pattern with * ? [..] matches (in its last part on Windows), sorted;
// whether a name matches one, as the shell matches it.
std::vector<std::string> glob(const std::string& pattern);
bool matches(const std::string& pattern, const std::string& text);

// An interrupt (Ctrl-C; on POSIX also SIGTERM, SIGHUP, SIGQUIT) runs `cleanup` (which may
// only remove a file) and ends the process as the interrupt would have.
void on_interrupt(void (*cleanup)());
// Holds interrupts back for its lifetime, so that none falls between two steps.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    unsigned char saved_[128];
};

// Time: a moment in local time, a UTC date as a moment, and every later local time
// taken as UTC.
std::tm local_time(std::time_t when);
std::time_t utc_moment(std::tm date);
// A local date and time as a moment, summer time as the zone had it then; fields out of
// range carry over as mktime carries them (month 13 is January of the next year); -1
// when it cannot be had.
// The same on every system: the C library's mktime.
inline std::time_t local_moment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}
void use_utc();

// The terminal: its width (80 when it tells none), and its keys one at a time, without
// echo, while a RawKeys lives (with type-ahead dropped first when asked).
size_t terminal_columns(int fd);
class RawKeys {
public:
    RawKeys(int fd, bool drop_type_ahead);
    ~RawKeys();
    RawKeys(const RawKeys&) = delete;
    RawKeys& operator=(const RawKeys&) = delete;

private:
    int fd_;
    bool set_ = false;
    unsigned char saved_[128];
};

// Memory: the processors this process may run on (which taskset or a container may
// make fewer than the machine has); pages taken from the system directly, `bytes` a
// multiple of HugePage (nullptr when there is no room), each page faulted in as it is
// first written; a hint that a range is better kept in
// huge pages, for memory read at random.
inline constexpr size_t HugePage = size_t{2} << 20;
size_t processors();
void* take_pages(size_t bytes);
void give_back_pages(void* pages, size_t bytes);
void offer_huge_pages(void* start, size_t bytes);

// Standard output sent through a pipe and back: what the screen console needs.
bool make_pipe(int ends[2]);
int duplicate(int fd);
bool duplicate_to(int fd, int onto);

} // namespace os
