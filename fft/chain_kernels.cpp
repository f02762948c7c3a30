#include "chain_kernels.h"

#include "simd.h"

#include <cstddef>

#ifdef SATBEEP_X86
namespace {

// The peak rule in every lane of V vectors of chunks at once. The update
// has no branch: in noise that rises with frequency, takeovers are frequent
// and unpredictable. Both updates are maxima: rounding to single precision
// keeps order, so the value held after a bin is the larger of the held one
// and the bin's rounded magnitude; and the bins rise, so a takeover's bin
// is the larger of the held bin and the new one (+0 where nothing takes over).
template <int V>
__attribute__((target("avx"))) void peaksAvx(const double* magnitudes, WordInt bins, double* peakMags, double* peakBins)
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

}  // namespace
#endif  // SATBEEP_X86

bool vectorPeaksAndNoise(InstructionSet set, double* magnitudes, int stride, int count, WordInt bins, float* peakMags,
                         WordInt* peakBins, float* sums)
{
#ifdef SATBEEP_X86
    if (!usesAvxKernels(set) || !runsHere(set) || (stride != 4 && stride != 8 && stride != 16 && stride != 32))
        return false;
    // Columns past count hold no chunk of this batch: zeros, so that their
    // lanes compute on defined values that nobody looks at.
    for (int c = count; c < stride; c++) {
        for (WordInt k = 0; k < bins; k++)
            magnitudes[static_cast<std::ptrdiff_t>(k) * stride + c] = 0.0;
    }
    double heldMags[32];
    double heldBins[32];
    switch (stride) {
    case 32:
        peaksAndNoiseAvx<8>(magnitudes, bins, heldMags, heldBins, sums);
        break;
    case 16:
        peaksAndNoiseAvx<4>(magnitudes, bins, heldMags, heldBins, sums);
        break;
    case 8:
        peaksAndNoiseAvx<2>(magnitudes, bins, heldMags, heldBins, sums);
        break;
    default:
        peaksAndNoiseAvx<1>(magnitudes, bins, heldMags, heldBins, sums);
        break;
    }
    for (int c = 0; c < count; c++) {
        peakMags[c] = static_cast<float>(heldMags[c]);
        peakBins[c] = static_cast<WordInt>(heldBins[c]);
    }
    return true;
#else
    (void)set, (void)magnitudes, (void)stride, (void)count, (void)bins, (void)peakMags, (void)peakBins, (void)sums;
    return false;
#endif
}
