// The host library: what hosted programs (the selfx tool, the tests) share to run the
// stub's core on the host. A simulated DOS machine (platform/host/machine.h) is made for
// a program file and the whole stub runs on it, as `selfx run` does; or one entry is
// decoded by the stub's own decoders without a run (entry_decoder.h), as the reader
// commands do. Programs include this header; nothing below the library includes it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "host/entry_decoder.h"
#include "platform/host/machine.h"

namespace host {

// Runs the stub's core once on this machine and gives back its exit status.
int run_stub(Machine& machine);

// A machine that loads exe_path the way DOS would: its load image, and its full DOS
// path in the environment, through the drive whose folder holds it (C: is the current
// folder unless drives maps it), or through a free drive mapped to its folder.
Machine machine_for(const std::string& exe_path, const std::vector<uint8_t>& exe,
                    const std::map<char, std::string>& drives = {});

} // namespace host
