#include "chunk_measure.h"

#include "realfftf.h"
#include "run_setup.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SATBEEP_X86 1
#endif

namespace {

// Magnitudes of bins 0 .. bins - 1 of one spectrum, read through BitReversed.
void magnitudesPlain(const double* spectrum, WordInt bins, double* out, int stride)
{
    for (WordInt k = 0; k < bins; k++) {
        const double re = spectrum[BitReversed[k]];
        const double im = spectrum[BitReversed[k] + 1];
        out[static_cast<std::ptrdiff_t>(k) * stride] = std::sqrt(re * re + im * im);
    }
}

// The noise chain of one chunk: the sum of the squared magnitudes of every
// bin but DC and the peak, rounded to single precision after each addition.
float noiseSumPlain(const double* magnitudes, int stride, WordInt bins, WordInt peakBin)
{
    float noise = 0.0f;
    for (WordInt k = 1; k < bins; k++) {
        if (k == peakBin)
            continue;
        const double m = magnitudes[static_cast<std::ptrdiff_t>(k) * stride];
        noise = static_cast<float>(noise + m * m);
    }
    return noise;
}

#ifdef SATBEEP_X86

// Bin k of 4 * V chunks at a time: re*re + im*im of each as one horizontal
// sum and a correctly rounded vector square root, as sqrt does it, stored as
// one row of the batch layout; then each lane's peak rule: the bin takes
// over when its magnitude exceeds the single-precision peak held. Takeovers
// are rare after the first bins, so the update sits behind one test.
// Lanes of `chosen` where mask is set, of `other` elsewhere.
__attribute__((target("avx"))) inline __m256d select(__m256d mask, __m256d chosen, __m256d other)
{
    return _mm256_or_pd(_mm256_and_pd(mask, chosen), _mm256_andnot_pd(mask, other));
}

template <int V>
__attribute__((target("avx"))) void magnitudesAndPeaksAvx(const double* const* spectra, WordInt bins,
                                                          double* magnitudes, int stride, double* peakMags,
                                                          double* peakBins)
{
    __m256d held[V];
    __m256d peak[V];
    __m256d bin = _mm256_setzero_pd();
    for (int v = 0; v < V; v++) {
        held[v] = _mm256_set1_pd(-1.0);  // below every magnitude: bin 0 always takes the peak
        peak[v] = bin;
    }
    const __m256d one = _mm256_set1_pd(1.0);
    for (WordInt k = 0; k < bins; k++) {
        const WordInt at = BitReversed[k];
        double* row = magnitudes + static_cast<std::ptrdiff_t>(k) * stride;
        __m256d m[V];
        __m256d greater[V];
        __m256d any = _mm256_setzero_pd();
        for (int v = 0; v < V; v++) {
            const double* const* four = spectra + 4 * v;
            const __m256d x = _mm256_set_m128d(_mm_loadu_pd(four[2] + at), _mm_loadu_pd(four[0] + at));
            const __m256d y = _mm256_set_m128d(_mm_loadu_pd(four[3] + at), _mm_loadu_pd(four[1] + at));
            m[v] = _mm256_sqrt_pd(_mm256_hadd_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
            _mm256_storeu_pd(row + 4 * v, m[v]);
            greater[v] = _mm256_cmp_pd(m[v], held[v], _CMP_GT_OQ);
            any = _mm256_or_pd(any, greater[v]);
        }
        if (!_mm256_testz_pd(any, any)) {
            for (int v = 0; v < V; v++) {
                held[v] = select(greater[v], _mm256_cvtps_pd(_mm256_cvtpd_ps(m[v])), held[v]);
                peak[v] = select(greater[v], bin, peak[v]);
            }
        }
        bin = _mm256_add_pd(bin, one);
    }
    for (int v = 0; v < V; v++) {
        _mm256_storeu_pd(peakMags + 4 * v, held[v]);
        _mm256_storeu_pd(peakBins + 4 * v, peak[v]);
    }
}

// The noise chains of stride chunks (a multiple of 4) at once. The peak
// bin's term is +0, which leaves a non-negative single-precision sum as it
// was: the same as skipping it.
__attribute__((target("avx"))) void noiseSumsAvx(const double* magnitudes, int stride, WordInt bins,
                                                 const double* peakBins, float* sums)
{
    constexpr int kMaxVectors = kMaxChunkBatch / 4;
    const int vectors = stride / 4;
    __m256d noise[kMaxVectors];
    __m256d peak[kMaxVectors];
    for (int v = 0; v < vectors; v++) {
        noise[v] = _mm256_setzero_pd();
        peak[v] = _mm256_loadu_pd(peakBins + 4 * v);
    }
    for (WordInt k = 1; k < bins; k++) {
        const __m256d bin = _mm256_set1_pd(k);
        const double* row = magnitudes + static_cast<std::ptrdiff_t>(k) * stride;
        for (int v = 0; v < vectors; v++) {
            const __m256d m = _mm256_loadu_pd(row + 4 * v);
            const __m256d term = _mm256_andnot_pd(_mm256_cmp_pd(bin, peak[v], _CMP_EQ_OQ), _mm256_mul_pd(m, m));
            noise[v] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(noise[v], term)));
        }
    }
    for (int v = 0; v < vectors; v++)
        _mm_storeu_ps(sums + 4 * v, _mm256_cvtpd_ps(noise[v]));
}

