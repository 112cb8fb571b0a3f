#include "tool/pending_temp.h"

#include <climits>
#include <cstdio>

namespace tool {

namespace {

// Set only while the signals are held, so the handler never sees half a name.
os::Folder PendingFolder = os::Here;
char PendingName[4096];

void remove_pending_temp()
{
    if (PendingName[0] != '\0')
        os::remove_at(PendingFolder, PendingName);
}

} // namespace

void guard_temp(os::Folder folder, const std::string& name)
{
    PendingFolder = folder;
    std::snprintf(PendingName, sizeof PendingName, "%s", name.c_str());
    // Once: the handler does nothing while no name is pending.
    static const bool installed = (os::on_interrupt(remove_pending_temp), true);
    (void)installed;
}

void release_temp()
{
    PendingName[0] = '\0';
}

} // namespace tool
