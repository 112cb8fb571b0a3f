// The simulated machine's console and keyboard: standard output to the machine's capture
// or to fd 1, and lines typed from its keys or from standard input.
#pragma once
#include <cstdint>

#include "platform/dos_services.h"

namespace host {

dos::Result console_write(const uint8_t* bytes, uint16_t count);
// One line from the keyboard into block (capacity, count, text), as 0Ah reads it: at
// most capacity - 1 characters and Enter, echoed as DOS echoes them. End of input
// counts as Enter.
void read_line(uint8_t* block);

} // namespace host
