// The DOS services over POSIX, on the simulated machine of machine.h.
#include "platform/dos_services.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "far_memory.h"
#include "machine.h"
#include "format/date_time.h"
#include "format/exe_layout.h"
#include "format/names.h"
#include "output/crc16.h"
#include "platform/memory_plan.h"
#include "run/image_info.h"
#include "run/run_context.h"
#include "run/start_up.h"

extern "C" {
uint8_t ReadBuffer[plan::ReadBufferMax];
uint8_t DecoderWorkArea[plan::WorkAreaBytes];
}

namespace host {

namespace {
uint8_t Arena[0x110000];
}
extern uint8_t* const MemoryArena = Arena;

namespace {

constexpr uint16_t FirstFileHandle = 5;
constexpr uint16_t HandleCount = 20;
constexpr uint16_t ErrorPathNotFound = 3;
constexpr uint16_t ErrorAccessDenied = 5;
constexpr uint16_t ErrorInvalidHandle = 6;
constexpr uint16_t ErrorNoHandles = 4;
constexpr uint16_t ErrorFileNotFound = 2;

struct Run {
    Machine* machine = nullptr;
    int files[HandleCount];     // host descriptors, -1 when free
    uint64_t positions[HandleCount]; // each file's offset, so that asking it costs no call
    uint8_t prefix[256];
    std::vector<uint8_t> environment;
    std::vector<uint8_t> image;
    uint16_t allocated_end = 0; // paragraph after the last block given out by 48h
    uint64_t file_bytes_written = 0;
    uint32_t file_reads = 0;
    std::jmp_buf exit;
};

Run Current;

Machine& machine() { return *Current.machine; }

// One name of a DOS path as DOS itself takes it, in capitals: the name part cut to 8 bytes and the
// extension to 3, the blanks that pad them and a dot with nothing behind it dropped.
// A second dot and the bytes DOS refuses (format::is_refused_in_name) make no name at
// all, so a damaged entry name must not become a file here that DOS would not make.
std::optional<std::string> dos_name_part(const std::string& part)
{
    size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) != std::string::npos)
        return std::nullopt;
    for (unsigned char b : part)
        if (format::is_refused_in_name(b))
            return std::nullopt;
    auto trimmed = [](std::string s, size_t width) {
        s = s.substr(0, width);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string name = trimmed(part.substr(0, dot), 8);
    std::string ext = dot == std::string::npos ? "" : trimmed(part.substr(dot + 1), 3);
    if (name.empty())
        return std::nullopt;
    std::string whole = ext.empty() ? name : name + "." + ext;
    for (char& c : whole)
        c = static_cast<char>(codepage::dos_upper(static_cast<uint8_t>(c)));
    return whole;
}

// A name in a mapped drive: the folder that holds it, reached from the drive's root
// one folder at a time and never through a symbolic link, so that no link on the way,
// nor one swapped in meanwhile, leads out of the drive's folder. DOS cannot use a name
// that a link holds: a folder on the way that is a link is a path not found, and the
// services open the last name without following it.
struct Place {
    int folder = -1;  // held open (O_PATH); -1 when the path leads to no folder
    std::string name; // the name in it as on disk; empty for the drive's root
    Place() = default;
    Place(Place&& other) noexcept : folder(std::exchange(other.folder, -1)), name(std::move(other.name)) {}
    Place& operator=(Place&&) = delete;
    ~Place()
    {
        if (folder >= 0)
            ::close(folder);
    }
};

// The name as it is in folder: the one given when it is there, else the first one that
// matches it case-blind, as on DOS, else the one given, for a name to be made.
std::string name_in(int folder, const std::string& name)
{
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    std::string found = name;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing)) {
        while (const dirent* e = ::readdir(dir)) {
            if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(dir);
    } else if (listing >= 0) {
        ::close(listing);
    }
    return found;
}

