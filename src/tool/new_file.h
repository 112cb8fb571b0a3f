// A file that appears under its name only once it is whole, for selfx extract. Where
// the name is free and the file system can, the file is made with no name at all
// and named at the end: a failure, a signal, even SIGKILL, leave
// nothing behind, and no signal needs catching. Otherwise (the file exists and is to be
// replaced, or no nameless file can be made there) it is written under a temporary
// name beside its own, which a signal removes (tool/pending_temp.h), and renamed over.
// Either way the folder is a descriptor and the name one component: no link is followed.
#pragma once
#include <string>

#include "os/os.h"

namespace tool {

class NewFile {
public:
    // Begins `name` in the folder; `replacing`: a file of that name
    // exists, and the new one is to take its place.
    NewFile(os::Folder folder, const std::string& name, bool replacing);
    ~NewFile(); // discards the file, unless kept
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // The file to write; -1 when it could not be begun, errno then saying why.
    int fd() const { return fd_; }
    // Closes the file and puts it under its name; false, nothing left and errno saying
    // why, when either fails.
    bool keep();

private:
    void discard();

    os::Folder folder_;
    std::string name_;
    std::string temp_; // empty for a nameless file
    int fd_ = -1;
};

} // namespace tool
