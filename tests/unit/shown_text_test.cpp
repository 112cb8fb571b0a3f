// Names shown in messages: what could steer a terminal comes out as codes, and every
// printable character, in any script, as it is.
#include <gtest/gtest.h>

#include "tool/shown_text.h"

TEST(ShownText, ControlsAndBytesThatAreNoUtf8BecomeCodes)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
        {"\xc2\xa0", "\xc2\xa0"},                      // U+00A0, the first printable past the C1 block
        {"a\x1b[2Jb", "a\\x1B[2Jb"},                    // an escape sequence
        {"\x07\x7f\x0a", "\\x07\\x7F\\x0A"},
        {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},             // U+009B, CSI in UTF-8
        {"\x9b" "2J", "\\x9B2J"},                      // CSI as one byte
        {"caf\xe9.txt", "caf\\xE9.txt"},                // Latin-1, not UTF-8
        {"\xe2\x94", "\\xE2\\x94"},                     // a sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                     // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},            // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},   // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(tool::shown_text(c.text), c.shown) << c.shown;
}
