// selfx list --json and selfx test --json: the run's one JSON document, an array with
// an object per FILE, written as the command walks each archive, entry by entry (only
// the damage met waits for the object's end), so that an archive of millions of
// entries is not held whole. The manual's section JSON OUTPUT is its schema.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/verdicts.h"
#include "reader/entry_walk.h"
#include "tool/json_writer.h"

namespace tool {

class ArchiveFile;

// What test made of an entry.
struct EntryTest {
    bool refused = false;                   // extract refuses its name, or its subdirectory's
    std::optional<format::Verdict> verdict; // none for a subdirectory
    std::string text;                       // the words of test's line: "OK", "CRC mismatch: ..."
};

// The document on standard output: "[" when made, "]" at finish, and between them an
// object per FileListing.
class JsonListing {
public:
    explicit JsonListing(bool tested);
    void finish();

private:
    friend class FileListing;
    void put(); // what was written so far, to standard output
    bool tested_; // entries carry test's verdicts
    json::Writer out_;
};

// One FILE's object in the document; with no document, it writes nothing, and the
// command's text is the output.
class FileListing {
public:
    FileListing(JsonListing* document, const std::string& file);
    std::string error;            // why the FILE gives no archive, as ArchiveFile::open tells it
    std::string password_problem; // test: the failures are a wrong or missing password's

    void found_in(const ArchiveFile& archive);
    void add(const reader::WalkedEntry& entry, const EntryTest& test = {});
    // The damage the walk passed over on its way to `entry`, if any.
    void damage_before(const reader::WalkedEntry& entry);
    // A walk that ended on `step`, neither an entry nor the end marker.
    void walk_end(reader::Step step, const reader::WalkedEntry& entry);
    // The object's last members, and its end.
    void finish(int status);

private:
    struct Damage {
        const char* kind; // "skipped", "overrun", "truncated" or "damaged"
        uint32_t offset;
        uint32_t bytes;
        std::string text; // what the command tells on standard error
    };
    JsonListing* document_;
    bool found_ = false;
    uint32_t size_ = 0;
    std::vector<Damage> damage_;
};

} // namespace tool
