// RUN.CONF: the machine every session gets, and an autoexec that mounts the drives
// and calls RUN.BAT from the work folder's drive.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tool/dosbox/session.h"

namespace dosbox {

// `key_port`, when not 0: COM1 connects to that port on 127.0.0.1, a line with no
// handshake bytes, for the keys typed as the program runs.
std::string configuration(const std::vector<Mount>& drives, const Mount& work, int key_port = 0);

} // namespace dosbox
