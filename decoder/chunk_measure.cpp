#include "chunk_measure.h"
#include "single_precision.h"

#include "exact_log10.h"
#include "simd.h"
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
        noise = static_cast<float>(noise + m * m);
    }
    return noise;
}

#ifdef SATBEEP_X86

// The peak rule in every lane of V vectors of chunks at once. The update
// has no branch: in noise that rises with frequency, takeovers are frequent
// and unpredictable. Both updates are maxima: rounding to single precision
// keeps order, so the value held after a bin is the larger of the held one
// and the bin's rounded magnitude; and the bins rise, so a takeover's bin
// is the larger of the held bin and the new one (+0 where nothing takes over).
template <int V>
__attribute__((target("avx"))) void peaksAvx(const double* magnitudes, WordInt bins, double* peakMags,
                                             double* peakBins)
{
    constexpr int stride = 4 * V;
    __m256d held[V];
    __m256d peak[V];
    for (int v = 0; v < V; v++) {
        held[v] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_loadu_pd(magnitudes + 4 * v)));
        peak[v] = _mm256_setzero_pd();
    }
    __m256d bin = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    for (WordInt k = 1; k < bins; k++) {
        bin = _mm256_add_pd(bin, one);
        const double* row = magnitudes + static_cast<std::ptrdiff_t>(k) * stride;
        for (int v = 0; v < V; v++) {
            const __m256d m = _mm256_loadu_pd(row + 4 * v);
            const __m256d greater = _mm256_cmp_pd(m, held[v], _CMP_GT_OQ);
            held[v] = _mm256_max_pd(held[v], _mm256_cvtps_pd(_mm256_cvtpd_ps(m)));
            peak[v] = _mm256_max_pd(peak[v], _mm256_and_pd(greater, bin));
        }
    }
    for (int v = 0; v < V; v++) {
        _mm256_storeu_pd(peakMags + 4 * v, held[v]);
        _mm256_storeu_pd(peakBins + 4 * v, peak[v]);
    }
}

// The noise chains of V vectors of chunks at once, over a table whose peak
// bins hold +0: their term is +0, which leaves a non-negative
// single-precision sum as it was, the same as skipping it.
template <int V>
__attribute__((target("avx"))) void noiseAvx(const double* magnitudes, WordInt bins, float* sums)
{
    constexpr int stride = 4 * V;
    __m256d noise[V];
    for (int v = 0; v < V; v++)
        noise[v] = _mm256_setzero_pd();
    for (WordInt k = 1; k < bins; k++) {
        const double* row = magnitudes + static_cast<std::ptrdiff_t>(k) * stride;
        for (int v = 0; v < V; v++) {
            const __m256d m = _mm256_loadu_pd(row + 4 * v);
            noise[v] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(noise[v], _mm256_mul_pd(m, m))));
        }
    }
    for (int v = 0; v < V; v++)
        _mm_storeu_ps(sums + 4 * v, _mm256_cvtpd_ps(noise[v]));
}

// The peaks, then the noise with each column's peak bin set to +0 for the
// while (the table is left as it came).
template <int V>
__attribute__((target("avx"))) void peaksAndNoiseAvx(double* magnitudes, WordInt bins, double* peakMags,
                                                     double* peakBins, float* sums)
{
    constexpr int stride = 4 * V;
    peaksAvx<V>(magnitudes, bins, peakMags, peakBins);
    double kept[stride];
    for (int c = 0; c < stride; c++) {
        double& peak = magnitudes[static_cast<std::ptrdiff_t>(peakBins[c]) * stride + c];
        kept[c] = peak;
        peak = 0.0;
    }
    noiseAvx<V>(magnitudes, bins, sums);
    for (int c = 0; c < stride; c++)
        magnitudes[static_cast<std::ptrdiff_t>(peakBins[c]) * stride + c] = kept[c];
}

#endif  // SATBEEP_X86

}  // namespace

int chunkBatchCapacity(WordInt n)
{
    const std::size_t magnitudeBytes = static_cast<std::size_t>(n / 2) * sizeof(double);
    const std::size_t fit = magnitudeBytes == 0 ? 0 : kChunkBatchBytes / magnitudeBytes;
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

#ifdef SATBEEP_X86
    if (layout.stride % 4 == 0 && cpuHasAvx()) {
        // Columns past count hold no chunk of this batch: zeros, so that
        // their lanes compute on defined values that nobody looks at.
        for (int c = count; c < layout.stride; c++) {
            for (WordInt k = 0; k < bins; k++)
                *column(layout, c, k) = 0.0;
        }
        double peakMags[kMaxChunkBatch];
        double peakBins[kMaxChunkBatch];
        switch (layout.stride) {
        case 32: peaksAndNoiseAvx<8>(layout.magnitudes, bins, peakMags, peakBins, sums); break;
        case 16: peaksAndNoiseAvx<4>(layout.magnitudes, bins, peakMags, peakBins, sums); break;
        case 8: peaksAndNoiseAvx<2>(layout.magnitudes, bins, peakMags, peakBins, sums); break;
        default: peaksAndNoiseAvx<1>(layout.magnitudes, bins, peakMags, peakBins, sums); break;
        }
        for (int c = 0; c < count; c++) {
            measured[c].peakMag = static_cast<float>(peakMags[c]);
            measured[c].peakBin = static_cast<WordInt>(peakBins[c]);
        }
    } else
#endif
    {
        for (int c = 0; c < count; c++) {
            peakPlain(layout, c, bins, measured[c]);
            sums[c] = noisePlain(layout, c, bins, measured[c].peakBin);
        }
    }

    for (int c = 0; c < count; c++) {
        ChunkMeasurement& m = measured[c];
        // Divided by the number of bins, not by the number of terms.
        const float noise = static_cast<float>(sums[c] / (n / 2.0));
        m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));
        const bool needed = wanted.tracker == nullptr
                            || isInBand(*wanted.tracker, m, binFrequency(m.peakBin, wanted.sampleRate, n));
        if (m.noiseRms != 0.0f && needed)
            m.snrDb = toSingle(20.0 * exactLog10(static_cast<double>(m.peakMag) / m.noiseRms));
    }
}
