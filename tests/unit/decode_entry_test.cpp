// decode_entry on its own, as host code calls it: one entry's data in, its bytes and a
// result out, with no header read and no run around it. Each result once, by method.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "decoder_support.h"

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
    // More than one OutputBuffer of stored data into a descriptor that takes no write.
    const Bytes data(70000, 'x');
    const int archive = ::memfd_create("entry", 0);
    ASSERT_EQ(::write(archive, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    const int read_only = ::open("/dev/null", O_RDONLY);
    host::EntrySource source{archive, 0, {}, ""};
    source.header.Method = 2;
    source.header.CompressedSize = static_cast<uint32_t>(data.size());
    const host::EntryOutcome o = host::decode_entry(source, read_only);
    EXPECT_EQ(o.result, DecodeResult::WriteRefused);
    EXPECT_FALSE(o.run_ended);
    // Testing only, the same data checks out whole.
    const host::EntryOutcome tested = host::decode_entry(source, -1);
    EXPECT_EQ(tested.result, DecodeResult::Done);
    EXPECT_EQ(tested.crc, testing_support::crc_of(data));
    ::close(archive);
    ::close(read_only);
}

TEST(DecodeEntry, DataStartsWhereTheSourceSays)
{
    // The entry's data in the middle of a file: the bytes before and after are not its.
    const Bytes file = {'z', 'z', 'z', 'h', 'i', 'z'};
    const int archive = ::memfd_create("entry", 0);
    ASSERT_EQ(::write(archive, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    host::EntrySource source{archive, 3, {}, ""};
    source.header.Method = 2;
    source.header.CompressedSize = 2;
    const host::EntryOutcome o = host::decode_entry(source, -1);
    EXPECT_EQ(o.result, DecodeResult::Done);
    EXPECT_EQ(o.crc, testing_support::crc_of(testing_support::bytes_of("hi")));
    ::close(archive);
}

} // namespace
