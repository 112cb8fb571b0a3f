// The DOS file handles of the simulated machine: host descriptors in a table of twenty,
// the first five (standard input to the printer) never given to a file.
#pragma once
#include <cstdint>

#include "platform/dos_services.h"

namespace host {

// The first free handle for fd, which it then owns; when every handle is taken, fd is
// closed and DOS's error given.
dos::Result new_handle(int fd);
// The descriptor behind a handle; -1 when it names no open file.
int file_of(uint16_t handle);
// The mapping behind a handle that adopt_held_file gave; nullptr for any other.
struct HeldFile;
HeldFile* held_file(uint16_t handle);
// The next bytes of a held file, at most n, in place in its mapping, its position moved
// past them and n set to how many; nullptr at its end or where it is not held.
const uint8_t* read_held(uint16_t handle, uint32_t& n);
// Closes every file the program left open, as DOS does when it ends.
void close_all_files();

} // namespace host
