/*
 * Turns the magnitudes of a batch of transformed chunks into peak, noise RMS and SNR, one column
 * per chunk. The peak search comes before the noise sum, because the sum leaves the peak's bin
 * out. A vector kernel does both where it can and plain loops do them otherwise; either way the
 * same last step scales the sum and takes the logarithm.
 */
#include "chunk_measure.h"

#include "chain_kernels.h"
#include "exact_log10.h"
#include "instruction_sets.h"
#include "single_precision.h"
#include "tone_analysis.h"

#include <cmath>

namespace {

double* column(MagnitudeLayout layout, int c, WordInt k)
{
    return layout.magnitudes + static_cast<std::ptrdiff_t>(k) * layout.stride + c;
}

// The peak: a later bin takes over only by exceeding the single-precision
// value held, so among equal magnitudes the lowest bin wins.
void peakPlain(MagnitudeLayout layout, int c, WordInt bins, ChunkMeasurement& m)
{
    m.peakMag = static_cast<float>(*column(layout, c, 0));
    m.peakBin = 0;
    for (WordInt k = 1; k < bins; k++) {
        const double value = *column(layout, c, k);
        if (value > m.peakMag) {
            m.peakMag = static_cast<float>(value);
            m.peakBin = k;
        }
    }
}

// The noise chain: the squared magnitudes of every bin but DC and the peak,
// the sum rounded to single precision after each addition.
float noisePlain(MagnitudeLayout layout, int c, WordInt bins, WordInt peakBin)
{
    float noise = 0.0f;
    for (WordInt k = 1; k < bins; k++) {
        if (k == peakBin)
            continue;
        const double m = *column(layout, c, k);
        // The product and the addition are done in double and only the result is rounded, so the
        // order of the bins is part of the result's bits.
        noise = static_cast<float>(noise + m * m);
    }
    return noise;
}

}  // namespace

int chunkBatchCapacity(WordInt n)
{
    const std::size_t magnitudeBytes = static_cast<std::size_t>(n / 2) * sizeof(double);
    // With n below 2 there are no magnitudes; a fit of 0 avoids the division by zero and ends in a
    // capacity of 1.
    const std::size_t fit = magnitudeBytes == 0 ? 0 : kChunkBatchBytes / magnitudeBytes;
    // Tries 32, 16, 8 and 4: a fit of 20 chunks gives 16, a fit of 3 gives 1.
    for (int capacity = kMaxChunkBatch; capacity >= 4; capacity /= 2) {
        if (fit >= static_cast<std::size_t>(capacity))
            return capacity;
    }
    return 1;
}

std::size_t magnitudeBufferDoubles(WordInt n, int capacity)
{
    if (capacity == 1)
        return static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n / 2) * static_cast<std::size_t>(capacity);
}

void measureBatch(int count, WordInt n, MagnitudeLayout layout, ChunkMeasurement* measured, SnrWanted wanted)
{
    const auto bins = static_cast<WordInt>(n / 2);
    float sums[kMaxChunkBatch] = {};
    for (int c = 0; c < count; c++)
        measured[c] = ChunkMeasurement{};

    float peakMags[kMaxChunkBatch];
    WordInt peakBins[kMaxChunkBatch];
    if (vectorPeaksAndNoise(activeInstructionSet(), layout.magnitudes, layout.stride, count, bins, peakMags, peakBins,
                            sums)) {
        for (int c = 0; c < count; c++) {
            measured[c].peakMag = peakMags[c];
            measured[c].peakBin = peakBins[c];
        }
    } else {
        for (int c = 0; c < count; c++) {
            peakPlain(layout, c, bins, measured[c]);
            sums[c] = noisePlain(layout, c, bins, measured[c].peakBin);
        }
    }

    // With n = 8 and the peak in bin 2, the squares of bins 1 and 3 are summed and divided by 4.
    for (int c = 0; c < count; c++) {
        ChunkMeasurement& m = measured[c];
        // Divided by the number of bins, not by the number of terms.
        const float noise = static_cast<float>(sums[c] / (n / 2.0));
        m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));
        // The tracker is tested for null first, and m already holds its peak and noise when
        // isInBand gets it.
        const bool needed =
            wanted.tracker == nullptr || isInBand(*wanted.tracker, m, binFrequency(m.peakBin, wanted.sampleRate, n));
        // Zero noise would divide by zero, so snrDb stays 0; a peak of 10 over noise of 1 gives 20
        // dB.
        if (m.noiseRms != 0.0f && needed)
            m.snrDb = toSingle(20.0 * exactLog10(static_cast<double>(m.peakMag) / m.noiseRms));
    }
}
