// An archive file as the reader commands open it: mapped whole, the archive located
// in it (or at the offset the user forced), and the names of its entries as Linux
// shows them. The search and the walks give back the pages they have read as they go
// (os::ReadWindow), so that an archive of any size holds a few megabytes of memory.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reader/archive_locator.h"
#include "os/read_window.h"
#include "reader/entry_walk.h"

namespace tool {

class ArchiveFile {
public:
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    const uint8_t* bytes() const { return bytes_; }
    uint32_t size() const { return size_; }
    const reader::Location& location() const { return location_; }
    reader::Walk walk() const { return reader::start_walk(bytes_, size_, location_.Offset, &progress_); }
    // "at offset 7200, behind a selfx stub"
    std::string where() const;

    // Opens and locates; on failure tells why on stderr as "selfx COMMAND: FILE: ..."
    // (and in *why, when given) and gives back nothing (the caller's status is then
    // status::NoArchive).
    static std::unique_ptr<ArchiveFile> open(const std::string& path, std::optional<uint32_t> offset,
                                             const char* command, std::string* why = nullptr);

private:
    ArchiveFile() = default;
    std::string path_;
    int fd_ = -1;
    const uint8_t* bytes_ = nullptr;
    uint32_t size_ = 0;
    size_t mapped_ = 0;
    reader::Location location_{};
    // Where the reads of the mapping have come to, whichever walk reads it.
    static void reached(void* file, uint32_t at);
    static void looked(void* file, uint32_t at);
    os::ReadWindow window_;
    reader::ReadProgress progress_{&ArchiveFile::reached, &ArchiveFile::looked, this};
};

// A name field as Linux shows it: code page 437 in UTF-8, control bytes as \xNN.
std::string shown_name(const uint8_t* field);
// "SUB/" for a subdirectory's name field; '""/' for an empty one.
std::string subdirectory_text(const uint8_t* field);
// "SUB/NAME" of a walked file entry, or "NAME" at the top.
std::string entry_path(const reader::WalkedEntry& entry);

// "--offset N" in decimal or 0x hex; nothing when it is not a number that fits.
std::optional<uint32_t> parse_offset(const std::string& text);

// The message for bytes the walk passed over before the entry.
std::string skipped_text(const reader::WalkedEntry& entry);
// The message for a walk that ended on damage, and the status that goes with it.
std::string walk_end_text(reader::Step step, const reader::WalkedEntry& entry);

} // namespace tool
