// What the page calls: a place for the file's bytes, where its archive lies, its
// entries one by one (names as UTF-8), the password, and the decoding of one entry.
// Pointers given out point into linear memory and stay valid until the next call.
#include "format/code_page.h"
#include "format/date_time.h"
#include "format/methods.h"
#include "format/names.h"
#include "format/stub_image.h"
#include "format/verdicts.h"
#include "page/entry_decoder.h"
#include "platform/wasm/page.h"
#include "reader/archive_locator.h"
#include "reader/entry_walk.h"
#include "run/run_context.h"

namespace {

// What the page looks at: the archive found and the entry walked last.
struct Reading {
    reader::Location Where;
    reader::Walk Walk;
    reader::WalkedEntry Entry;
    uint16_t DecodedCrc;
    // A name field as UTF-8: up to three bytes a character, and the NUL.
    char NameText[3 * format::NameBytes + 1];
    char SubdirectoryText[3 * format::NameBytes + 1];
    uint8_t PasswordText[4 * format::PasswordBytes + 4]; // UTF-8 from the page
    uint16_t DateTimeFields[6];                          // entry_date_time's answer
};

Reading State;

void to_utf8(const uint8_t* name, char (&out)[3 * format::NameBytes + 1])
{
    uint32_t at = 0;
    for (uint8_t i = 0; i < format::NameBytes && name[i] != 0; ++i) {
        uint8_t bytes[3];
        const uint8_t n = format::utf8_of(name[i], bytes);
        for (uint8_t k = 0; k < n; ++k)
            out[at++] = static_cast<char>(bytes[k]);
    }
    out[at] = 0;
}

// The next character of UTF-8 text, or -1 where the bytes are not UTF-8.
int32_t next_character(const uint8_t* text, uint32_t length, uint32_t& at)
{
    const uint8_t lead = text[at++];
    if (lead < 0x80)
        return lead;
    const uint8_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (more == 0 || length - at < more)
        return -1;
    int32_t c = lead & (0x3F >> more);
    for (uint8_t k = 0; k < more; ++k) {
        const uint8_t b = text[at++];
        if ((b & 0xC0) != 0x80)
            return -1;
        c = c << 6 | (b & 0x3F);
    }
    return c;
}

} // namespace

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(name)))

// Room for a file of `size` bytes, for the page to write into; 0 when the browser
// gives no more memory.
PAGE_EXPORT("file_room") uint8_t* file_room(uint32_t size)
{
    uint8_t* const start = wasm::file_room_start();
    if (!wasm::reach(reinterpret_cast<uintptr_t>(start) + static_cast<uint64_t>(size)))
        return nullptr;
    wasm::File = {start, 0, 0};
    return start;
}

// The page has written `size` bytes at file_room: finds the archive in them. 1 when
// one was found, 0 when the file holds none.
PAGE_EXPORT("open_file") int open_file(uint32_t size)
{
    wasm::File.Size = size;
    wasm::File.Position = 0;
    State = Reading{};
    if (!reader::locate_archive(wasm::File.Bytes, size, format::StubImageLength, State.Where))
        return 0;
    State.Walk = reader::start_walk(wasm::File.Bytes, size, State.Where.Offset);
    return 1;
}

PAGE_EXPORT("archive_offset") uint32_t archive_offset() { return State.Where.Offset; }
PAGE_EXPORT("found_by") const char* found_by() { return reader::found_by_text(State.Where.How); }
// Why that place and not another that holds entries too; empty when no other does.
PAGE_EXPORT("found_why") const char* found_why()
{
    static char text[160];
    reader::preference_text(State.Where, text, sizeof text);
    return text;
}

// The next step of the walk (reader::Step as a number); after Step::Entry, and after
// Step::Truncated when entry_has_header says so, the entry_ functions describe it.
PAGE_EXPORT("next_entry") int next_entry()
{
    const reader::Step step = reader::next_entry(State.Walk, State.Entry);
    if (step == reader::Step::Entry || step == reader::Step::Truncated) {
        to_utf8(State.Entry.Header.Name, State.NameText);
        to_utf8(State.Entry.Subdirectory, State.SubdirectoryText);
    }
    return static_cast<int>(step);
}

// The file ended inside this entry's data, but its header is whole.
PAGE_EXPORT("entry_has_header") int entry_has_header() { return State.Entry.DataOffset != 0; }

