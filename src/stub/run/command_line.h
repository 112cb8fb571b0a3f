// The command line: switches and password first, then filespecs and the output directory.
#pragma once
#include <cstdint>

void normalise_command_tail();
// Copies the password that starts at tail[position]; gives back the tail bytes left,
// counting the blank that stopped it, or 0 when the tail ran out.
uint8_t copy_password(uint8_t position, uint8_t remaining);
void parse_arguments();
// Case rule for filespecs, the password and match keys.
inline uint8_t fold_case(uint8_t b) { return b >= 0x61 ? static_cast<uint8_t>(b - 0x20) : b; }
