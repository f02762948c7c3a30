// The window, and a chunk's raw samples centred and windowed in one pass for
// the transform.
#pragma once

#include "target.h"

// The periodic Blackman window of n points.
void fillWindow(double* windowTable, WordInt n);

// (sample - 128) * w for 8 bits, the signed little-endian sample * w for 16
// bits, each an exact integer converted to double and one multiplication.
void windowChunk(const unsigned char* samples, int sampleBytes, const double* window, double* chunk, WordInt n);
