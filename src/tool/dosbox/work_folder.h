// A fresh folder under the system's temporary folder, removed with everything in it
// when the session is over, or earlier by remove() (before a signal ends the process).
#pragma once
#include <filesystem>

namespace dosbox {

class WorkFolder {
public:
    WorkFolder() = default;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() { remove(); }

    // False when no folder could be made.
    bool make();
    void remove();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace dosbox
