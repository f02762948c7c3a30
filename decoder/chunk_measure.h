// The measurement of whole chunks that RealFFT has transformed: magnitudes,
// peak, noise RMS and SNR, with every single-precision rounding where the
// decoder's definition has it. A batch of chunks is measured side by side:
// the peak search and the noise sum are serial chains within a chunk, so
// independent chunks share the vector registers instead of waiting on each
// other. Every value sees the same operations in the same order as in the
// plain definition, so the results are the same bits.
#pragma once

#include "target.h"

#include <cstddef>
#include <cstdint>

struct ToneTracker;

// Whether the chunk screen spared a chunk its exact measurement, and what
// it proved of it instead.
enum class Screened : std::uint8_t {
    No,       // measured exactly: every field is the exact engine's
    NotARow,  // it makes no row (in a noise survey: its peak lies outside
              // the band); every other field is 0
    InBand,   // (a noise survey) its peak lies inside the band, its SNR in
              // one bin of the survey's histogram and below an SNR measured
              // exactly before it; snrDb is a value in that bin, peakBin the
              // band's first bin, the rest 0
};

// The strongest bin of a chunk and how far it stands above the others.
struct ChunkMeasurement {
    WordInt peakBin = 0;
    float peakMag = 0.0f;
    float noiseRms = 0.0f;
    // Meaningful where noiseRms is not 0 and the SNR was wanted (see
    // SnrWanted); 0 for a chunk whose SNR was skipped.
    float snrDb = 0.0f;
    Screened screened = Screened::No;
};

// Where the magnitudes of a batch of chunks lie: bin k of chunk c at
// magnitudes[k * stride + c], so that bin k of neighbouring chunks is one
// vector. RealFFTWithMagnitudes fills one column as it transforms a chunk.
struct MagnitudeLayout {
    double* magnitudes;
    int stride;  // the batch's capacity: 1, or a multiple of 4
};

inline constexpr int kMaxChunkBatch = 32;

// Chunks measured side by side for chunks of n samples: as many as keep
// their magnitudes within kChunkBatchBytes, at most kMaxChunkBatch.
int chunkBatchCapacity(WordInt n);

// Doubles for the magnitudes of a batch: n for a batch of one (as the
// decoder's definition allocates), n/2 * capacity otherwise.
std::size_t magnitudeBufferDoubles(WordInt n, int capacity);

// Whose SNR is wanted: every chunk's, or (with a tracker) only that of
// chunks whose peak lies inside the tracker's band, the only ones that can
// be rows; the others' log10, the measurement's dearest step, is skipped
// and their snrDb left 0.
struct SnrWanted {
    const ToneTracker* tracker = nullptr;
    std::int32_t sampleRate = 0;
};

// Peak, noise RMS and SNR of columns 0 .. count - 1 (count <= stride).
void measureBatch(int count, WordInt n, MagnitudeLayout layout, ChunkMeasurement* measured, SnrWanted wanted = {});