// DOS path bytes to a place inside the drive's folder; no folder for a drive that is not
// mapped or a name that DOS refuses. The path never climbs above the drive's root.
Place place_of(const char* dos_name)
{
    Place place;
    std::string name(dos_name);
    char drive = 'C';
    size_t at = 0;
    if (name.size() >= 2 && name[1] == ':') {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        at = 2;
    }
    auto mapped = machine().drives.find(drive);
    if (mapped == machine().drives.end())
        return place;
    std::vector<std::string> parts;
    std::string part;
    bool valid = true;
    auto finish = [&] {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            std::optional<std::string> dos = dos_name_part(part);
            valid = valid && dos;
            if (dos)
                parts.push_back(cp437_to_utf8(*dos));
        }
        part.clear();
    };
    for (; at < name.size(); ++at) {
        if (name[at] == '\\' || name[at] == '/')
            finish();
        else
            part += name[at];
    }
    finish();
    if (!valid)
        return place;
    constexpr int Folder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    place.folder = ::open(mapped->second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i + 1 < parts.size() && place.folder >= 0; ++i) {
        const int next = ::openat(place.folder, name_in(place.folder, parts[i]).c_str(), Folder);
        ::close(place.folder);
        place.folder = next;
    }
    if (place.folder >= 0 && !parts.empty())
        place.name = name_in(place.folder, parts.back());
    return place;
}

dos::Result new_handle(int fd)
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] < 0) {
            Current.files[h] = fd;
            Current.positions[h] = 0;
            return {true, h};
        }
    }
    ::close(fd);
    return {false, ErrorNoHandles};
}

int file_of(uint16_t handle) { return handle < HandleCount ? Current.files[handle] : -1; }

dos::Result console_write(const uint8_t* bytes, uint16_t count)
{
    if (machine().console) {
        machine().console->append(reinterpret_cast<const char*>(bytes), count);
    } else {
        for (uint16_t done = 0; done < count;) {
            ssize_t n = ::write(1, bytes + done, count - done);
            if (n <= 0)
                break;
            done = static_cast<uint16_t>(done + n);
        }
    }
    return {true, count};
}

dos::Result write_bytes(uint16_t handle, const uint8_t* bytes, uint16_t count)
{
    if (handle == dos::StdOut)
        return console_write(bytes, count);
    int fd = file_of(handle);
    if (fd < 0)
        return {false, ErrorInvalidHandle};
    const Faults& faults = machine().faults;
    uint64_t after = Current.file_bytes_written + count;
    if (faults.write_fails_after && after > *faults.write_fails_after)
        return {false, ErrorAccessDenied};
    uint16_t allowed = count;
    if (faults.write_short_after && after > *faults.write_short_after)
        allowed = static_cast<uint16_t>(*faults.write_short_after > Current.file_bytes_written
                                            ? *faults.write_short_after - Current.file_bytes_written : 0);
    uint16_t done = 0;
    while (done < allowed) {
        ssize_t n = ::write(fd, bytes + done, allowed - done);
        if (n < 0)
            machine().write_errno = errno;
        if (n < 0 && errno == ENOSPC)
            break; // a full disk is a short write, as DOS reports it
        if (n < 0)
            return {false, ErrorAccessDenied};
        done = static_cast<uint16_t>(done + n);
    }
    Current.file_bytes_written += done;
    Current.positions[handle] += done;
    return {true, done};
}

void close_all_files()
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] >= 0)
            ::close(Current.files[h]);
        Current.files[h] = -1;
    }
}

uint16_t program_end() { return static_cast<uint16_t>(machine().prefix_segment + machine().program_paragraphs); }

// One line from the keyboard: at most capacity - 1 characters and Enter, echoed as
// DOS echoes them. End of input counts as Enter.
void read_line(uint8_t* block)
{
    const uint8_t capacity = block[0];
    uint8_t count = 0;
    const bool terminal = machine().keyboard_from_stdin && ::isatty(0);
    termios saved{};
    if (terminal) {
        ::tcflush(0, TCIFLUSH); // the type-ahead goes first
        ::tcgetattr(0, &saved);
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        ::tcsetattr(0, TCSANOW, &raw);
    }
    for (;;) {
        int key = -1;
        if (machine().keyboard_from_stdin) {
            unsigned char c;
            if (::read(0, &c, 1) == 1)
                key = c;
        } else if (!machine().keyboard.empty()) {
            key = machine().keyboard.front();
            machine().keyboard.pop_front();
        }
        if (key < 0 || key == '\r' || key == '\n')
            break;
        uint8_t c = static_cast<uint8_t>(key);
        if ((c == 0x08 || c == 0x7F) && count > 0) {
            --count;
            static const uint8_t erase[] = {0x08, ' ', 0x08};
            console_write(erase, 3);
        } else if (count + 1 < capacity) {
            block[2 + count++] = c;
            console_write(&c, 1);
        } else {
            static const uint8_t bell = 0x07;
            console_write(&bell, 1);
        }
    }
    block[2 + count] = '\r';
    block[1] = count;
    static const uint8_t cr = '\r';
    console_write(&cr, 1);
    if (terminal)
        ::tcsetattr(0, TCSANOW, &saved);
}

} // namespace

} // namespace host

