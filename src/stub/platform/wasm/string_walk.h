// The LZW decoders' walk of a string's links in the browser: the host's.
#pragma once
#include "../host/string_walk.h"
