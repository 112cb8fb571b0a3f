// One decoder on arbitrary entry data; FUZZ_METHOD names the method at build time.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::run_entry_data(FUZZ_METHOD, data, size);
    return 0;
}