namespace dos {

using host::Current;
using host::machine;

void display_output(uint8_t c) { host::console_write(&c, 1); }

void flush_and_read_line(uint8_t* block) { host::read_line(block); }

uint8_t get_version_major() { return machine().dos_major; }

void make_directory(const char* path)
{
    const host::Place place = host::place_of(path);
    if (place.folder >= 0 && !place.name.empty())
        ::mkdirat(place.folder, place.name.c_str(), 0777);
}

// A link in the name's place is a name DOS cannot replace: access denied, as for a folder.
Result create_file(const char* name)
{
    const host::Place place = host::place_of(name);
    if (place.folder < 0)
        return {false, host::ErrorPathNotFound};
    if (machine().faults.create_fails || place.name.empty())
        return {false, host::ErrorAccessDenied};
    int fd = ::openat(place.folder, place.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return {false, errno == ENOENT ? host::ErrorPathNotFound : host::ErrorAccessDenied};
    return host::new_handle(fd);
}

// The program's own file opens by the host path it was given; any other name as
// create_file finds it, so that a link there is no file DOS could read.
Result open_file(const char* name, uint8_t /*mode*/)
{
    int fd = -1;
    int why = EISDIR; // the drive's root
    if (name == machine().program_dos_name) {
        fd = ::open(machine().program_host_path.c_str(), O_RDONLY | O_CLOEXEC);
        why = errno;
    } else {
        const host::Place place = host::place_of(name);
        if (place.folder < 0)
            return {false, host::ErrorPathNotFound};
        if (!place.name.empty()) {
            fd = ::openat(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            why = errno;
        }
    }
    if (fd < 0)
        return {false, why == ENOENT ? host::ErrorFileNotFound : host::ErrorAccessDenied};
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return {false, host::ErrorAccessDenied};
    }
    return host::new_handle(fd);
}

void close_file(uint16_t handle)
{
    int fd = host::file_of(handle);
    if (handle >= host::FirstFileHandle && fd >= 0) {
        ::close(fd);
        Current.files[handle] = -1;
    }
}

Result read_file(uint16_t handle, uint8_t* buffer, uint16_t count)
{
    int fd = host::file_of(handle);
    if (fd < 0)
        return {false, host::ErrorInvalidHandle};
    machine().read_sizes.push_back(count);
    ++Current.file_reads;
    if (machine().faults.read_fails_at && Current.file_reads == *machine().faults.read_fails_at)
        return {false, host::ErrorAccessDenied};
    uint16_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, buffer + done, count - done);
        if (n < 0)
            return {false, host::ErrorAccessDenied};
        if (n == 0)
            break;
        done = static_cast<uint16_t>(done + n);
    }
    Current.positions[handle] += done;
    return {true, done};
}

Result write_file(uint16_t handle, const uint8_t* buffer, uint16_t count)
{
    return host::write_bytes(handle, buffer, count);
}

Result write_far(uint16_t handle, uint16_t segment, uint16_t count)
{
    return host::write_bytes(handle, far::address(segment, 0), count);
}

bool move_file_pointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* position)
{
    int fd = host::file_of(handle);
    if (fd < 0)
        return false;
    if (method == SeekFromCurrent && offset == 0) {
        *position = static_cast<uint32_t>(Current.positions[handle]);
        return true;
    }
    off_t at = method == SeekFromStart ? ::lseek(fd, static_cast<off_t>(offset), SEEK_SET)
                                       : ::lseek(fd, static_cast<int32_t>(offset), SEEK_CUR);
    if (at < 0)
        return false;
    Current.positions[handle] = static_cast<uint64_t>(at);
    *position = static_cast<uint32_t>(at);
    return true;
}

