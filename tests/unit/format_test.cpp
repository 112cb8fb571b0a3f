// The format's facts as the stub, the writer and the reader all take them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codepage/code_page.h"
#include "format/entry_header.h"
#include "format/exe_layout.h"
#include "format/lzw_widths.h"
#include "format/names.h"

namespace {

TEST(Format, HeaderLengthOfEveryMethodByte)
{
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
    const char codes[] = {'1', '1', '3', '4', 0, 0, 0, 0, 0};
    for (uint8_t m = 1; m <= format::FileMethodCount; ++m) {
        const format::FileMethod& f = format::file_method(m);
        EXPECT_EQ(std::strlen(f.Verb), format::VerbBytes) << int(m);
        EXPECT_EQ(f.WriteErrorCode, codes[m - 1]) << int(m);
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
        uint8_t field[format::NameBytes] = {};
        std::memcpy(field, c.name, std::strlen(c.name));
        EXPECT_EQ(format::is_unsafe_name(field), c.unsafe) << c.name;
    }
    // A full field with no NUL is taken whole.
    const uint8_t full[format::NameBytes] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'T', 'X', 'T', '/'};
    EXPECT_TRUE(format::is_unsafe_name(full));
}

TEST(Format, WidthSchedule)
{
    EXPECT_EQ(format::max_code(9, 12), 511u);
    EXPECT_EQ(format::max_code(11, 12), 2047u);
    EXPECT_EQ(format::max_code(12, 12), 4096u); // the widest width: never passed
    EXPECT_EQ(format::max_code(13, 13), 8192u);
}

TEST(Format, WhereTheArchiveStarts)
{
    uint8_t mz[format::mz::FieldsEnd] = {'M', 'Z', 0x20, 0x00, 0x1D, 0x00, 0, 0, 0x02, 0x00};
    EXPECT_EQ(format::archive_start(mz, format::ImageLength7684), 32u + 7684u);
    EXPECT_EQ(format::load_module_end(mz), 28u * 512 + 0x20);
    mz[format::mz::BytesInLastPage] = 0; // a full last page
    EXPECT_EQ(format::load_module_end(mz), 29u * 512);
    EXPECT_TRUE(format::is_exe_signature('Z', 'M'));
    EXPECT_FALSE(format::is_exe_signature('M', 'M'));
}

TEST(Format, CodePageRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(codepage::utf8_to_cp437(codepage::cp437_to_utf8(all)), all);
    EXPECT_EQ(codepage::cp437_to_utf8("CAF\x90.TXT"), "CAFÉ.TXT");
    EXPECT_EQ(codepage::utf8_to_cp437("€"), std::nullopt);
    EXPECT_EQ(codepage::utf8_to_cp437("\xC3"), std::nullopt); // cut short
}

} // namespace
