// RUN.CONF: the machine every session gets, and an autoexec that mounts the drives
// and calls RUN.BAT from the work folder's drive.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tool/dosbox/session.h"

namespace dosbox {

std::string configuration(const std::vector<Mount>& drives, const Mount& work);

} // namespace dosbox
