// The JSON writer: strings from any bytes come out as well-formed UTF-8 with nothing a
// terminal or a parser could take for a control, and the structure as written.
#include <gtest/gtest.h>

#include "tool/json_writer.h"

namespace {

TEST(JsonWriter, QuotesAnyBytesAsJsonText)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", R"("")"},
        {"CAF\xC3\x89.TXT", "\"CAF\xC3\x89.TXT\""},            // UTF-8 as it is
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {std::string("\x00\x01\x09\x0A\x1B\x1F", 6), R"("\u0000\u0001\u0009\u000a\u001b\u001f")"},
        {"\x7F\xC2\x80\xC2\x9F\xC2\xA0", "\"\\u007f\\u0080\\u009f\xC2\xA0\""}, // C1 controls, then U+00A0
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"\xF0\x9F\x92\xBE", "\"\xF0\x9F\x92\xBE\""},          // beyond U+FFFF
        {"\xFF", R"("\ufffd")"},
        {"\xC3", R"("\ufffd")"},                                // cut short
        {"\xC0\xAF", R"("\ufffd\ufffd")"},                       // overlong '/'
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},              // a surrogate
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},     // beyond U+10FFFF
        {"\x80" "A", R"("\ufffdA")"},                            // a stray continuation byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(json::quoted(c.in), c.out);
    }
}

TEST(JsonWriter, WritesMembersAndItemsInOrder)
{
    json::Writer w;
    w.begin_array().begin_object();
    w.key("n").number(-5).key("big").number(4294967295).key("t").boolean(true).key("z").null();
    w.key("empty").begin_array().end_array().key("none").begin_object().end_object();
    w.key("list").begin_array().number(1).string("two").end_array();
    w.end_object().end_array();
    EXPECT_EQ(w.take(), "[\n"
                        "  {\n"
                        "    \"n\": -5,\n"
                        "    \"big\": 4294967295,\n"
                        "    \"t\": true,\n"
                        "    \"z\": null,\n"
                        "    \"empty\": [],\n"
                        "    \"none\": {},\n"
                        "    \"list\": [\n"
                        "      1,\n"
                        "      \"two\"\n"
                        "    ]\n"
                        "  }\n"
                        "]");
    EXPECT_EQ(w.take(), "");
}

} // namespace
