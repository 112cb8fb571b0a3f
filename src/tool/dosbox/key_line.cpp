/*
 * Listens on a loopback port, takes one connection and copies terminal input to it. The
 * constructor only gets the port; pass_on does the rest and has to be called repeatedly.
 */
#include "tool/dosbox/key_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dosbox {

KeyLine::KeyLine(int from) : from_(from)
{
    if (from < 0)
        return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed address asks for port 0, so the system picks one and getsockname reads it back.
    // On failure port_ stays 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

KeyLine::~KeyLine()
{
    if (line_ >= 0)
        ::close(line_);
    if (listener_ >= 0)
        ::close(listener_);
}

void KeyLine::pass_on()
{
    // The listener is non-blocking, so this returns -1 at once until DOSBox connects, and the next
    // call tries again.
    if (line_ < 0 && port_ != 0)
        line_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (line_ < 0)
        return; // keys typed meanwhile wait in the terminal
    char keys[256];
    pollfd ready{from_, POLLIN, 0};
    // A zero timeout keeps the caller's polling loop from stalling when nothing is typed.
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
        const ssize_t n = ::read(from_, keys, sizeof keys);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (keys[i] == '\n')
                keys[i] = '\r'; // Enter
        if (::send(line_, keys, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
            return;
    }
}

} // namespace dosbox
