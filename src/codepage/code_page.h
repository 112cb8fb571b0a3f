// Code page 437 text (DOS names, passwords) to and from the host's UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace codepage {

std::string cp437_to_utf8(const std::string& dos);
// Nothing when the text is not UTF-8 or holds a character the code page lacks.
std::optional<std::string> utf8_to_cp437(const std::string& utf8);

// What a DOS screen shows for a byte written to the console, in UTF-8: the console
// acts on bell, backspace, tab, line feed and carriage return; NUL is a blank, and the
// other control bytes and 7Fh show the code page's glyphs (a smiley, an arrow).
std::string screen_utf8(uint8_t b);

// A byte in upper case as DOS upper-cases file names: letters with an upper case in
// the code page take it, the others lose their accent.
uint8_t dos_upper(uint8_t b);
std::string dos_upper(const std::string& cp437);
// A capital in lower case: A to Z, and the capitals of the code page that have a
// small letter there (É to é, Ä to ä and the like); other bytes as they are.
uint8_t dos_lower(uint8_t b);

} // namespace codepage
