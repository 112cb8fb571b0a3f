// A password and /R under DOSBox, side by side with the host build.
#include <gtest/gtest.h>

#include "side_by_side.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

// Each entry's data enciphered with the key from its first byte on.
EntrySpec enciphered(const std::string& name, const std::string& text, const std::string& key)
{
    // The CRC stays that of the plain text, because only the data is changed below; a right
    // password must therefore give a match.
    EntrySpec e = stored(name, text);
    // The key must not be empty, as its length is the divisor.
    for (size_t i = 0; i < e.data.size(); ++i)
        e.data[i] ^= static_cast<uint8_t>(key[i % key.size()]);
    return e;
}

} // namespace

TEST(DosPassword, RightPasswordExtractsWrongOneWarns)
{
    Scenario s;
    // The first text has 16 bytes, which is no multiple of the key's 3, so a key carried on into
    // B.TXT would start at 'E' and spoil it.
    s.files["X.EXE"] = self_extracting(
        archive_of({enciphered("A.TXT", "the first secret", "KEY"), enciphered("B.TXT", "and a second", "KEY")}));
    // Typed in lower case, yet it must open data enciphered with "KEY".
    s.tail = " /Gkey";
    Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(dos.drive["A.TXT"], bytes_of("the first secret"));
    EXPECT_EQ(dos.drive["B.TXT"], bytes_of("and a second"));

    s.tail = " /Gkez";
    Outcome wrong = under_dosbox(s);
    expect_same(wrong, on_host(s));
    // Both entries fail their CRC check, and the status counts them.
    EXPECT_EQ(wrong.status, 2);
}

TEST(DosReuse, OverwritesWithoutAsking)
{
    Scenario s;
    s.files["X.EXE"] = self_extracting(archive_of({stored("A.TXT", "new")}));
    s.files["A.TXT"] = bytes_of("old");
    s.tail = " /R";
    Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    // No question appears although A.TXT exists, and no keys are supplied.
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, "A.TXT"));
    EXPECT_EQ(dos.drive["A.TXT"], bytes_of("new"));
}
