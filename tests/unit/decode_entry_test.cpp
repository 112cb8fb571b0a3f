// decode_entry on its own, as host code calls it: one entry's data in, its bytes and a
// result out, with no header read and no run around it. Each result once, by method.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "decoder_support.h"
#include "support/test_support.h"

using namespace decoder_support;
using decoders::DecodeResult;

namespace {

TEST(DecodeEntry, EachResultByMethod)
{
    struct Case {
        const char* what;
        uint8_t method;
        Bytes data;
        std::string password;
        DecodeResult result;
        std::string out;
    } cases[] = {
        {"stored", 2, {'h', 'i'}, "", DecodeResult::Done, "hi"},
        {"stored, short header", 1, {'h', 'i'}, "", DecodeResult::Done, "hi"},
        {"stored under the key, its case rule applied", 2, {'h' ^ 'K', 'i' ^ 'E'}, "ke", DecodeResult::Done, "hi"},
        {"packed: a literal and two more", 3, {0x41, 0x90, 0x03}, "", DecodeResult::Done, "AAA"},
        {"packed: the marker escaped", 3, {0x90, 0x00}, "", DecodeResult::Done, "\x90"},
        {"squeezed: a tree of no node", 4, {0x00, 0x00}, "", DecodeResult::InvalidTreeCount, ""},
        {"squeezed: 'A' three times, then the end", 4, {0x01, 0x00, 0xBE, 0xFF, 0xFF, 0xFE, 0x08, 0x00}, "",
         DecodeResult::Done, "AAA"},
        {"crunched: codes 165 and 130 are A and B", 5, {0x0A, 0x50, 0x82}, "", DecodeResult::Done, "AB"},
        // 1870 is free: its template byte, then the entry its own step makes, (1870, '?'),
        // which loops; what came before the loop still goes out.
        {"crunched: a chain that loops", 5, {0x74, 0xE7, 0x4E, 0x74, 0xE0}, "", DecodeResult::StackOverflow, "???"},
        {"method 7 is left unread", 7, {1, 2, 3}, "", DecodeResult::NotSupported, ""},
        {"method 8 opens with 13", 8, {0x0D, 0x41, 0x00}, "", DecodeResult::InvalidCodes, ""},
        {"method 8: A, B", 8, {0x0C, 0x41, 0x84, 0x00}, "", DecodeResult::Done, "AB"},
        {"method 9: a first code above 255", 9, {0x01, 0x01}, "", DecodeResult::InvalidCodes, ""},
        {"method 9: A, B", 9, {0x41, 0x84, 0x00}, "", DecodeResult::Done, "AB"},
        {"no data at all", 9, {}, "", DecodeResult::Done, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Direct d = decode_directly(c.method, c.data, c.password);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(text_of(d.out), c.out);
        EXPECT_EQ(d.crc, testing_support::crc_of(testing_support::bytes_of(c.out)));
        EXPECT_FALSE(d.run_ended);
    }
}

TEST(DecodeEntry, RefusedWriteEndsTheDecoding)
{
    // More than one OutputBuffer of stored data into a descriptor that takes no write,
    // read from the file and held mapped.
    const Bytes data(70000, 'x');
    const int archive = ::memfd_create("entry", 0);
    ASSERT_EQ(::write(archive, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    const MappedFile mapped(archive);
    const int read_only = ::open("/dev/null", O_RDONLY);
    for (const uint8_t* held : {static_cast<const uint8_t*>(nullptr), mapped.bytes}) {
        SCOPED_TRACE(held ? "held" : "read");
        host::EntrySource source{archive, 0, {}, "", held, mapped.size};
        source.header.Method = 2;
        source.header.CompressedSize = static_cast<uint32_t>(data.size());
        const host::EntryOutcome o = host::decode_entry(source, read_only);
        EXPECT_EQ(o.result, DecodeResult::WriteRefused);
        EXPECT_FALSE(o.run_ended);
        // Testing only, the same data checks out whole.
        const host::EntryOutcome tested = host::decode_entry(source, -1);
        EXPECT_EQ(tested.result, DecodeResult::Done);
        EXPECT_EQ(tested.crc, testing_support::crc_of(data));
    }
    ::close(archive);
    ::close(read_only);
}

// A file of bytes, open and mapped.
struct EntryFile {
    explicit EntryFile(const Bytes& bytes) : fd(::memfd_create("entry", 0))
    {
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        mapped = std::make_unique<MappedFile>(fd);
    }
    ~EntryFile()
    {
        mapped.reset();
        ::close(fd);
    }
    int fd;
    std::unique_ptr<MappedFile> mapped;
};

Bytes counting(size_t n, size_t step = 7)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * step + i / 251);
    return b;
}

TEST(DecodeEntry, HeldFileIsReadFromTheMappingAndStoredBytesFromItsDescriptor)
{
    // The descriptor's file holds other bytes than the mapping: what comes out shows
    // which was read. Stored data, in pieces read from the descriptor, over several
    // pieces from an odd offset; under a key (byte by byte) and packed (through the
    // ReadBuffer), from the mapping.
    const Bytes stored = counting(600003);
    const Bytes other_stored = counting(600003, 11);
    struct Case {
        const char* what;
        uint8_t method;
        Bytes data;
        std::string password;
        Bytes out;
    } cases[] = {
        {"stored", 2, stored, "", other_stored},
        {"stored under the key", 2, {'h' ^ 'K', 'i' ^ 'E'}, "ke", {'h', 'i'}},
        {"packed", 3, {0x41, 0x90, 0x03}, "", {'A', 'A', 'A'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file(5 + c.data.size(), 'z');
        Bytes descriptor_file(file.size(), 0);
        for (size_t i = 0; i < c.data.size(); ++i)
            file[5 + i] = c.data[i];
        if (c.method == 2 && c.password.empty())
            for (size_t i = 0; i < other_stored.size(); ++i)
                descriptor_file[5 + i] = other_stored[i];
        const EntryFile held(file);
        const EntryFile other(descriptor_file);
        host::EntrySource source{other.fd, 5, {}, c.password, held.mapped->bytes, held.mapped->size};
        source.header.Method = c.method;
        source.header.CompressedSize = static_cast<uint32_t>(c.data.size());
        const Direct d = decode_into_file(source);
        EXPECT_EQ(d.result, DecodeResult::Done);
        EXPECT_EQ(d.out, c.out);
        EXPECT_EQ(d.crc, testing_support::crc_of(c.out));
    }
}

TEST(DecodeEntry, HeldFileThatEndsEarlyGivesWhatTheReadFileGives)
{
    // The header promises more stored bytes than the file has: as many as it has go out.
    const EntryFile file(counting(100000));
    host::EntrySource source{file.fd, 7, {}, ""};
    source.header.Method = 2;
    source.header.CompressedSize = 150000;
    const Direct read = decode_into_file(source);
    EXPECT_EQ(read.out.size(), 100000u - 7);
    source.bytes = file.mapped->bytes;
    source.size = file.mapped->size;
    expect_same(decode_into_file(source), read);
}

TEST(DecodeEntry, HeldFileIsNotKeptResident)
{
    // A stored file of 24 MB goes out with no more than a few megabytes of it mapped in
    // (a megabyte behind the reads, and what the kernel maps ahead of them).
    const EntryFile file(counting(24 << 20));
    host::EntrySource source{file.fd, 0, {}, "", file.mapped->bytes, file.mapped->size};
    source.header.Method = 2;
    source.header.CompressedSize = 24 << 20;
    const host::EntryOutcome tested = host::decode_entry(source, -1);
    EXPECT_EQ(tested.result, DecodeResult::Done);
    EXPECT_EQ(tested.crc, testing_support::crc_of(counting(24 << 20)));
    EXPECT_LE(testing_support::resident_bytes(file.mapped->bytes), size_t{8} << 20);
}

TEST(DecodeEntry, DataStartsWhereTheSourceSays)
{
    // The entry's data in the middle of a file: the bytes before and after are not its.
    const EntryFile file({'z', 'z', 'z', 'h', 'i', 'z'});
    for (const uint8_t* held : {static_cast<const uint8_t*>(nullptr), file.mapped->bytes}) {
        SCOPED_TRACE(held ? "held" : "read");
        host::EntrySource source{file.fd, 3, {}, "", held, file.mapped->size};
        source.header.Method = 2;
        source.header.CompressedSize = 2;
        const host::EntryOutcome o = host::decode_entry(source, -1);
        EXPECT_EQ(o.result, DecodeResult::Done);
        EXPECT_EQ(o.crc, testing_support::crc_of(testing_support::bytes_of("hi")));
    }
}

} // namespace
