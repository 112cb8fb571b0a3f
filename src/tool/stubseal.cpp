// Build step: seals the linked stub image so that its self-check holds.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/memory_plan.h"
#include "writer/stub_image.h"

extern const unsigned char StubExe[] = {0};
extern const size_t StubExeSize = 0;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: stubseal RAW OUT.EXE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (exe.size() != 32 + plan::StubImageLength || !writer::seal_image(exe)) {
        std::fprintf(stderr, "stubseal: %s is not a stub image of %u bytes\n", argv[1], plan::StubImageLength);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    return out ? 0 : 1;
}
