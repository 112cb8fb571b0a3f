/*
 * Shares out memory in two steps: the program's own block is fitted to the largest read buffer
 * that goes, and the output block then comes from what is left free.
 */
#include "run/memory.h"

#include "output/output_buffer.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/memory_plan.h"
#include "run/run_context.h"

uint16_t size_memory()
{
    // Sizes fall by 1,024 from the maximum, so the first that fits is the largest.
    for (uint32_t n = plan::ReadBufferMax; n >= 1024; n -= 1024) {
        if (dos::resize_program_block(plan::program_paragraphs(n)))
            return static_cast<uint16_t>(n);
    }
    return 0;
}

void allocate_output_buffer()
{
    constexpr uint16_t TestParagraphs = 4064;   // 65,024 bytes when only testing
    constexpr uint16_t ExtractParagraphs = 2304; // 36,864 bytes
    constexpr uint16_t LeastParagraphs = 2;
    uint16_t paragraphs = (Run.RunFlags & flag::Test) ? TestParagraphs : ExtractParagraphs;
    dos::Result block = dos::allocate_memory(paragraphs);
    while (!block.ok) {
        paragraphs = block.value; // the largest block DOS still has
        if (paragraphs < LeastParagraphs)
            fatal_exit(text::NotEnoughMemory);
        block = dos::allocate_memory(paragraphs);
    }
    const uint32_t bytes = static_cast<uint32_t>(paragraphs) * 16;
    // From 4,096 paragraphs the size is 65,536 or more, too large for 16 bits.
    output::use_buffer(block.value, bytes > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(bytes));
}
