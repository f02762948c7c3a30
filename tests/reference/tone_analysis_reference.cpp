// The measurement of one chunk exactly as the decoder's definition states
// it, step by step: the reference for the batched kernels.
#include "single_precision.h"
#include "tone_analysis_reference.h"

#include "realfftf.h"
#include "exact_log10.h"

#include <cmath>

ChunkMeasurement measureChunkReference(const double* chunkBuffer, double* magnitudeBuffer, WordInt n)
{
    const WordInt bins = static_cast<WordInt>(n / 2);
    for (WordInt k = 0; k < bins; k++) {
        const double re = chunkBuffer[BitReversed[k]];
        const double im = chunkBuffer[BitReversed[k] + 1];
        magnitudeBuffer[k] = std::sqrt(re * re + im * im);
    }

    // A later bin takes over only by exceeding the single-precision peak.
    ChunkMeasurement m;
    m.peakMag = static_cast<float>(magnitudeBuffer[0]);
    for (WordInt k = 1; k < bins; k++) {
        if (magnitudeBuffer[k] > m.peakMag) {
            m.peakMag = static_cast<float>(magnitudeBuffer[k]);
            m.peakBin = k;
        }
    }

    // Every bin but DC and the peak, the sum rounded to single precision
    // after each addition, then divided by the number of bins, not of terms.
    float noise = 0.0f;
    for (WordInt k = 1; k < m.peakBin; k++)
        noise = static_cast<float>(noise + magnitudeBuffer[k] * magnitudeBuffer[k]);
    for (WordInt k = static_cast<WordInt>(m.peakBin + 1); k < bins; k++)
        noise = static_cast<float>(noise + magnitudeBuffer[k] * magnitudeBuffer[k]);
    noise = static_cast<float>(noise / (n / 2.0));
    m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));

    if (m.noiseRms != 0.0f)
        m.snrDb = toSingle(20.0 * exactLog10(static_cast<double>(m.peakMag) / m.noiseRms));
    return m;
}
