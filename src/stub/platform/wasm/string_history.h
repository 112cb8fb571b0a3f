// The LZW decoder's string history in the browser: the host's, for the same reason. A
// page has memory to spare, and copying a string from where it last went out is much
// faster than walking its links; the history is zero-filled memory, so it costs the
// module no bytes, only linear memory once it starts.
#pragma once
#include "../host/string_history.h"
