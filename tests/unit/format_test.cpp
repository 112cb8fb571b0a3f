// The format's facts as the stub, the writer and the reader all take them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codepage/code_page.h"
#include "format/date_time.h"
#include "format/entry_header.h"
#include "format/exe_layout.h"
#include "format/lzw_widths.h"
#include "format/methods.h"
#include "format/names.h"
#include "format/verdicts.h"

namespace {

// Checks the format library's tables and small conversions against values written out by hand, so
// a slip in a table or a bit shift shows up without building an archive. Most tests run a table of
// cases through one function and print the failing input with the mismatch. Dates and code page
// text are also taken there and back, over every 16-bit date and every byte value. No test leaves
// state for another, so they may run in any order. Where a name, pattern or stamp can be refused,
// the cases sit on both sides of the limit.
TEST(Format, HeaderLengthOfEveryMethodByte)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int m = 0; m < 256; ++m) {
        uint8_t expected = 0; // a stray marker: no header
        if (m == 0 || m == 31)
            expected = 2;
        else if (m == 1)
            expected = 25;
        else if ((m >= 2 && m <= 9) || m == 30)
            expected = 29;
        EXPECT_EQ(format::header_length(static_cast<uint8_t>(m)), expected) << "method " << m;
    }
}

TEST(Format, MethodTable)
{
    // Indexed by method less one: methods 1 to 4 have a printable character and 5 to 9 the number
    // 0, not the character '0'. A tenth file method would need a tenth element here, or the loop
    // would read past the end.
    const char codes[] = {'1', '1', '3', '4', 0, 0, 0, 0, 0};
    for (uint8_t m = 1; m <= format::FileMethodCount; ++m) {
        const format::FileMethod& f = format::file_method(m);
        EXPECT_EQ(std::strlen(f.Verb), format::VerbBytes) << int(m);
        EXPECT_EQ(f.WriteErrorCode, codes[m - 1]) << int(m);
        // Method 7 is the one file method marked as not written.
        EXPECT_EQ(f.Written, m != 7) << int(m);
    }
}

TEST(Format, UnsafeNames)
{
    struct Case {
        const char* name;
        bool unsafe;
    } cases[] = {
        {"README.TXT", false}, {"CONFIG.SYS", false}, {"CONS.TXT", false}, {"COM5", false},
        {"", true}, {".", true}, {"..", true}, {"A\\B", true}, {"C:X", true}, {"A/B", true},
        {"CON", true}, {"con.txt", true}, {"NUL ", true}, {"CLOCK$.X", true}, {"LPT3.DOC", true},
        // DOSBox drops blanks and climbs a directory for each dot after the first.
        {"...", true}, {"....", true}, {".....", true}, {".............", true}, {". .", true}, {".. .", true},
        {". ..", true}, {".. ", true}, {"..  ", true}, {" ..", true}, {" .", true}, {"   ", true},
        // ... and takes a device name through its blanks.
        {" NUL", true}, {"C ON", true}, {"CO N.TXT", true}, {"N U L", true}, {"CON S", false},
        // Dots among other bytes climb nowhere: DOS drops a last dot or blank, refuses a
        // second dot, and makes a name of an empty name part.
        {"README.", false}, {"README. ", false}, {"A .", false}, {"A B", false}, {".A", false}, {". A", false},
        {"..A", false}, {"A..", false}, {"...A", false}, {"... .TXT", false}, {"..\t", false}, {".\xff", false},
    };
    for (const Case& c : cases) {
        // The field starts as zeros and the copy leaves out the terminator, so a short name is
        // zero-padded, while one as long as the field has no NUL at all. No name in the table may
        // be longer than NameBytes.
        uint8_t field[format::NameBytes] = {};
        std::memcpy(field, c.name, std::strlen(c.name));
        EXPECT_EQ(format::is_unsafe_name(field), c.unsafe) << c.name;
    }
    // A full field with no NUL is taken whole.
    const uint8_t full[format::NameBytes] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'T', 'X', 'T', '/'};
    // The slash in the thirteenth byte is all that makes this name unsafe, so a scan that stops
    // one byte early would pass it.
    EXPECT_TRUE(format::is_unsafe_name(full));
}

TEST(Format, WidthSchedule)
{
    // Below the widest width the limit is the largest code that fits, 2^9 - 1 = 511. At the widest
    // it is one more, 4096 and not 4095, so a full table does not ask for a wider code.
    EXPECT_EQ(format::max_code(9, 12), 511u);
    EXPECT_EQ(format::max_code(11, 12), 2047u);
    EXPECT_EQ(format::max_code(12, 12), 4096u); // the widest width: never passed
    EXPECT_EQ(format::max_code(13, 13), 8192u);
}

