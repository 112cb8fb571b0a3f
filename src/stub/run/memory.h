#pragma once
#include <cstdint>

// The largest ReadBuffer size for which the program's block can be resized, or 0.
uint16_t size_memory();
// Takes the OutputBuffer block, settling for the largest block left; ends the run
// when less than 32 bytes are to be had.
void allocate_output_buffer();
