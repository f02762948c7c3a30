// The measurement of whole chunks that RealFFT has transformed: magnitudes,
// peak, noise RMS and SNR, with every single-precision rounding where the
// decoder's definition has it. Several chunks are measured side by side: the
// noise sum of a chunk is one serial chain of roundings, so independent
// chunks share the vector registers instead of waiting on each other. Every
// value sees the same operations in the same order as in the plain
// definition, so the results are the same bits.
#pragma once

#include "target.h"
#include "tone_analysis.h"

#include <cstddef>

// Where the magnitudes of a batch of chunks lie: bin k of chunk c at
// magnitudes[k * stride + c], so that bin k of neighbouring chunks is one
// vector.
struct MagnitudeLayout {
    double* magnitudes;
    int stride;  // 1 for a batch of one, else the capacity rounded up to 4
};

// Chunks measured side by side for chunks of n samples: up to
// kMaxChunkBatch while the batch's chunks take at most kChunkBatchBytes.
int chunkBatchCapacity(WordInt n);
inline constexpr int kMaxChunkBatch = 8;

int magnitudeStride(int capacity);

// Doubles for the magnitudes of a batch: n for a batch of one (as the
// decoder's definition allocates), n/2 * stride otherwise.
std::size_t magnitudeBufferDoubles(WordInt n, int capacity);

// Measures chunks 0 .. count - 1 of the transformed chunks (chunk c at
// chunks + c * n); count is at most the layout's stride.
void measureChunks(const double* chunks, int count, WordInt n, MagnitudeLayout layout, ChunkMeasurement* measured);