TEST(Format, WhereTheArchiveStarts)
{
    // Little-endian words: 0x20 bytes in the last page, 0x1D = 29 pages, and a header of 2
    // paragraphs, or 32 bytes. The archive follows header and image, at 32 + 7684 = 7716; the load
    // module ends after 28 full pages and 32 bytes, at 14368.
    uint8_t mz[format::mz::FieldsEnd] = {'M', 'Z', 0x20, 0x00, 0x1D, 0x00, 0, 0, 0x02, 0x00};
    EXPECT_EQ(format::archive_start(mz, format::ImageLength7684), 32u + 7684u);
    EXPECT_EQ(format::load_module_end(mz), 28u * 512 + 0x20);
    // Clearing the low byte makes the whole word zero, since its high byte is zero already. Zero
    // means that the last page is used in full, so all 29 pages count and the end moves to 14848.
    mz[format::mz::BytesInLastPage] = 0; // a full last page
    EXPECT_EQ(format::load_module_end(mz), 29u * 512);
    // DOS takes the two signature letters in either order.
    EXPECT_TRUE(format::is_exe_signature('Z', 'M'));
    EXPECT_FALSE(format::is_exe_signature('M', 'M'));
}

TEST(Format, CodePageRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Control bytes and NUL are in the string too, so no two bytes may share a character and none
    // may end the text early.
    EXPECT_EQ(codepage::utf8_to_cp437(codepage::cp437_to_utf8(all)), all);
    EXPECT_EQ(codepage::cp437_to_utf8("CAF\x90.TXT"), "CAFÉ.TXT");
    // A character that the code page lacks fails the whole conversion instead of turning into a
    // substitute.
    EXPECT_EQ(codepage::utf8_to_cp437("€"), std::nullopt);
    EXPECT_EQ(codepage::utf8_to_cp437("\xC3"), std::nullopt); // cut short
}

