/*
 * Turns the walk of each archive into one JSON document on standard output. JsonListing opens the
 * array, each FileListing writes its object into the same writer, and put() moves what has
 * gathered to stdout. A FileListing is driven in order: made, then found_in once the archive is
 * open, then the damage and entry calls as the walk goes, then finish, which closes what found_in
 * left open. Damage is kept in a vector until then, because the entries array is still open when
 * it is met. With a null document the calls write nothing, so a command can make them in every
 * form of output.
 */
#include "tool/json_listing.h"

#include <cstdio>

#include "codepage/code_page.h"
#include "format/date_time.h"
#include "reader/archive_locator.h"
#include "tool/archive_file.h"
#include "tool/entry_text.h"

namespace tool {

namespace {

// The switch has no default, so a compiler that warns of unhandled enumerators can point out a new
// one. The empty string is reached only by a value outside the list.
const char* found_by_code(reader::FoundBy how)
{
    switch (how) {
    case reader::FoundBy::Bare: return "Bare";
    case reader::FoundBy::OurStub: return "OurStub";
    case reader::FoundBy::Image7684: return "Image7684";
    case reader::FoundBy::LoadModuleEnd: return "LoadModuleEnd";
    case reader::FoundBy::Scan: return "Scan";
    case reader::FoundBy::Forced: return "Forced";
    }
    return "";
}

const char* preference_code(reader::Preference why)
{
    switch (why) {
    case reader::Preference::Alone: return "Alone";
    case reader::Preference::Covers: return "Covers";
    case reader::Preference::Earlier: return "Earlier";
    }
    return "";
}

// A name field's bytes, up to its NUL.
std::string name_bytes(const uint8_t* field)
{
    // The bound matters for a name that fills the whole field, which leaves no room for a NUL.
    size_t n = 0;
    while (n < format::NameBytes && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string hex(const std::string& bytes)
{
    std::string out;
    // Read as unsigned char, since a signed 0x80 would be promoted to a negative int, print as
    // ffffff80 and be cut to "ff" by the buffer.
    for (const unsigned char b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// "2025-01-15T12:00:00", when the stamp is a day of the calendar and a time of day;
// else empty.
std::string iso_date_time(uint16_t dos_date, uint16_t dos_time)
{
    const format::DateTime t = format::decode_date_time(dos_date, dos_time);
    // The empty result becomes null in write_entry, which still writes the raw dos_date and
    // dos_time beside it.
    if (!format::is_calendar_day(t))
        return "";
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

// A text, or null where there is none.
void text_or_null(json::Writer& out, const std::string& text)
{
    if (text.empty())
        out.null();
    else
        out.string(text);
}

// Writes two members, such as "name" in UTF-8 and "name_bytes" in hex, the second keeping the
// exact bytes of the field. Both are written as null when the name is absent, so an entry's
// members stay the same.
void write_name(json::Writer& out, const char* member, const uint8_t* field, bool present)
{
    const std::string bytes = name_bytes(field);
    const std::string bytes_member = std::string(member) + "_bytes";
    if (!present) {
        out.key(member).null().key(bytes_member).null();
        return;
    }
    out.key(member).string(codepage::cp437_to_utf8(bytes)).key(bytes_member).string(hex(bytes));
}

void write_entry(json::Writer& out, const reader::WalkedEntry& e, const EntryTest* test)
{
    const format::EntryHeader& h = e.Header;
    const std::string method = method_name(h.Method); // "9 squashed"
    out.begin_object();
    out.key("offset").number(e.HeaderOffset).key("data_offset").number(e.DataOffset);
    write_name(out, "name", h.Name, true);
    write_name(out, "subdirectory", e.Subdirectory, e.Subdirectory[0] != 0);
    // Keeps what follows the first blank: in "9 squashed" it is at 1, so the text from 2 on is
    // "squashed". Without a blank, npos + 1 wraps to 0 and the whole text is kept.
    out.key("method").number(h.Method).key("method_name").string(method.substr(method.find(' ') + 1));
    out.key("coded_size").number(h.CompressedSize).key("original_size").number(h.UncompressedSize);
    text_or_null(out.key("date_time"), iso_date_time(h.Date, h.Time));
    out.key("dos_date").number(h.Date).key("dos_time").number(h.Time).key("crc").number(h.Crc);
    // A null test leaves these members out altogether, while a test without a verdict, as for a
    // subdirectory, gives a null verdict.
    if (test) {
        out.key("refused").boolean(test->refused).key("verdict");
        if (const std::optional<format::Verdict> v = test->verdict) {
            // The verdict's value is also its index in format::Verdicts, so the table must keep
            // the order of the enum.
            const uint8_t number = static_cast<uint8_t>(*v);
            out.begin_object().key("code").string(format::Verdicts[number].Name).key("number").number(number);
            out.key("text").string(test->text).end_object();
        } else {
            out.null();
        }
    }
    out.end_object();
}

void write_location(json::Writer& out, const reader::Location& l, uint32_t file_size)
{
    char why[256];
    reader::preference_text(l, why, sizeof why);
    out.begin_object();
    out.key("offset").number(l.Offset).key("found_by").string(found_by_code(l.How));
    out.key("found_by_text").string(reader::found_by_text(l.How));
    out.key("whole").boolean(l.Whole).key("file_size").number(file_size);
    out.key("preference").string(preference_code(l.Why)).key("preference_text").string(why);
    out.key("other");
    // Only a location that was chosen against another has an OtherOffset and Other to tell.
    if (l.Why == reader::Preference::Alone)
        out.null();
    else
        out.begin_object().key("offset").number(l.OtherOffset).key("found_by").string(found_by_code(l.Other)).end_object();
    out.end_object();
}

// What the writer holds past this is put out.
constexpr size_t PutAfter = 1 << 16;

} // namespace

JsonListing::JsonListing(bool tested) : tested_(tested)
{
    out_.begin_array();
    put();
}

// Each FileListing must be finished by now, since end_array closes the innermost open level,
// whatever it is.
void JsonListing::finish()
{
    out_.end_array();
    put();
    // The writer puts no line end after the last bracket.
    std::putchar('\n');
    std::fflush(stdout);
}

// take() empties the text but not the writer's nesting, so the document can be put out in pieces
// cut anywhere between two calls.
void JsonListing::put()
{
    const std::string text = out_.take();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

FileListing::FileListing(JsonListing* document, const std::string& file) : document_(document)
{
    if (document_)
        document_->out_.begin_object().key("file").string(file);
}

void FileListing::found_in(const ArchiveFile& archive)
{
    // Tells finish that the entries array is open and has to be closed.
    found_ = true;
    size_ = archive.size();
    if (document_) {
        write_location(document_->out_.key("archive"), archive.location(), size_);
        document_->out_.key("entries").begin_array();
    }
}

void FileListing::add(const reader::WalkedEntry& entry, const EntryTest& test)
{
    if (!document_)
        return;
    write_entry(document_->out_, entry, document_->tested_ ? &test : nullptr);
    // Checked after each entry, so the text held stays near 64 KiB however many entries there are.
    if (document_->out_.size() > PutAfter)
        document_->put();
}

void FileListing::damage_before(const reader::WalkedEntry& entry)
{
    if (!document_)
        return;
    // An overrun is told at the entry's header, a skipped stretch at its own start: with a header
    // at 1000 and 40 bytes skipped, the offset is 960. When both are set, only the overrun is
    // recorded.
    if (entry.OverrunBytes != 0)
        damage_.push_back({"overrun", entry.HeaderOffset, entry.OverrunBytes, skipped_text(entry)});
    else if (entry.SkippedBytes != 0)
        damage_.push_back({"skipped", entry.HeaderOffset - entry.SkippedBytes, entry.SkippedBytes, skipped_text(entry)});
}

void FileListing::walk_end(reader::Step step, const reader::WalkedEntry& entry)
{
    if (!document_)
        return;
    // A cut entry whose header is whole: where its data begins.
    const uint32_t at = entry.DataOffset != 0 ? entry.DataOffset : entry.HeaderOffset;
    // The damage is taken to reach the end of the file: at 4200 in a file of 5000 bytes, it is 800
    // bytes. The comparison keeps the unsigned subtraction from wrapping when the offset lies past
    // the end.
    damage_.push_back({step == reader::Step::Damaged ? "damaged" : "truncated", at, at < size_ ? size_ - at : 0,
                       walk_end_text(step, entry)});
}

void FileListing::finish(int status)
{
    if (!document_)
        return;
    json::Writer& out = document_->out_;
    // A FILE without an archive still gets both members, as null and an empty array, so programs
    // find the same shape in each object.
    if (found_)
        out.end_array();
    else
        out.key("archive").null().key("entries").begin_array().end_array();
    out.key("damage").begin_array();
    for (const Damage& d : damage_)
        out.begin_object()
            .key("kind").string(d.kind)
            .key("offset").number(d.offset)
            .key("bytes").number(d.bytes)
            .key("text").string(d.text)
            .end_object();
    out.end_array();
    if (document_->tested_)
        text_or_null(out.key("password_problem"), password_problem);
    text_or_null(out.key("error"), error);
    out.key("status").number(status).end_object();
    document_->put();
}

} // namespace tool
