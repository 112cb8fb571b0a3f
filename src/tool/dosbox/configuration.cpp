#include "tool/dosbox/configuration.h"

#include <cctype>

namespace dosbox {

std::string configuration(const std::vector<Mount>& drives, const Mount& work, int key_port)
{
    // Fixed cycles: faster than "max" for short programs, which ramps up, and an
    // emulated clock that does not depend on the host. The autoexec stays short
    // (DOSBox ignores one of more than about 4 KB); the scenario is in RUN.BAT.
    std::string conf = "[sdl]\nfullscreen=false\n"
                       "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                       "[cpu]\ncore=auto\ncycles=fixed 100000\n"
                       "[mixer]\nnosound=true\n"
                       "[speaker]\npcspeaker=false\n"
                       "[dos]\nkeyboardlayout=none\n";
    if (key_port != 0)
        conf += "[serial]\nserial1=nullmodem server:127.0.0.1 port:" + std::to_string(key_port) + " transparent:1 rxdelay:10000\n";
    conf += "[autoexec]\n";
    auto mount = [&](const Mount& m) {
        conf += "mount ";
        conf += static_cast<char>(std::tolower(static_cast<unsigned char>(m.drive)));
        conf += " \"" + m.folder.string() + "\"\n";
    };
    for (const Mount& m : drives)
        mount(m);
    mount(work);
    conf += "call ";
    conf += work.drive;
    conf += ":\\RUN.BAT\nexit\n";
    return conf;
}

} // namespace dosbox
