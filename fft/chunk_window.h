// A chunk's raw samples, centred and windowed in one pass, for the
// transform: (sample - 128) * w for 8 bits, the signed little-endian sample
// * w for 16 bits, each an exact integer converted to double and one
// multiplication.
#pragma once

#include "target.h"

void windowChunk(const unsigned char* samples, int sampleBytes, const double* window, double* chunk, WordInt n);
