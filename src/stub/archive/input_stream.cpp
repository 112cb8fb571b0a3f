/*
 * Delivers the archive's bytes in two stages: DOS reads fill ReadBuffer, and refill_window cuts
 * slices of it, the EntryWindow, that end where EntryRemaining does. The read_byte forms then take
 * single bytes from the window, with or without the key. open_archive must come before
 * seek_archive_start, and both before the first read; all of them share Stream.
 */
#include "archive/input_stream.h"

#include "archive/entry_header.h"
#include "format/exe_layout.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/memory_plan.h"
#include "run/run_context.h"

namespace archive {

StreamState Stream;
int (*read_byte_form)() = read_byte_plain;

void reset()
{
    Stream = StreamState{};
    Stream.BufferNext = ReadBuffer;
    read_byte_form = read_byte_plain;
}

namespace {

// A slice of up to `request` buffered bytes at Stream.BufferNext; 0 at the end of the file.
uint16_t take_from_buffer(uint16_t request)
{
    if (Stream.BufferLeft == 0) {
        constexpr uint16_t HeaderReadBytes = 64;
        // When filespecs were given, a header scan reads little at a time, as skip_to_next_entry
        // drops whatever is still buffered.
        uint16_t size = ((Run.RunFlags & flag::HeaderScan) && Run.FilespecCount != 0)
                            ? HeaderReadBytes : Run.ReadBufferSize;
        dos::Result read = dos::read_file(Stream.ArchiveHandle, ReadBuffer, size);
        if (!read.ok)
            fatal_exit_named(text::ReadError);
        Stream.BufferLeft = read.value;
        Stream.BufferNext = ReadBuffer;
        // A move by 0 only asks for the position, from which read_entry_header works out
        // EntryDataStart.
        dos::move_file_pointer(Stream.ArchiveHandle, dos::SeekFromCurrent, 0, &Stream.FilePosition);
        if (read.value == 0)
            return 0;
    }
    uint16_t count = request < Stream.BufferLeft ? request : Stream.BufferLeft;
    Stream.BufferNext += count;
    Stream.BufferLeft -= count;
    return count;
}

} // namespace

bool refill_window()
{
    int32_t& remaining = Stream.EntryRemaining;
    if (remaining <= 0) {
        Stream.WindowLeft = 0;
        return false;
    }
    uint16_t request = Run.ReadBufferSize;
    if (remaining < request)
        request = static_cast<uint16_t>(remaining);
    // May give less than asked: with 5,000 bytes remaining and 512 buffered, the window gets 512,
    // remaining falls to 4,488, and the next call reads the file.
    uint16_t count = take_from_buffer(request);
    if (count == 0)
        return false;
    // take_from_buffer has already moved BufferNext past the slice, so the window begins count
    // bytes before it.
    Stream.EntryWindow = Stream.BufferNext - count;
    Stream.WindowLeft = static_cast<int16_t>(count);
    remaining -= count;
    return true;
}

int read_byte_plain()
{
    if (Stream.WindowLeft <= 0 && !refill_window())
        return EndOfData;
    --Stream.WindowLeft;
    return *Stream.EntryWindow++;
}

int read_byte_keyed()
{
    if (Stream.WindowLeft <= 0 && !refill_window())
        return EndOfData;
    --Stream.WindowLeft;
    // start_entry sets KeyIndex to PasswordLength, so the first step wraps to 0: with a length of
    // 3 the indexes run 0, 1, 2, 0.
    if (++Stream.KeyIndex >= Run.PasswordLength)
        Stream.KeyIndex = 0;
    return *Stream.EntryWindow++ ^ Run.Password[Stream.KeyIndex];
}

uint8_t read_bytes_through_key(uint8_t* destination, uint8_t n)
{
    uint8_t stored = 0;
    while (stored < n) {
        int b = read_byte();
        if (b == EndOfData)
            break;
        destination[stored++] = static_cast<uint8_t>(b);
    }
    return stored;
}

// Puts the undelivered bytes back in front of the buffer, so that a header scan starts at the
// first of them. This works because BufferNext still stands at the window's end. EntryRemaining is
// left alone; read_entry_header sets it anew.
void return_window()
{
    if (Stream.WindowLeft > 0) {
        Stream.BufferLeft += Stream.WindowLeft;
        Stream.BufferNext -= Stream.WindowLeft;
    }
    Stream.WindowLeft = 0;
}

} // namespace archive

using archive::Stream;

void open_archive()
{
    uint8_t mode = dos::OpenRead;
    // DOS knows sharing modes only from version 3 on.
    if (Run.DosMajorVersion >= 3)
        mode |= dos::DenyNone;
    dos::Result open = dos::open_file(reinterpret_cast<const char*>(Run.ProgramFileName), mode);
    if (!open.ok)
        fatal_exit_named(text::UnableToOpen);
    Stream.ArchiveHandle = open.value;
    console::print_message((Run.RunFlags & flag::Test) ? text::Testing : text::Archive);
    print_program_name();
}

void seek_archive_start()
{
    constexpr uint16_t SignatureBytes = 20;
    // A short read leaves too few bytes to hold a signature: that is a bad signature too.
    dos::Result read = dos::read_file(Stream.ArchiveHandle, ReadBuffer, SignatureBytes);
    if (!read.ok || read.value < format::mz::FieldsEnd || ReadBuffer[0] != 'M' || ReadBuffer[1] != 'Z')
        fatal_exit_named(text::BadHeaderSignature);
    // Worked out in 16 bits, as the stub always has.
    const uint16_t archive_start = static_cast<uint16_t>(format::archive_start(ReadBuffer, plan::StubImageLength));
    uint32_t position = archive_start;
    // The signature bytes were never counted in BufferLeft, so the first refill reads the file
    // from this new position.
    dos::move_file_pointer(Stream.ArchiveHandle, dos::SeekFromStart, archive_start, &position);
    Stream.FilePosition = position;
    header::Headers.EntryDataStart = position;
}

void close_archive()
{
    // Handles 0 and 1 are standard input and output and stay open; clearing the handle makes a
    // second call harmless.
    if (Stream.ArchiveHandle > 1)
        dos::close_file(Stream.ArchiveHandle);
    Stream.ArchiveHandle = 0;
}
