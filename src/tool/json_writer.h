// A JSON document written as it goes, for output that other programs read: two-space
// indents, members in the order written, integers only. Every string comes out as
// UTF-8 whatever bytes went in, and no control character comes out raw.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Text as a JSON string, quotes included: " and \ escaped, every control character
// (U+0000 to U+001F, U+007F to U+009F) and U+2028, U+2029 as \u00XX (\u2028), each
// byte that is not part of well-formed UTF-8 as \ufffd, the other characters as they
// are.
std::string quoted(std::string_view text);

class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    // The name of the member whose value is written next.
    Writer& key(std::string_view name);
    Writer& string(std::string_view text);
    Writer& number(int64_t n);
    Writer& boolean(bool b);
    Writer& null();

    // What was written since the last take, to be put out, and how much that is.
    std::string take();
    size_t size() const { return out_.size(); }

private:
    Writer& open(char bracket);
    Writer& close(char bracket);
    void before_value();
    void new_line();
    std::string out_;
    std::vector<bool> empty_; // per open object or array: nothing in it yet
    bool after_key_ = false;
};

} // namespace json
