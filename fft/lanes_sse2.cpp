// The lane kernels compiled for SSE2: two chunks in the two double lanes.
#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"
#include "sample_level.h"

#include <cstddef>
#include <cstdint>

// Everything below is compiled for SSE2 (clang takes its own pragma).
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "lane_kernels.h"

namespace {

struct Sse2Lanes {
    using Scalar = double;
    using Vector = __m128d;
    static constexpr int kWidth = 2;
    static Vector load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm_storeu_pd(p, v); }
    static Vector set1(double x) { return _mm_set1_pd(x); }
    static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    static Vector modulus(Vector a) { return _mm_sqrt_pd(a); }
    // Samples i .. i + Count - 1 of the two chunks, one vector a sample.
    static constexpr int kSampleBlock = 2;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        for (int s = 0; s < Count; s++) {
            const unsigned char* p = samples + (i + s) * Bytes;
            out[s] = _mm_cvtepi32_pd(_mm_setr_epi32(sampleLevel<Bytes>(p), sampleLevel<Bytes>(p + chunkBytes), 0, 0));
        }
    }
};

}  // namespace

void transformLanesSse2(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                        double* magnitudes, int stride)
{
    transformLanes<Sse2Lanes>(samples, sampleBytes, window, work, n, SinTable, BitReversed, magnitudes, stride);
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // SATBEEP_X86