Result allocate_memory(uint16_t paragraphs)
{
    // Blocks follow the program's block, each behind its one-paragraph arena header.
    uint16_t start = static_cast<uint16_t>(std::max(host::program_end(), Current.allocated_end) + 1);
    if (machine().program_block_limit)
        start = std::max<uint16_t>(start, static_cast<uint16_t>(machine().prefix_segment + *machine().program_block_limit + 1));
    uint16_t largest = machine().memory_top > start ? static_cast<uint16_t>(machine().memory_top - start) : 0;
    if (machine().faults.refuse_allocation && largest > machine().faults.refused_largest)
        largest = machine().faults.refused_largest;
    if (paragraphs > largest)
        return {false, largest};
    Current.allocated_end = static_cast<uint16_t>(start + paragraphs);
    return {true, start};
}

bool resize_program_block(uint16_t paragraphs)
{
    machine().resize_requests.push_back(paragraphs);
    uint32_t limit = Current.allocated_end ? Current.allocated_end : machine().memory_top;
    if (machine().program_block_limit)
        limit = std::min<uint32_t>(limit, machine().prefix_segment + static_cast<uint32_t>(*machine().program_block_limit));
    if (machine().prefix_segment + static_cast<uint32_t>(paragraphs) > limit)
        return false;
    machine().program_paragraphs = paragraphs;
    return true;
}

void terminate(uint8_t status)
{
    machine().exit_status = status;
    host::close_all_files();
    std::longjmp(Current.exit, 1);
}

bool set_file_date_time(uint16_t handle, uint16_t time, uint16_t date)
{
    int fd = host::file_of(handle);
    if (fd < 0 || machine().faults.set_date_fails)
        return false;
    // Fields out of range are taken as mktime takes them (month 13 is January next year).
    const format::DateTime t = format::decode_date_time(date, time);
    std::tm local{};
    local.tm_year = t.Year - 1900;
    local.tm_mon = t.Month - 1;
    local.tm_mday = t.Day;
    local.tm_hour = t.Hour;
    local.tm_min = t.Minute;
    local.tm_sec = t.Second;
    local.tm_isdst = -1;
    std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1))
        return false;
    timespec times[2] = {{when, 0}, {when, 0}};
    return ::futimens(fd, times) == 0;
}

uint8_t* command_tail() { return Current.prefix + 0x80; }

uint8_t environment_byte(uint16_t offset)
{
    return offset < Current.environment.size() ? Current.environment[offset] : 0;
}

const uint8_t* load_image() { return Current.image.data(); }

// The host loads the image as it is on disk, so the check reads it as the DOS entry
// code does, before anything unpacks.
bool image_intact()
{
    static const uint8_t zero_field[2] = {0, 0};
    const uint8_t* image = Current.image.data();
    uint16_t crc = crc16::update(0, image, image::CheckValueOffset);
    crc = crc16::update(crc, zero_field, 2);
    crc = crc16::update(crc, image + image::CheckValueOffset + 2,
                        plan::StubImageLength - (image::CheckValueOffset + 2));
    return crc == (image[image::CheckValueOffset] | image[image::CheckValueOffset + 1] << 8);
}

} // namespace dos

namespace host {

namespace {

// The services act on m from here on, with no file open and nothing written yet.
void enter(Machine& m)
{
    Current.machine = &m;
    for (int& fd : Current.files)
        fd = -1;
    Current.allocated_end = 0;
    Current.file_bytes_written = 0;
    Current.file_reads = 0;
    m.exit_status = 0;
}

// The decoder's string history is megabytes that every large entry runs through,
// and new memory comes a 4 KB page at a time, each on a fault of its own; the kernel
// gives it 2 MB pages instead where it is asked to. Only a hint: it may not.
void offer_huge_pages()
{
    static const bool once = [] {
        constexpr uintptr_t Huge = 2 * history::WindowMax;
        const uintptr_t from = reinterpret_cast<uintptr_t>(&history::History);
        const uintptr_t start = (from + Huge - 1) & ~(Huge - 1);
        const uintptr_t end = (from + sizeof history::History) & ~(Huge - 1);
        if (start < end)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
        return true;
    }();
    (void)once;
}

} // namespace

void enter_machine(Machine& m)
{
    enter(m);
    history::WindowBytes = std::min(m.string_history_window, history::WindowMax);
    offer_huge_pages();
}

void leave_machine()
{
    for (int& fd : Current.files)
        fd = -1; // the caller's descriptors stay open: they are the caller's
    Current.machine = nullptr;
}

std::jmp_buf& exit_point() { return Current.exit; }

std::optional<uint16_t> adopt_file(int fd)
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] < 0) {
            Current.files[h] = fd;
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            Current.positions[h] = at < 0 ? 0 : static_cast<uint64_t>(at);
            return h;
        }
    }
    return std::nullopt;
}

