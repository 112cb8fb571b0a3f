/*
 * Sends program output to the machine's capture string or to descriptor 1, and builds an edited
 * input line from queued keys or standard input. The line reader echoes through the same writer,
 * so a captured console holds the echo too.
 */
#include "console_keyboard.h"

#include <optional>

#include "os/os.h"
#include "services_state.h"

namespace host {

dos::Result console_write(const uint8_t* bytes, uint16_t count)
{
    if (machine().console) {
        machine().console->append(reinterpret_cast<const char*>(bytes), count);
    } else {
        for (uint16_t done = 0; done < count;) {
            long n = os::write(1, bytes + done, count - done);
            if (n <= 0)
                break;
            done = static_cast<uint16_t>(done + n);
        }
    }
    return {true, count};
}

void read_line(uint8_t* block)
{
    const uint8_t capacity = block[0];
    uint8_t count = 0;
    std::optional<os::RawKeys> raw;
    if (machine().keyboard_from_stdin && os::is_terminal(0))
        raw.emplace(0, true); // the type-ahead goes first
    for (;;) {
        // Stays -1 when the queue is empty or the read gives no byte, which ends the line below.
        int key = -1;
        if (machine().keyboard_from_stdin) {
            unsigned char c;
            if (os::read(0, &c, 1) == 1)
                key = c;
        } else if (!machine().keyboard.empty()) {
            key = machine().keyboard.front();
            machine().keyboard.pop_front();
        }
        if (key < 0 || key == '\r' || key == '\n')
            break;
        uint8_t c = static_cast<uint8_t>(key);
        if ((c == 0x08 || c == 0x7F) && count > 0) {
            --count;
            // Back, blank, back: wipes the character on screen and leaves the cursor in its place.
            static const uint8_t erase[] = {0x08, ' ', 0x08};
            console_write(erase, 3);
        } else if (count + 1 < capacity) {
            // With capacity 5, four characters fill block[2] to block[5], which leaves block[6]
            // for the Enter stored after the loop.
            block[2 + count++] = c;
            console_write(&c, 1);
        } else {
            static const uint8_t bell = 0x07;
            console_write(&bell, 1);
        }
    }
    block[2 + count] = '\r';
    block[1] = count;
    static const uint8_t cr = '\r';
    console_write(&cr, 1);
}

} // namespace host
