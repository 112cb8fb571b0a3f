/*
 * Binds the host's services to one simulated machine at a time through the global Current, and
 * builds the prefix, environment and image of its program. enter_machine must come first, since
 * load_program reaches the machine through the pointer it sets. leave_machine clears that pointer
 * again.
 */
#include "services_state.h"

#include <algorithm>
#include <cstring>

#include "platform/memory_plan.h"

namespace host {

ServicesState Current;

void enter_machine(Machine& m)
{
    Current.machine = &m;
    for (int& fd : Current.files)
        fd = -1;
    for (HeldFile& h : Current.held)
        h = HeldFile{};
    Current.allocated_end = 0;
    Current.file_bytes_written = 0;
    Current.file_reads = 0;
    m.exit_status = 0;
}

void leave_machine()
{
    for (int& fd : Current.files)
        fd = -1; // the caller's descriptors stay open: they are the caller's
    for (HeldFile& h : Current.held)
        h = HeldFile{};
    Current.machine = nullptr;
}

std::jmp_buf& exit_point() { return Current.exit; }

void load_program()
{
    Machine& m = machine();
    std::memset(Current.prefix, 0, sizeof Current.prefix);
    // With 126 bytes the tail ends at 0xFE and the carriage return takes 0xFF, the last byte of
    // the prefix.
    size_t tail = std::min<size_t>(m.command_tail.size(), 126);
    Current.prefix[0x80] = static_cast<uint8_t>(tail);
    if (tail != 0)
        std::memcpy(Current.prefix + 0x81, m.command_tail.data(), tail);
    Current.prefix[0x81 + tail] = '\r';

    Current.environment.clear();
    for (const char* s : {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"})
        Current.environment.insert(Current.environment.end(), s, s + std::strlen(s) + 1);
    // Each string brought its own zero; this further one ends the list.
    Current.environment.push_back(0);
    if (m.dos_major >= 3) {
        Current.environment.push_back(1);
        Current.environment.push_back(0);
        Current.environment.insert(Current.environment.end(), m.program_dos_name.begin(), m.program_dos_name.end());
        Current.environment.push_back(0);
    }
    Current.image = m.image;
    // Only lengthens: a shorter image is filled up with zeros, a longer one keeps its size.
    Current.image.resize(std::max<size_t>(Current.image.size(), plan::StubImageLength), 0);

    m.program_paragraphs = static_cast<uint16_t>(m.memory_top - m.prefix_segment);
    m.resize_requests.clear();
    m.read_sizes.clear();
}

} // namespace host