TEST(Format, DateAndTimeDecodeAsStored)
{
    // A date holds the years since 1980 from bit 9, the month from bit 5 and the day below; a time
    // holds the hour from bit 11, the minute from bit 5 and the seconds halved. In the first case
    // 45 gives 2025 and 28 gives 56 seconds.
    struct Case {
        uint16_t date, time;
        format::DateTime fields;
        bool valid;
    } cases[] = {
        {(45 << 9) | (1 << 5) | 15, (12 << 11) | (34 << 5) | 28, {2025, 1, 15, 12, 34, 56}, true},
        {(0 << 9) | (1 << 5) | 1, 0, {1980, 1, 1, 0, 0, 0}, true},
        {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, {2107, 12, 31, 23, 59, 58}, true},
        // A damaged stamp comes out as it is, and is not valid.
        {0, 0, {1980, 0, 0, 0, 0, 0}, false},
        {0xFFFF, 0xFFFF, {2107, 15, 31, 31, 63, 62}, false},
        {(1 << 5) | 1, 30, {1980, 1, 1, 0, 0, 60}, false},
        {(13 << 5) | 1, 0, {1980, 13, 1, 0, 0, 0}, false},
        {(1 << 5) | 1, 24 << 11, {1980, 1, 1, 24, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const format::DateTime t = format::decode_date_time(c.date, c.time);
        EXPECT_EQ(t.Year, c.fields.Year) << c.date;
        EXPECT_EQ(t.Month, c.fields.Month) << c.date;
        EXPECT_EQ(t.Day, c.fields.Day) << c.date;
        EXPECT_EQ(t.Hour, c.fields.Hour) << c.time;
        EXPECT_EQ(t.Minute, c.fields.Minute) << c.time;
        EXPECT_EQ(t.Second, c.fields.Second) << c.time;
        EXPECT_EQ(format::is_valid(t), c.valid) << c.date << " " << c.time;
    }
}

// DOS's fields allow 30 February; the calendar, which ISO dates follow, does not.
TEST(Format, CalendarDaysFollowMonthLengthsAndLeapYears)
{
    // 2100 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
    // The last case has a good date and hour 24: the time of day must be in range as well.
    struct Case {
        format::DateTime t;
        bool calendar_day;
    } cases[] = {
        {{2023, 2, 28, 0, 0, 0}, true},  {{2023, 2, 29, 0, 0, 0}, false}, {{2024, 2, 29, 0, 0, 0}, true},
        {{2100, 2, 29, 0, 0, 0}, false}, {{2000, 2, 29, 0, 0, 0}, true},  {{2024, 2, 30, 0, 0, 0}, false},
        {{2024, 4, 30, 0, 0, 0}, true},  {{2024, 4, 31, 0, 0, 0}, false}, {{2024, 12, 31, 23, 59, 58}, true},
        {{2024, 13, 1, 0, 0, 0}, false}, {{2024, 1, 1, 24, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format::is_calendar_day(c.t), c.calendar_day)
            << c.t.Year << "-" << int(c.t.Month) << "-" << int(c.t.Day) << " " << int(c.t.Hour);
}

TEST(Format, DateAndTimeEncodeBackEveryValidStamp)
{
    // The counter is wider than the date, since a 16-bit one could never pass 0xFFFF.
    for (uint32_t date = 0; date <= 0xFFFF; ++date) {
        for (uint16_t time : {uint16_t(0), uint16_t((13 << 11) | (45 << 5) | 29), uint16_t((23 << 11) | (59 << 5) | 29)}) {
            const format::DateTime t = format::decode_date_time(static_cast<uint16_t>(date), time);
            // Encoding moves a field that is out of range to its nearest limit, so an invalid
            // stamp would not come back as it was: month 0 would return as month 1.
            if (!format::is_valid(t))
                continue;
            const format::DosStamp s = format::encode_date_time(t);
            ASSERT_EQ(s.Date, date);
            ASSERT_EQ(s.Time, time);
        }
    }
}

TEST(Format, DateAndTimeOutOfRangeAreHeld)
{
    const auto stamp = [](format::DateTime t) {
        const format::DosStamp s = format::encode_date_time(t);
        return std::pair<int, int>(s.Date, s.Time);
    };
    using P = std::pair<int, int>;
    const P first{(0 << 9) | (1 << 5) | 1, 0};
    const P last{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
    // A year before 1980 replaces the whole stamp, not just the year: the last second of 1979
    // becomes midnight on 1 January 1980, not December 1980. Years after 2107 give the last stamp
    // in the same way.
    EXPECT_EQ(stamp({1979, 12, 31, 23, 59, 59}), first);
    EXPECT_EQ(stamp({0, 6, 15, 12, 0, 0}), first);
    EXPECT_EQ(stamp({2108, 1, 1, 0, 0, 0}), last);
    EXPECT_EQ(stamp({2107, 12, 31, 23, 59, 59}), last);                          // odd seconds go down
    // 60 halves to 30, which is held at 29, so the time reads 23:59:58 and the minute does not
    // carry over.
    EXPECT_EQ(stamp({2000, 6, 30, 23, 59, 60}), P((20 << 9) | (6 << 5) | 30, last.second)); // a leap second
    EXPECT_EQ(stamp({2000, 0, 0, 0, 0, 0}), P((20 << 9) | (1 << 5) | 1, 0));
    // With the year in range each field is held on its own: month 13 to 12, day 32 to 31, hour 24
    // to 23, minute 60 to 59. The seconds stay 0.
    EXPECT_EQ(stamp({2000, 13, 32, 24, 60, 0}), P((20 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5)));
}

TEST(Format, BytesDosRefusesInNames)
{
    for (int b : std::initializer_list<int>{0x00, 0x01, 0x1A, 0x1F, 0x7F, '"', '*', '+', ',', '/', ':', ';', '<', '=', '>', '?', '[', '\\',
                      ']', '|'})
        EXPECT_TRUE(format::is_refused_in_name(static_cast<uint8_t>(b))) << b;
    // The blank and the dot pass this test of single bytes; dos_name_fault turns down blanks, and
    // dots in the wrong place, with faults of their own.
    for (int b : std::initializer_list<int>{' ', '.', '!', '#', '$', '%', '&', '\'', '(', ')', '-', '@', '^', '_', '`', '{', '}', '~', 'A',
                      'z', '0', 0x80, 0xE1, 0xFF})
        EXPECT_FALSE(format::is_refused_in_name(static_cast<uint8_t>(b))) << b;
}

TEST(Format, TheEightThreeRule)
{
    using format::NameFault;
    // A name with several faults reports one, so the order of the checks matters: ".." is NoName
    // before SecondDot, and "A.B." is SecondDot before EndsInDot. This rule is stricter than
    // is_unsafe_name, which lets "README." and "A B" through.
    struct Case {
        const char* name;
        NameFault fault;
    } cases[] = {
        {"README.TXT", NameFault::None}, {"ABCDEFGH.XYZ", NameFault::None}, {"noext", NameFault::None},
        {"A$B~C_D!.{}", NameFault::None}, {"CAF\x90.TXT", NameFault::None}, {"CONS.TXT", NameFault::None},
        {"A+B", NameFault::RefusedByte}, {"X*.TXT", NameFault::RefusedByte}, {"A\x7F", NameFault::RefusedByte},
        {"A\tB", NameFault::RefusedByte}, {"A:B", NameFault::RefusedByte}, {"WITH SPACE", NameFault::Blank},
        {"", NameFault::NoName}, {".PROFILE", NameFault::NoName}, {"..", NameFault::NoName},
        {"ABCDEFGHI.TXT", NameFault::LongName}, {"TRAILING.", NameFault::EndsInDot}, {"A.B.C", NameFault::SecondDot},
        {"A.B.", NameFault::SecondDot}, {"A.TEXT", NameFault::LongExtension}, {"con", NameFault::Device},
        {"LPT1.TXT", NameFault::Device}, {"CLOCK$", NameFault::Device},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format::dos_name_fault(reinterpret_cast<const uint8_t*>(c.name), static_cast<uint32_t>(std::strlen(c.name))),
                  c.fault)
            << c.name;
}

TEST(Format, FilespecPatternsAsTheStubBuildsThem)
{
    // A pattern is eight name bytes and three extension bytes, padded with blanks, without the
    // dot. A star fills the rest of its part with question marks, and anything after it in that
    // part does not fit. Capitals are made by taking 0x20 from bytes above the capitals, so '{'
    // (0x7B) becomes '[' (0x5B). In "..\X" the first dot ends an empty name and the rest is the
    // extension.
    struct Case {
        const char* typed;
        const char* pattern; // nullptr: does not fit
    } cases[] = {
        {"a.txt", "A       TXT"}, {"*.*", "???????????"}, {"*.TXT", "????????TXT"}, {"*", "????????   "},
        {"A*", "A???????   "}, {"*.", "????????   "}, {".", "           "}, {"", "           "},
        {"..\\X", "        .\\X"}, {"a{|}~.b", "A[\\]^   B  "}, {"ABCDEFGH.TX*", "ABCDEFGHTX?"},
        {"A*B", nullptr}, {"A*.B*C", nullptr}, {"ABCDEFGHI", nullptr}, {"ABCDEFGH.TXTX", nullptr},
    };
    for (const Case& c : cases) {
        uint8_t pattern[format::MatchKeyBytes];
        const bool fits =
            format::make_pattern(reinterpret_cast<const uint8_t*>(c.typed), static_cast<uint32_t>(std::strlen(c.typed)), pattern);
        EXPECT_EQ(fits, c.pattern != nullptr) << c.typed;
        // The pattern has no terminator, so its length is passed; a null expectation must not
        // reach the string comparison.
        if (fits && c.pattern)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(pattern), format::MatchKeyBytes), c.pattern) << c.typed;
    }
}

TEST(Format, MethodsByNameOrWord)
{
    // The whole word must match, in lower case; 0 stands for no such method.
    const std::pair<const char*, int> cases[] = {
        {"stored", 2}, {"store", 2}, {"packed", 3}, {"pack", 3}, {"squeezed", 4}, {"squeeze", 4}, {"crunched", 8},
        {"crunch", 8}, {"squashed", 9}, {"squash", 9}, {"stor", 0}, {"Stored", 0}, {"crunchedd", 0}, {"", 0},
    };
    for (const auto& [word, method] : cases)
        EXPECT_EQ(format::method_named(word), method) << word;
}

TEST(Format, VerdictTable)
{
    EXPECT_STREQ(format::verdict_words(format::Verdict::Good), "");
    for (uint8_t v = 0; v < format::VerdictCount; ++v) {
        // Comparing the two truths checks both ways: the first verdict has no words, and every
        // other one has some.
        EXPECT_EQ(std::strlen(format::Verdicts[v].Words) == 0, v == 0) << int(v);
        for (uint8_t w = 0; w < v; ++w)
            EXPECT_STRNE(format::Verdicts[v].Name, format::Verdicts[w].Name);
    }
    // Ties the table's order to the enum's: an entry added to just one of them ahead of TooLarge
    // would shift this name.
    EXPECT_STREQ(format::Verdicts[static_cast<uint8_t>(format::Verdict::TooLarge)].Name, "TooLarge");
}

} // namespace
