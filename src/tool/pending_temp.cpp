#include "tool/pending_temp.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tool {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set only while the signals are held, so the handler never sees half a name.
int PendingFolder = AT_FDCWD;
char PendingName[PATH_MAX];

extern "C" void remove_pending_temp(int signal)
{
    if (PendingName[0] != '\0')
        ::unlinkat(PendingFolder, PendingName, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void guard_temp(int folder_fd, const std::string& name)
{
    PendingFolder = folder_fd;
    std::snprintf(PendingName, sizeof PendingName, "%s", name.c_str());
    // Once: the handler does nothing while no name is pending.
    static const bool installed = [] {
        for (int s : Signals)
            std::signal(s, remove_pending_temp);
        return true;
    }();
    (void)installed;
}

void release_temp()
{
    PendingName[0] = '\0';
}

SignalsHeld::SignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (int s : Signals)
        sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld()
{
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

} // namespace tool
