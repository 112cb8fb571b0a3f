// The string history as a hosted run uses it: the machine's window, and huge pages.
#pragma once
#include "platform/host/machine.h"

namespace host {

// Sets the string history's window to the machine's, for the run that follows.
void use_string_history(const Machine& machine);

} // namespace host
