/*
 * Builds JSON text in out_, which a caller may drain with take() at any time, as the nesting is
 * kept apart in empty_ and after_key_. Each key or value first goes through before_value, which
 * adds the comma, line end and indent its place calls for. Begin and end calls must pair, since
 * close() pops a level without checking that one is open.
 */
#include "tool/json_writer.h"

#include <cstdio>

#include "tool/utf8_sequence.h"

namespace json {

namespace {

bool is_escaped(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

void escape(std::string& out, char32_t c)
{
    char code[8];
    // Four digits are enough, as the largest code passed here is U+FFFD.
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
    out += code;
}

} // namespace

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = tool::utf8_sequence(text, at, c);
        // A length of 0 marks a byte that starts no well-formed sequence. Stepping over that one
        // byte keeps the loop moving and lets the next byte start a character.
        if (length == 0) {
            escape(out, 0xFFFD);
            ++at;
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        if (is_escaped(c))
            escape(out, c);
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out + "\"";
}

void Writer::new_line()
{
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
}

void Writer::before_value()
{
    // The key has already placed the comma and indent, so its value follows on the same line.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (empty_.empty())
        return;
    if (!empty_.back())
        out_ += ',';
    empty_.back() = false;
    new_line();
}

Writer& Writer::open(char bracket)
{
    before_value();
    out_ += bracket;
    empty_.push_back(true);
    return *this;
}

Writer& Writer::close(char bracket)
{
    // An empty level closes on the line it was opened on, as [] or {}.
    const bool empty = empty_.back();
    empty_.pop_back();
    if (!empty)
        new_line();
    out_ += bracket;
    return *this;
}

Writer& Writer::begin_object() { return open('{'); }
Writer& Writer::end_object() { return close('}'); }
Writer& Writer::begin_array() { return open('['); }
Writer& Writer::end_array() { return close(']'); }

Writer& Writer::key(std::string_view name)
{
    before_value();
    out_ += quoted(name);
    out_ += ": ";
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text)
{
    before_value();
    out_ += quoted(text);
    return *this;
}

Writer& Writer::number(int64_t n)
{
    before_value();
    out_ += std::to_string(n);
    return *this;
}

Writer& Writer::boolean(bool b)
{
    before_value();
    out_ += b ? "true" : "false";
    return *this;
}

Writer& Writer::null()
{
    before_value();
    out_ += "null";
    return *this;
}

std::string Writer::take()
{
    std::string text;
    text.swap(out_);
    return text;
}

} // namespace json