// 0 a file, 1 the start of a subdirectory, 2 its end.
PAGE_EXPORT("entry_kind") int entry_kind()
{
    const uint8_t m = State.Entry.Header.Method;
    if (m == format::method::Subdirectory)
        return 1;
    return m == format::method::EndOfSubdirectory ? 2 : 0;
}
PAGE_EXPORT("entry_method") int entry_method() { return State.Entry.Header.Method; }
PAGE_EXPORT("entry_name") const char* entry_name() { return State.NameText; }
PAGE_EXPORT("entry_subdirectory") const char* entry_subdirectory() { return State.SubdirectoryText; }
PAGE_EXPORT("entry_compressed_size") uint32_t entry_compressed_size() { return State.Entry.Header.CompressedSize; }
PAGE_EXPORT("entry_uncompressed_size") uint32_t entry_uncompressed_size() { return State.Entry.Header.UncompressedSize; }
// The DOS stamps as stored, for the .zip, which keeps them so.
PAGE_EXPORT("entry_date") int entry_date() { return State.Entry.Header.Date; }
PAGE_EXPORT("entry_time") int entry_time() { return State.Entry.Header.Time; }
// The stamp decoded, for people: six 16-bit numbers, year, month, day, hour, minute
// and second, as stored (format::decode_date_time).
PAGE_EXPORT("entry_date_time") const uint16_t* entry_date_time()
{
    const format::DateTime t = format::decode_date_time(State.Entry.Header.Date, State.Entry.Header.Time);
    State.DateTimeFields[0] = t.Year;
    State.DateTimeFields[1] = t.Month;
    State.DateTimeFields[2] = t.Day;
    State.DateTimeFields[3] = t.Hour;
    State.DateTimeFields[4] = t.Minute;
    State.DateTimeFields[5] = t.Second;
    return State.DateTimeFields;
}
PAGE_EXPORT("entry_crc") int entry_crc() { return State.Entry.Header.Crc; }
PAGE_EXPORT("entry_header_offset") uint32_t entry_header_offset() { return State.Entry.HeaderOffset; }
PAGE_EXPORT("entry_skipped_bytes") uint32_t entry_skipped_bytes() { return State.Entry.SkippedBytes; }
PAGE_EXPORT("entry_overrun_bytes") uint32_t entry_overrun_bytes() { return State.Entry.OverrunBytes; }
// The name, or the subdirectory it lies in, could leave a folder or name a device.
PAGE_EXPORT("entry_unsafe") int entry_unsafe()
{
    const reader::WalkedEntry& e = State.Entry;
    return format::is_unsafe_name(e.Header.Name) || (e.Subdirectory[0] != 0 && format::is_unsafe_name(e.Subdirectory));
}

// "stored", "squeezed", ... for a file method; empty for another byte.
PAGE_EXPORT("method_name") const char* method_name(int m)
{
    return format::is_file_method(static_cast<uint8_t>(m)) ? format::file_method(static_cast<uint8_t>(m)).Name : "";
}

PAGE_EXPORT("password_room") uint8_t* password_room() { return State.PasswordText; }
PAGE_EXPORT("password_room_bytes") uint32_t password_room_bytes() { return sizeof State.PasswordText; }

// The page wrote `length` bytes of UTF-8 at password_room. 0 when set; 1 when it holds
// more characters than a password may; 2 when a character has no place in code page 437.
PAGE_EXPORT("set_password") int set_password(uint32_t length)
{
    uint8_t cp437[format::PasswordBytes];
    uint8_t count = 0;
    if (length > sizeof State.PasswordText)
        return 1;
    for (uint32_t at = 0; at < length;) {
        const int32_t c = next_character(State.PasswordText, length, at);
        const int b = c < 0 ? -1 : format::unicode_to_cp437(static_cast<char32_t>(c));
        if (b < 0)
            return 2;
        if (count == format::PasswordBytes)
            return 1;
        cp437[count++] = static_cast<uint8_t>(b);
    }
    wasm::set_password(cp437, count);
    return 0;
}

// Decodes the entry at header_offset (wasm::Verdict as a number); unless test_only, its
// bytes reach the page's entry_data as they come.
PAGE_EXPORT("decode_entry") int decode_entry(uint32_t header_offset, int test_only)
{
    return static_cast<int>(wasm::decode_entry_at(header_offset, test_only != 0, &State.DecodedCrc));
}
// The verdicts decode_entry gives: how many, and each one's name (by which the page
// knows its number) and words.
PAGE_EXPORT("verdict_count") int verdict_count() { return format::VerdictCount; }
PAGE_EXPORT("verdict_name") const char* verdict_name(int v)
{
    return v >= 0 && v < format::VerdictCount ? format::Verdicts[v].Name : "";
}
PAGE_EXPORT("verdict_words") const char* verdict_words(int v)
{
    return v >= 0 && v < format::VerdictCount ? format::Verdicts[v].Words : "";
}
PAGE_EXPORT("decoded_crc") int decoded_crc() { return State.DecodedCrc; }
PAGE_EXPORT("kept_bytes_limit") uint32_t kept_bytes_limit() { return wasm::KeptBytesLimit; }
PAGE_EXPORT("password_bytes") int password_bytes() { return format::PasswordBytes; }
