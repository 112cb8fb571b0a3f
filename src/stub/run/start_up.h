// Run control's top: the fixed sequence from program entry to the entry loop.
#pragma once

[[noreturn]] void start_up();