int run_stub(Machine& m)
{
    enter(m);
    std::memset(Current.prefix, 0, sizeof Current.prefix);
    size_t tail = std::min<size_t>(m.command_tail.size(), 126);
    Current.prefix[0x80] = static_cast<uint8_t>(tail);
    if (tail != 0)
        std::memcpy(Current.prefix + 0x81, m.command_tail.data(), tail);
    Current.prefix[0x81 + tail] = '\r';

    Current.environment.clear();
    for (const char* s : {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"})
        Current.environment.insert(Current.environment.end(), s, s + std::strlen(s) + 1);
    Current.environment.push_back(0);
    if (m.dos_major >= 3) {
        Current.environment.push_back(1);
        Current.environment.push_back(0);
        Current.environment.insert(Current.environment.end(), m.program_dos_name.begin(), m.program_dos_name.end());
        Current.environment.push_back(0);
    }
    Current.image = m.image;
    Current.image.resize(std::max<size_t>(Current.image.size(), plan::StubImageLength), 0);

    m.program_paragraphs = static_cast<uint16_t>(m.memory_top - m.prefix_segment);
    m.resize_requests.clear();
    m.read_sizes.clear();
    history::WindowBytes = std::min(m.string_history_window, history::WindowMax);
    offer_huge_pages();
    if (setjmp(Current.exit) == 0)
        start_up();
    Current.machine = nullptr;
    return m.exit_status;
}

namespace {

// A host name as DOS shows it, or nothing when DOS would not reach it by that name.
std::optional<std::string> shown_by_dos(const std::string& host_name)
{
    const std::optional<std::string> cp437 = utf8_to_cp437(host_name);
    if (!cp437)
        return std::nullopt;
    std::optional<std::string> dos = dos_name_part(*cp437);
    std::string upper = *cp437;
    for (char& c : upper)
        c = static_cast<char>(codepage::dos_upper(static_cast<uint8_t>(c)));
    if (!dos || *dos != upper)
        return std::nullopt;
    return dos;
}

// The DOS path of file through the drive mapped to root, when DOS reaches it there.
std::optional<std::string> path_through(char letter, const std::filesystem::path& root,
                                        const std::filesystem::path& file)
{
    const std::filesystem::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    std::string path = std::string(1, letter) + ":";
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        std::optional<std::string> dos = shown_by_dos(part->string());
        if (!dos)
            return std::nullopt;
        path += "\\" + *dos;
    }
    return path;
}

} // namespace

Machine machine_for(const std::string& exe_path, const std::vector<uint8_t>& exe,
                    const std::map<char, std::string>& drives)
{
    namespace fs = std::filesystem;
    Machine m;
    m.drives = drives;
    m.drives.emplace('C', fs::current_path().string());
    m.program_host_path = exe_path;
    // ProgramFileName holds 75 characters: a longer path, or one through folders DOS
    // cannot name, is reached through a drive of its own that maps the file's folder.
    const fs::path file = fs::absolute(exe_path).lexically_normal();
    for (const auto& [letter, folder] : m.drives) {
        std::optional<std::string> path = path_through(letter, fs::absolute(folder).lexically_normal(), file);
        if (path && path->size() <= 75 && (m.program_dos_name.empty() || letter == 'C'))
            m.program_dos_name = *path;
    }
    if (m.program_dos_name.empty()) {
        char free = 'D';
        while (m.drives.count(free) && free < 'Z')
            ++free;
        m.drives[free] = file.parent_path().string();
        const std::optional<std::string> name = shown_by_dos(file.filename().string());
        m.program_dos_name = std::string(1, free) + ":\\" + (name ? *name : std::string("PROGRAM.EXE"));
    }
    if (exe.size() >= format::mz::FieldsEnd) {
        size_t image = format::image_start(exe.data());
        if (image < exe.size())
            m.image.assign(exe.begin() + static_cast<long>(image),
                           exe.begin() + static_cast<long>(std::min(exe.size(), image + plan::StubImageLength)));
    }
    return m;
}

} // namespace host
