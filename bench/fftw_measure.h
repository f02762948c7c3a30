// The measurement of a chunk on FFTW's r2c output, written the
// straightforward way: one bin after another, one chunk at a time. The FFTW
// decoder and the benchmark's FFTW chunk share it.
#pragma once

#include "exact_log10.h"
#include "single_precision.h"
#include "tone_analysis.h"

#include <fftw3.h>

#include <cmath>

// spectrum: bins 0 .. n/2 of an unscaled r2c transform of n samples;
// magnitude: room for n/2 doubles.
inline ChunkMeasurement measureFftwSpectrum(const fftw_complex* spectrum, WordInt n, double* magnitude)
{
    const WordInt bins = n / 2;
    const double scale = 2.0 / n;  // the scale of the decoder's own transform
    for (WordInt k = 0; k < bins; k++) {
        const double re = spectrum[k][0] * scale;
        const double im = spectrum[k][1] * scale;
        magnitude[k] = std::sqrt(re * re + im * im);
    }
    ChunkMeasurement m;
    m.peakMag = static_cast<float>(magnitude[0]);
    for (WordInt k = 1; k < bins; k++) {
        if (magnitude[k] > m.peakMag) {
            m.peakMag = static_cast<float>(magnitude[k]);
            m.peakBin = k;
        }
    }
    float noise = 0.0f;
    for (WordInt k = 1; k < bins; k++) {
        if (k != m.peakBin)
            noise = static_cast<float>(noise + magnitude[k] * magnitude[k]);
    }
    noise = static_cast<float>(noise / (n / 2.0));
    m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));
    if (m.noiseRms != 0.0f)
        m.snrDb = toSingle(20.0 * exactLog10(static_cast<double>(m.peakMag) / m.noiseRms));
    return m;
}
