// DOS names and paths on the simulated machine's drives, which map host folders.
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "os/os.h"

namespace host {

// One name of a DOS path as DOS itself takes it, in capitals: the name part cut to 8
// bytes and the extension to 3, the blanks that pad them and a dot with nothing behind
// it dropped. Nothing for a name DOS refuses.
std::optional<std::string> dos_name_part(const std::string& part);

// A name in a mapped drive: the folder that holds it, reached from the drive's root
// one folder at a time and never through a symbolic link, so that no link on the way,
// nor one swapped in meanwhile, leads out of the drive's folder. DOS cannot use a name
// that a link holds: a folder on the way that is a link is a path not found, and the
// services open the last name without following it.
struct Place {
    os::Folder folder = -1; // held open; -1 when the path leads to no folder
    std::string name; // the name in it as on disk; empty for the drive's root
    Place() = default;
    Place(Place&& other) noexcept : folder(std::exchange(other.folder, -1)), name(std::move(other.name)) {}
    Place& operator=(Place&&) = delete;
    ~Place()
    {
        os::close_folder(folder);
    }
};

// DOS path bytes to a place inside the drive's folder; no folder for a drive that is not
// mapped or a name that DOS refuses. The path never climbs above the drive's root.
Place place_of(const char* dos_name);

} // namespace host
