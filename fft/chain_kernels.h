// The peak and noise chains of a batch of chunks in vector lanes. The
// magnitudes lie bin by bin across the batch (bin k of column c at
// magnitudes[k * stride + c]), so bin k of neighbouring chunks is one
// vector, and each lane runs one chunk's chains with the plain chains'
// operations in their order: the same bits.
#pragma once

#include "instruction_sets.h"
#include "target.h"

// With the set's vectors, where it has them for this stride (AVX, a stride
// of 4, 8, 16 or 32): for columns 0 .. count - 1, the peak's
// single-precision value and bin (a later bin takes over only by exceeding
// the value held) and the single-precision sum of the squared magnitudes of
// every bin but DC and the peak. Columns count .. stride - 1 are set to
// zeros. False, with nothing done, where the set has no such kernel.
bool vectorPeaksAndNoise(InstructionSet set, double* magnitudes, int stride, int count, WordInt bins, float* peakMags,
                         WordInt* peakBins, float* sums);
