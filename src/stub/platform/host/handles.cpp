/*
 * Keeps the table that turns DOS handle numbers into host descriptors, with a position and perhaps
 * a mapping beside each. A negative descriptor marks a free slot, and the searches start at
 * FirstFileHandle, so a file gets the lowest free number from there on.
 */
#include "handles.h"


#include "os/os.h"
#include "services_state.h"

namespace host {

dos::Result new_handle(int fd)
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] < 0) {
            Current.files[h] = fd;
            Current.positions[h] = 0;
            return {true, h};
        }
    }
    os::close(fd);
    return {false, error::NoHandles};
}

int file_of(uint16_t handle) { return handle < HandleCount ? Current.files[handle] : -1; }

HeldFile* held_file(uint16_t handle)
{
    return handle < HandleCount && Current.files[handle] >= 0 && Current.held[handle].bytes ? &Current.held[handle]
                                                                                          : nullptr;
}

void close_all_files()
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] >= 0)
            os::close(Current.files[h]);
        Current.files[h] = -1;
        // new_handle does not reset this field, so a mapping left here would serve the old file's
        // bytes to the next file in the slot.
        Current.held[h] = HeldFile{};
    }
}

// Unlike new_handle, a full table leaves fd open and still the caller's.
std::optional<uint16_t> adopt_file(int fd)
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] < 0) {
            Current.files[h] = fd;
            // A descriptor that cannot seek counts as standing at 0.
            const int64_t at = os::seek(fd, 0, SEEK_CUR);
            Current.positions[h] = at < 0 ? 0 : static_cast<uint64_t>(at);
            return h;
        }
    }
    return std::nullopt;
}

std::optional<uint16_t> adopt_held_file(int fd, const uint8_t* bytes, uint64_t size)
{
    for (uint16_t h = FirstFileHandle; h < HandleCount; ++h) {
        if (Current.files[h] < 0) {
            Current.files[h] = fd;
            Current.positions[h] = 0;
            Current.held[h] = {bytes, size};
            return h;
        }
    }
    return std::nullopt;
}

} // namespace host
