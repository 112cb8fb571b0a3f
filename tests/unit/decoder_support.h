// One hand-made entry of a method, decoded by decode_entry on its own, or run through
// the whole stub to see what followed the progress line: with /P the decoded bytes
// come first, then any message.
#pragma once
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/memory_plan.h"

#include "host/host.h"
#include "stub_runner.h"

namespace decoder_support {

using testing_support::Bytes;
using testing_support::text_of;

inline const std::string Bell = "\a";
inline const std::string CrcWarning = "\a - WARNING: file CRC does not match!";
inline const std::string InvalidCodes = "\a - ERROR: invalid file codes";

struct Decoded {
    std::string after; // the console after the progress line (and the CR LF of /P)
    int status = 0;
};

// The entry's data decoded with the stub; crc is the header's CRC. With /P (the
// default) the output arrives on the console behind a CR LF.
inline Decoded decode_entry(uint8_t method, const Bytes& data, uint16_t crc, const std::string& tail = " /P")
{
    using namespace testing_support;
    ScratchFolder folder;
    EntrySpec e;
    e.method = method;
    e.data = data;
    e.crc = crc;
    folder.write("X.EXE", self_extracting(archive_of({e})));
    StubRun r = run_in(folder, "X.EXE", tail);
    std::string head = banner() + archive_line("C:\\X.EXE", tail.find("/T") != std::string::npos) +
                       progress_line(method, e.name);
    if (tail.find("/P") != std::string::npos && tail.find("/T") == std::string::npos)
        head += "\r\n";
    EXPECT_EQ(r.console.substr(0, head.size()), head);
    return {r.console.size() >= head.size() ? r.console.substr(head.size()) : r.console, r.status};
}

struct Direct {
    decoders::DecodeResult result;
    Bytes out;     // what went to the output
    uint16_t crc;  // RunningCrc over it
    bool run_ended;
};

// The archive's file mapped whole, as selfx extract holds it for decode_entry; nothing
// mapped for an empty file.
struct MappedFile {
    explicit MappedFile(int fd)
    {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0)
            bytes = static_cast<const uint8_t*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        this->size = size > 0 ? static_cast<uint64_t>(size) : 0;
        if (bytes == MAP_FAILED)
            bytes = nullptr;
    }
    ~MappedFile()
    {
        if (bytes)
            ::munmap(const_cast<uint8_t*>(bytes), size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(""); // held, even when empty
    uint64_t size = 0;
};

// One decode_entry into a fresh output file, from source as it is given.
inline Direct decode_into_file(const host::EntrySource& source)
{
    const int output = ::memfd_create("output", 0);
    const host::EntryOutcome o = host::decode_entry(source, output);
    Direct d{o.result, Bytes(static_cast<size_t>(::lseek(output, 0, SEEK_END))), o.crc, o.run_ended};
    EXPECT_EQ(::pread(output, d.out.data(), d.out.size(), 0), static_cast<ssize_t>(d.out.size()));
    ::close(output);
    return d;
}

inline void expect_same(const Direct& held, const Direct& read)
{
    EXPECT_EQ(held.result, read.result);
    EXPECT_EQ(text_of(held.out), text_of(read.out));
    EXPECT_EQ(held.crc, read.crc);
    EXPECT_EQ(held.run_ended, read.run_ended);
}

// The entry's data through decode_entry alone: no header read, no console, no run.
// Decoded twice, read from the file and held mapped as selfx extract holds it, which
// must come out the same.
inline Direct decode_directly(uint8_t method, const Bytes& data, const std::string& password = "")
{
    const int archive = ::memfd_create("entry", 0);
    EXPECT_EQ(::write(archive, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    host::EntrySource source{archive, 0, {}, password};
    source.header.Method = method;
    source.header.CompressedSize = static_cast<uint32_t>(data.size());
    const Direct read = decode_into_file(source);
    {
        const MappedFile mapped(archive);
        source.bytes = mapped.bytes;
        source.size = mapped.size;
        SCOPED_TRACE("held in memory");
        expect_same(decode_into_file(source), read);
    }
    ::close(archive);
    return read;
}

// Decodes data that should give exactly `expected`, by decode_entry alone.
inline void expect_decodes(uint8_t method, const Bytes& data, const Bytes& expected)
{
    Direct d = decode_directly(method, data);
    EXPECT_EQ(d.result, decoders::DecodeResult::Done);
    EXPECT_EQ(text_of(d.out), text_of(expected));
    EXPECT_EQ(d.crc, testing_support::crc_of(expected));
    EXPECT_FALSE(d.run_ended);
}

// The run-length rule undone, as plainly as it reads: a reference for methods 6 and 8.
inline Bytes undo_runs(const Bytes& raw)
{
    Bytes out;
    uint8_t last = 0, before = 0;
    for (uint8_t b : raw) {
        if (last != 0x90) {
            before = last;
            last = b;
            if (b != 0x90)
                out.push_back(b);
        } else {
            last = 0;
            if (b == 0)
                out.push_back(0x90);
            else
                out.insert(out.end(), b - 1u, before);
        }
    }
    return out;
}

struct Extracted {
    Bytes file; // A.TXT as the run left it
    testing_support::StubRun run;
};

// One entry (A.TXT, then a stored B.TXT) extracted by the whole stub, its strings
// copied from a string history of `window` bytes (0: walked, as on DOS), the file's
// writes failing after fails_after bytes where given.
inline Extracted extracted_with(uint8_t method, const Bytes& data, uint16_t crc, uint32_t window,
                                std::optional<uint64_t> fails_after = std::nullopt)
{
    using namespace testing_support;
    EntrySpec e;
    e.method = method;
    e.data = data;
    e.crc = crc;
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({e, stored("B.TXT", "after")})));
    host::Machine m = machine_in(folder, "X.EXE", "");
    m.string_history_window = window;
    m.faults.write_fails_after = fails_after;
    // A small ReadBuffer, so that a header scan after a refused write starts close to
    // where the decoder stopped.
    m.program_block_limit = plan::program_paragraphs(1024);
    Extracted x;
    x.run = run(m);
    x.file = folder.exists("A.TXT") ? folder.read("A.TXT") : Bytes{};
    return x;
}

// A write refused after each of fails_after bytes stops the history's decoding after the
// very code that stops the walk's: the same file, console and status, and the archive
// read no further (the next header is looked for from the decoder's last window).
inline void expect_history_stops_like_the_walk(uint8_t method, const Bytes& data,
                                               std::initializer_list<uint64_t> fails_after)
{
    for (uint64_t fails : fails_after) {
        SCOPED_TRACE(fails);
        const Extracted lost = extracted_with(method, data, 0, 0, fails);
        // With the CRC of what a refused write left, the stub takes the entry as sound.
        const uint16_t crc = testing_support::crc_of(lost.file);
        const Extracted walk = extracted_with(method, data, crc, 0, fails);
        const Extracted kept = extracted_with(method, data, crc, history::WindowMax, fails);
        EXPECT_TRUE(kept.file == walk.file);
        EXPECT_EQ(kept.run.console, walk.run.console);
        EXPECT_EQ(kept.run.status, walk.run.status);
        EXPECT_EQ(kept.run.machine.read_sizes, walk.run.machine.read_sizes);
    }
}

} // namespace decoder_support
