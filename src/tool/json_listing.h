// selfx list --json and selfx test --json: what the command found in each FILE,
// gathered as it walks the archive, and the run's one JSON document of them, an array
// with an object per FILE. The manual's section JSON OUTPUT is its schema.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/verdicts.h"
#include "reader/archive_locator.h"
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

struct ListedEntry {
    reader::WalkedEntry walked;
    EntryTest test; // only test writes it
};

// Damage the walk met, where and how much.
struct Damage {
    const char* kind; // "skipped", "overrun", "truncated" or "damaged"
    uint32_t offset;
    uint32_t bytes;
    std::string text; // what the command tells on standard error
};

struct FileListing {
    std::string file;  // as given
    std::string error; // why it gives no archive; empty when it does
    bool found = false;
    reader::Location location{};
    uint32_t size = 0; // of the file
    std::vector<Damage> damage;
    std::vector<ListedEntry> entries;
    std::string password_problem; // test: the failures are a wrong or missing password's

    void found_in(const ArchiveFile& archive);
    // The damage the walk passed over on its way to `entry`, if any.
    void damage_before(const reader::WalkedEntry& entry);
    // A walk that ended on `step`, neither an entry nor the end marker.
    void walk_end(reader::Step step, const reader::WalkedEntry& entry);
    void add(const reader::WalkedEntry& entry, EntryTest test = {}) { entries.push_back({entry, std::move(test)}); }
};

// The document on standard output, put out FILE by FILE: "[" when made, an object per
// add, "]" at finish.
class JsonListing {
public:
    explicit JsonListing(bool tested);
    void add(const FileListing& listing, int status);
    void finish();

private:
    void put();
    bool tested_; // entries carry test's verdicts
    json::Writer out_;
};

} // namespace tool
