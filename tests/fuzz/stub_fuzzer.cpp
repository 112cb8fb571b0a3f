// A whole stub run on arbitrary archive bytes.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::run_archive_bytes(data, size);
    return 0;
}
