/*
 * Creates an output file away from its final name and publishes it at the end, by naming a
 * nameless file or by renaming a temporary one. With an open descriptor, an empty temp_ tells the
 * first way from the second. A caller checks fd() first, writes, then calls keep() once;
 * destruction before that discards the file.
 */
#include "tool/new_file.h"

#include <cerrno>
#include <random>

#include "os/os.h"
#include "tool/pending_temp.h"

namespace tool {

NewFile::NewFile(os::Folder folder, const std::string& name, bool replacing) : folder_(folder), name_(name)
{
    if (!replacing) {
        fd_ = os::create_nameless_at(folder_);
        // Only a lack of support leads on to a temporary name; any other error ends here with fd_
        // at -1.
        if (fd_ >= 0 || errno != EOPNOTSUPP)
            return;
    }
    static std::mt19937 random(static_cast<unsigned>(std::random_device{}()));
    // A signal from here until the rename or the removal removes the temporary file.
    const SignalsHeld held;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = "." + name + ".selfx-" + std::to_string(random() % 1000000);
        fd_ = os::create_new_at(folder_, temp_);
        // Only a name already in use is worth another try.
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ >= 0)
        guard_temp(folder_, temp_);
    else
        temp_.clear();
}

NewFile::~NewFile()
{
    if (fd_ >= 0)
        discard();
}

bool NewFile::keep()
{
    if (temp_.empty()) {
        if (!os::name_nameless_at(fd_, folder_, name_)) {
            const int why = errno;
            discard();
            errno = why;
            return false;
        }
        const int fd = fd_;
        // Cleared before the close, so that the destructor cannot close the descriptor twice.
        fd_ = -1;
        if (os::close(fd) == 0)
            return true;
        // What the close reports may be data that never reached the disk.
        const int why = errno;
        os::remove_at(folder_, name_.c_str());
        errno = why;
        return false;
    }
    const bool closed = os::close(fd_) == 0;
    fd_ = -1;
    const SignalsHeld held;
    if (closed && os::rename_at(folder_, temp_, name_)) {
        release_temp();
        return true;
    }
    // Saved first, since the removal may change errno.
    const int why = errno;
    os::remove_at(folder_, temp_.c_str());
    release_temp();
    errno = why;
    return false;
}

void NewFile::discard()
{
    os::close(fd_);
    fd_ = -1;
    if (temp_.empty())
        return;
    const SignalsHeld held;
    os::remove_at(folder_, temp_.c_str());
    release_temp();
}

} // namespace tool