bool haveAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

#endif  // SATBEEP_X86

// The peak: a later bin takes over only by exceeding the single-precision
// value held, so among equal magnitudes the lowest bin wins.
void findPeak(const double* magnitudes, int stride, WordInt bins, ChunkMeasurement& m)
{
    m.peakMag = static_cast<float>(magnitudes[0]);
    m.peakBin = 0;
    double held = m.peakMag;
    for (WordInt k = 1; k < bins; k++) {
        const double value = magnitudes[static_cast<std::ptrdiff_t>(k) * stride];
        if (value > held) {
            m.peakMag = static_cast<float>(value);
            m.peakBin = k;
            held = m.peakMag;
        }
    }
}

}  // namespace

int chunkBatchCapacity(WordInt n)
{
    const std::size_t chunkBytes = static_cast<std::size_t>(n) * sizeof(double);
    const std::size_t fit = kChunkBatchBytes / chunkBytes;
    if (fit <= 1)
        return 1;
    return fit >= kMaxChunkBatch ? kMaxChunkBatch : fit >= 4 ? 4 : 2;
}

int magnitudeStride(int capacity)
{
    return capacity == 1 ? 1 : (capacity + 3) / 4 * 4;
}

std::size_t magnitudeBufferDoubles(WordInt n, int capacity)
{
    const auto bins = static_cast<std::size_t>(n / 2);
    return capacity == 1 ? static_cast<std::size_t>(n) : bins * static_cast<std::size_t>(magnitudeStride(capacity));
}

void measureChunks(const double* chunks, int count, WordInt n, MagnitudeLayout layout, ChunkMeasurement* measured)
{
    const auto bins = static_cast<WordInt>(n / 2);
    const int stride = layout.stride;
    float sums[kMaxChunkBatch] = {};

#ifdef SATBEEP_X86
    if (stride % 4 == 0 && haveAvx()) {
        // Lanes past count hold no chunk: they measure chunk 0 again and are
        // not looked at.
        double peakMags[kMaxChunkBatch];
        double peakBins[kMaxChunkBatch];
        const double* spectra[kMaxChunkBatch];
        for (int c = 0; c < stride; c++)
            spectra[c] = chunks + static_cast<std::ptrdiff_t>(c < count ? c : 0) * n;
        if (stride == 8)
            magnitudesAndPeaksAvx<2>(spectra, bins, layout.magnitudes, stride, peakMags, peakBins);
        else
            magnitudesAndPeaksAvx<1>(spectra, bins, layout.magnitudes, stride, peakMags, peakBins);
        noiseSumsAvx(layout.magnitudes, stride, bins, peakBins, sums);
        for (int c = 0; c < count; c++) {
            measured[c] = ChunkMeasurement{};
            measured[c].peakMag = static_cast<float>(peakMags[c]);
            measured[c].peakBin = static_cast<WordInt>(peakBins[c]);
        }
    } else
#endif
    {
        for (int c = 0; c < count; c++) {
            double* magnitudes = layout.magnitudes + c;
            magnitudesPlain(chunks + static_cast<std::ptrdiff_t>(c) * n, bins, magnitudes, stride);
            measured[c] = ChunkMeasurement{};
            findPeak(magnitudes, stride, bins, measured[c]);
            sums[c] = noiseSumPlain(magnitudes, stride, bins, measured[c].peakBin);
        }
    }

    for (int c = 0; c < count; c++) {
        ChunkMeasurement& m = measured[c];
        // Divided by the number of bins, not by the number of terms.
        const float noise = static_cast<float>(sums[c] / (n / 2.0));
        m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));
        if (m.noiseRms != 0.0f)
            m.snrDb = toSingle(20.0 * std::log10(static_cast<double>(m.peakMag) / m.noiseRms));
    }
}
