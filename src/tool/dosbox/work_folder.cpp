/*
 * Makes a uniquely named folder with mkdtemp, after removing the one held before, and keeps its
 * path only on success, so an empty path means nothing to delete.
 */
#include "tool/dosbox/work_folder.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace dosbox {

namespace fs = std::filesystem;

bool WorkFolder::make()
{
    remove();
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "selfx-dos-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data()))
        return false;
    path_ = pattern;
    return true;
}

void WorkFolder::remove()
{
    std::error_code ec;
    if (!path_.empty())
        fs::remove_all(path_, ec);
    path_.clear();
}

} // namespace dosbox
