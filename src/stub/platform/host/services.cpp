// The DOS services over the operating system (os/os.h), on the simulated machine of machine.h: the files of its
// drives, its memory, its console and keyboard, the program it loaded.
#include "platform/dos_services.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <ctime>

#include "console_keyboard.h"
#include "crc16/crc16.h"
#include "dos_paths.h"
#include "format/date_time.h"
#include "format/stub_image.h"
#include "handles.h"
#include "os/os.h"
#include "platform/memory_plan.h"
#include "platform/platform.h"
#include "services_state.h"

extern "C" {
uint8_t ReadBuffer[plan::ReadBufferMax];
uint8_t DecoderWorkArea[plan::WorkAreaBytes];
}

namespace host {

namespace {

// {true, bytes written} or {false, DOS error}: the write of write_file and of held::write,
// which may pass 65,535 bytes.
held::Written write_bytes(uint16_t handle, const uint8_t* bytes, uint32_t count)
{
    // Console output goes around the handle table, the injected faults and the byte total that
    // they are measured against.
    if (handle == dos::StdOut) {
        uint32_t done = 0;
        while (done < count) {
            // console_write takes a 16-bit count, so 70,000 bytes go out as 65,535 and then 4,465.
            const uint16_t k = static_cast<uint16_t>(std::min<uint32_t>(count - done, 0xFFFF));
            const dos::Result r = console_write(bytes + done, k);
            if (!r.ok)
                return {false, r.value};
            done += r.value;
            if (r.value < k)
                break;
        }
        return {true, done};
    }
    int fd = file_of(handle);
    if (fd < 0)
        return {false, error::InvalidHandle};
    const Faults& faults = machine().faults;
    // The total runs over all files, not per handle. With 900 bytes out and a limit of 1,000, a
    // write of 200 is refused whole under write_fails_after, but under write_short_after its first
    // 100 bytes still go out.
    uint64_t after = Current.file_bytes_written + count;
    if (faults.write_fails_after && after > *faults.write_fails_after)
        return {false, error::AccessDenied};
    uint32_t allowed = count;
    if (faults.write_short_after && after > *faults.write_short_after)
        allowed = static_cast<uint32_t>(*faults.write_short_after > Current.file_bytes_written
                                            ? *faults.write_short_after - Current.file_bytes_written : 0);
    uint32_t done = 0;
    while (done < allowed) {
        // The host may take only part of the bytes, so the loop goes on from where it stopped.
        long n = os::write(fd, bytes + done, allowed - done);
        if (n < 0)
            machine().write_errno = errno;
        if (n < 0 && errno == ENOSPC)
            break; // a full disk is a short write, as DOS reports it
        if (n < 0)
            return {false, error::AccessDenied};
        done += static_cast<uint32_t>(n);
    }
    Current.file_bytes_written += done;
    // Kept in step with the descriptor's offset, because move_file_pointer answers position
    // queries from here.
    Current.positions[handle] += done;
    return {true, done};
}

// On failure count carries the DOS error. The 16-bit callers ask for at most 65,535 bytes, so the
// narrowing loses nothing for them.
dos::Result as_dos(held::Written w) { return {w.ok, static_cast<uint16_t>(w.count)}; }

// The first paragraph behind the program's block.
uint16_t program_end() { return static_cast<uint16_t>(machine().prefix_segment + machine().program_paragraphs); }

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
    // The Place holds its folder open until it goes out of scope, so the folder is made relative
    // to that descriptor and not by a path looked up again.
    const host::Place place = host::place_of(path);
    if (place.folder >= 0 && !place.name.empty())
        os::make_folder_at(place.folder, place.name);
}

// A link in the name's place is a name DOS cannot replace: access denied, as for a folder.
Result create_file(const char* name)
{
    const host::Place place = host::place_of(name);
    if (place.folder < 0)
        return {false, host::error::PathNotFound};
    // An empty name is the drive's root, which cannot be created as a file.
    if (machine().faults.create_fails || place.name.empty())
        return {false, host::error::AccessDenied};
    int fd = os::create_at(place.folder, place.name);
    if (fd < 0)
        return {false, errno == ENOENT ? host::error::PathNotFound : host::error::AccessDenied};
    return host::new_handle(fd);
}

// The program's own file opens by the host path it was given; any other name as
// create_file finds it, so that a link there is no file DOS could read.
Result open_file(const char* name, uint8_t /*mode*/)
{
    int fd = -1;
    // Stands when no open is tried, and comes out below as access denied.
    int why = EISDIR; // the drive's root
    if (name == machine().program_dos_name) {
        fd = os::open_read(machine().program_host_path);
        // Saved at once, since later calls may change errno; in the other branch the Place closes
        // its folder before the value is looked at.
        why = errno;
    } else {
        const host::Place place = host::place_of(name);
        if (place.folder < 0)
            return {false, host::error::PathNotFound};
        if (!place.name.empty()) {
            fd = os::open_read_at(place.folder, place.name);
            why = errno;
        }
    }
    if (fd < 0)
        return {false, why == ENOENT ? host::error::FileNotFound : host::error::AccessDenied};
    // A host may let a folder be opened for reading. The check asks the open descriptor and not
    // the name, so it judges the very file that would be read.
    if (const os::Kind kind = os::status_of(fd).kind; kind == os::Kind::Missing || kind == os::Kind::Folder) {
        os::close(fd);
        return {false, host::error::AccessDenied};
    }
    return host::new_handle(fd);
}

void close_file(uint16_t handle)
{
    int fd = host::file_of(handle);
    // Handles below FirstFileHandle stay open whatever the program asks, and closing a free handle
    // does nothing.
    if (handle >= host::FirstFileHandle && fd >= 0) {
        os::close(fd);
        Current.files[handle] = -1;
        Current.held[handle] = host::HeldFile{};
    }
}

Result read_file(uint16_t handle, uint8_t* buffer, uint16_t count)
{
    int fd = host::file_of(handle);
    if (fd < 0)
        return {false, host::error::InvalidHandle};
    // Noted before the injected fault is tested, so a read that fails by it is still recorded and
    // counted; read_fails_at = 1 fails the first one.
    machine().read_sizes.push_back(count);
    ++Current.file_reads;
    if (machine().faults.read_fails_at && Current.file_reads == *machine().faults.read_fails_at)
        return {false, host::error::AccessDenied};
    // A held file is read at its tracked position and the descriptor's own offset does not move.
    // At the end the read succeeds with 0 bytes.
    if (host::held_file(handle)) {
        uint32_t n = count;
        if (const uint8_t* p = host::read_held(handle, n))
            std::memcpy(buffer, p, n);
        else
            n = 0;
        return {true, static_cast<uint16_t>(n)};
    }
    uint16_t done = 0;
    while (done < count) {
        // One host read may give fewer bytes than asked; going on until count or the end of the
        // file means that a short result tells the caller the file is over.
        long n = os::read(fd, buffer + done, count - done);
        if (n < 0)
            return {false, host::error::AccessDenied};
        if (n == 0)
            break;
        done = static_cast<uint16_t>(done + n);
    }
    Current.positions[handle] += done;
    return {true, done};
}

Result write_file(uint16_t handle, const uint8_t* buffer, uint16_t count)
{
    return host::as_dos(host::write_bytes(handle, buffer, count));
}

Result write_far(uint16_t handle, uint16_t segment, uint16_t count)
{
    // The arena is flat, so the block is written in place with no copy into near memory.
    return host::as_dos(host::write_bytes(handle, far::address(segment, 0), count));
}

bool move_file_pointer(uint16_t handle, uint8_t method, uint32_t offset, uint32_t* position)
{
    int fd = host::file_of(handle);
    if (fd < 0)
        return false;
    // A query for the position needs no host call. It relies on each read, write and seek keeping
    // positions up to date.
    if (method == SeekFromCurrent && offset == 0) {
        *position = static_cast<uint32_t>(Current.positions[handle]);
        return true;
    }
    if (host::held_file(handle)) {
        // As lseek: no offset before the start; past the end reads nothing.
        const int64_t at = method == SeekFromStart ? static_cast<int64_t>(offset)
                                                   : static_cast<int64_t>(Current.positions[handle]) +
                                                         static_cast<int32_t>(offset);
        if (at < 0)
            return false;
        // Only the tracked position moves, as the held reads start from it.
        Current.positions[handle] = static_cast<uint64_t>(at);
        *position = static_cast<uint32_t>(at);
        return true;
    }
    // From the current position the offset is signed: 0xFFFFFFFC at position 100 leads to 96. From
    // the start it is unsigned. On failure neither the tracked position nor the caller's changes.
    const int64_t at = method == SeekFromStart ? os::seek(fd, offset, SEEK_SET)
                                               : os::seek(fd, static_cast<int32_t>(offset), SEEK_CUR);
    if (at < 0)
        return false;
    Current.positions[handle] = static_cast<uint64_t>(at);
    *position = static_cast<uint32_t>(at);
    return true;
}

// Hands out blocks upwards from the program's block. With the prefix at 0x0800 and a program of
// 0x100 paragraphs, the first block starts at 0x0901; if it takes 0x10 paragraphs, the next starts
// at 0x0912.
Result allocate_memory(uint16_t paragraphs)
{
    // Blocks follow the program's block, each behind its one-paragraph arena header.
    uint16_t start = static_cast<uint16_t>(std::max(host::program_end(), Current.allocated_end) + 1);
    // The fixed block behind the program must be passed too, so the higher of the two starts wins.
    if (machine().program_block_limit)
        start = std::max<uint16_t>(start, static_cast<uint16_t>(machine().prefix_segment + *machine().program_block_limit + 1));
    uint16_t largest = machine().memory_top > start ? static_cast<uint16_t>(machine().memory_top - start) : 0;
    // The fault can only lower the figure, and a request that fits within it still succeeds.
    if (machine().faults.refuse_allocation && largest > machine().faults.refused_largest)
        largest = machine().faults.refused_largest;
    // A refusal carries the largest size that would have fitted, so the caller can ask again with
    // that.
    if (paragraphs > largest)
        return {false, largest};
    Current.allocated_end = static_cast<uint16_t>(start + paragraphs);
    return {true, start};
}

bool resize_program_block(uint16_t paragraphs)
{
    // Recorded before the checks, so refused requests are in the list as well.
    machine().resize_requests.push_back(paragraphs);
    // Zero means that no block has been handed out yet.
    uint32_t limit = Current.allocated_end ? Current.allocated_end : machine().memory_top;
    // With the prefix at 0x0800 and a limit of 0x1000 paragraphs the end is 0x1800: 0x1000
    // paragraphs pass and 0x1001 are refused.
    if (machine().program_block_limit)
        limit = std::min<uint32_t>(limit, machine().prefix_segment + static_cast<uint32_t>(*machine().program_block_limit));
    // Summed in 32 bits, so that a request of 0xFFFF paragraphs does not wrap round to a small end
    // and pass.
    if (machine().prefix_segment + static_cast<uint32_t>(paragraphs) > limit)
        return false;
    machine().program_paragraphs = paragraphs;
    return true;
}

void terminate(uint8_t status)
{
    // The status and the closing of files must come before the jump, since nothing behind it runs.
    // The 1 makes the caller's setjmp return nonzero, which sets this exit apart from the first
    // pass.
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
    const std::time_t when = os::local_moment(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
    // The value -1 is the mark for a moment that cannot be expressed, so it is not set on the
    // file.
    if (when == static_cast<std::time_t>(-1))
        return false;
    return os::set_time(fd, when);
}

// In the program segment prefix the tail lies at 0x80: its length byte, then the text.
uint8_t* command_tail() { return Current.prefix + 0x80; }

uint8_t environment_byte(uint16_t offset)
{
    // Reading past the end gives zeros, so a scan for the closing zero bytes stops even there.
    return offset < Current.environment.size() ? Current.environment[offset] : 0;
}

const uint8_t* load_image() { return Current.image.data(); }

// The host loads the image as it is on disk, so the check reads it as the DOS entry
// code does, before anything unpacks.
bool image_intact()
{
    // The check value cannot cover itself, so its two bytes count as zeros. The CRC is carried
    // through three pieces in image order: what lies before the field, the two zeros, and the rest
    // up to StubImageLength. The image must hold at least that many bytes.
    constexpr uint16_t Check = format::image::CheckValueOffset;
    static const uint8_t zero_field[2] = {0, 0};
    const uint8_t* image = Current.image.data();
    uint16_t crc = crc16::update(0, image, Check);
    crc = crc16::update(crc, zero_field, 2);
    crc = crc16::update(crc, image + Check + 2, plan::StubImageLength - (Check + 2));
    // The field is stored low byte first: bytes 0x34 0x12 stand for 0x1234.
    return crc == (image[Check] | image[Check + 1] << 8);
}

} // namespace dos

// Shares the faults, the byte total and the positions with write_file, but takes a 32-bit count,
// so a large piece goes out in one call and its full length is reported.
held::Written held::write(uint16_t handle, const uint8_t* p, uint32_t n) { return host::write_bytes(handle, p, n); }
