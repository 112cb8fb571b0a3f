/*
 * Opens and maps a file, settles where its archive starts, and puts into words what a walk over it
 * finds. ArchiveFile::open builds the object step by step, so that a failure at any step leaves
 * the destructor to undo just what was done. The search and the walks report their reads through
 * progress_, whose two callbacks lead to the object's one window_.
 */
#include "tool/archive_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage/code_page.h"
#include "format/stub_image.h"
#include "os/os.h"
#include "reader/header_check.h"
#include "tool/shown_text.h"

namespace tool {

ArchiveFile::~ArchiveFile()
{
    // mapped_ is set only once the mapping has succeeded, so an empty file or a failed mapping is
    // not unmapped here.
    if (mapped_ != 0)
        os::unmap(bytes_, mapped_);
    if (fd_ >= 0)
        os::close(fd_);
}

void ArchiveFile::reached(void* file, uint32_t at)
{
    // progress_ holds this object's address as its context; copying is deleted, so that address
    // stays right while the object lives.
    ArchiveFile& f = *static_cast<ArchiveFile*>(file);
    f.window_.reached(f.bytes_, f.size_, at);
}

void ArchiveFile::looked(void* file, uint32_t at) { static_cast<ArchiveFile*>(file)->window_.looked(at, format::FullHeaderBytes); }

std::string ArchiveFile::where() const
{
    return "at offset " + std::to_string(location_.Offset) + ", " + reader::found_by_text(location_.How);
}

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string& path, std::optional<uint32_t> offset,
                                               const char* command, std::string* why)
{
    auto fail = [&](const std::string& reason) {
        std::fprintf(stderr, "selfx %s: %s: %s\n", command, shown_text(path).c_str(), reason.c_str());
        if (why)
            *why = reason;
        return nullptr;
    };
    std::unique_ptr<ArchiveFile> file(new ArchiveFile);
    file->path_ = path;
    file->fd_ = os::open_read(path);
    if (file->fd_ < 0)
        return fail(std::string("cannot be opened: ") + std::strerror(errno));
    const os::Status st = os::status_of(file->fd_);
    if (st.kind == os::Kind::Missing)
        return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (st.kind == os::Kind::Folder)
        return fail("is a folder, not an archive");
    if (st.kind != os::Kind::Regular)
        return fail("is not a regular file");
    // Offsets in the format are 32 bits: an archive lies within the first 4 GiB.
    file->size_ = static_cast<uint32_t>(std::min<uint64_t>(st.size, UINT32_MAX));
    // An empty file is not mapped: bytes_ stays null, and the checks below get it together with a
    // size of 0.
    if (file->size_ > 0) {
        file->bytes_ = os::map(file->fd_, file->size_);
        if (!file->bytes_)
            return fail(std::string("cannot be read: ") + std::strerror(errno));
        file->mapped_ = file->size_;
    }
    // A forced offset skips the search. Only a failed header check refuses it; whether the chain
    // holds from there is just recorded in location_.
    if (offset) {
        reader::HeaderAt h;
        if (reader::check_header(file->bytes_, file->size_, *offset, h, false) == reader::HeaderCheck::NotAHeader)
            return fail("no entry header at offset " + std::to_string(*offset));
        file->location_ = {*offset, reader::FoundBy::Forced, reader::chain_holds(file->bytes_, file->size_, *offset, &file->progress_)};
        return file;
    }
    // The size is tested before the two signature bytes are read, since the file may be shorter,
    // or empty with no mapping at all.
    if (!reader::locate_archive(file->bytes_, file->size_, format::StubImageLength, file->location_, &file->progress_))
        return fail(file->size_ >= 2 && file->bytes_[0] == 'M' && file->bytes_[1] == 'Z'
                        ? "a DOS program with no archive in it that the reader can find (--offset N names where one starts)"
                        : "holds no archive");
    return file;
}

std::string shown_name(const uint8_t* field)
{
    std::string out;
    // A name that fills all 13 bytes may have no NUL, so the count ends the loop as well.
    for (size_t i = 0; i < 13 && field[i] != 0; ++i) {
        const uint8_t b = field[i];
        if (b < 0x20 || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", b);
            out += code;
        } else {
            out += codepage::cp437_to_utf8(std::string(1, static_cast<char>(b)));
        }
    }
    return out;
}

std::string subdirectory_text(const uint8_t* field)
{
    return (field[0] == 0 ? std::string("\"\"") : shown_name(field)) + "/";
}

std::string entry_path(const reader::WalkedEntry& entry)
{
    const std::string name = shown_name(entry.Header.Name);
    return entry.Subdirectory[0] == 0 ? name : shown_name(entry.Subdirectory) + "/" + name;
}

std::optional<uint32_t> parse_offset(const std::string& text)
{
    // strtoull takes a sign and would turn a negative number into a large positive one, so signs
    // are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    // Overflow shows only in errno, which strtoull leaves alone on success, so an old value must
    // be cleared.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::string skipped_text(const reader::WalkedEntry& entry)
{
    // An overrun is told first, as it blames the size of the entry before.
    if (entry.OverrunBytes != 0)
        return "the entry before the one at offset " + std::to_string(entry.HeaderOffset) + " runs " +
               std::to_string(entry.OverrunBytes) + " bytes into it by its size: that size is damaged, and the archive with it";
    // HeaderOffset lies behind the gap: with the header at 7300 and 100 bytes skipped, the message
    // names 7200.
    return std::to_string(entry.SkippedBytes) + " bytes that are no entry passed over at offset " +
           std::to_string(entry.HeaderOffset - entry.SkippedBytes) + ": the archive is damaged";
}

std::string walk_end_text(reader::Step step, const reader::WalkedEntry& entry)
{
    const std::string at = " at offset " + std::to_string(entry.HeaderOffset);
    if (step == reader::Step::Damaged)
        return "no entry header" + at + ", nor any further on: the archive is damaged";
    // With DataOffset set, the entry's header was read and the message can name it; with 0, the
    // file ended where a header was due.
    if (entry.DataOffset != 0)
        return entry_path(entry) + ": the file ends inside its data (" + std::to_string(entry.Header.CompressedSize) +
               " bytes from offset " + std::to_string(entry.DataOffset) + "): the archive is truncated";
    return "the file ends" + at + " where an entry header or the end marker must be: the archive is truncated";
}

} // namespace tool
