// The lane kernels compiled for AVX-512: eight chunks in the eight double
// lanes. Each lane still runs the plain steps in their order, so the bits
// are the plain code's; a processor with full-width 512-bit units does
// twice the AVX work per instruction.

// GCC 12's AVX-512 header initialises its undefined vectors from
// themselves, which its own -Wuninitialized reports (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"
#include "sample_level.h"

#include <cstddef>
#include <cstdint>

// Everything below is compiled for AVX-512 (clang takes its own pragma).
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "lane_kernels.h"

namespace {

struct Avx512Lanes {
    using Scalar = double;
    using Vector = __m512d;
    static constexpr int kWidth = 8;
    static Vector load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm512_storeu_pd(p, v); }
    static Vector set1(double x) { return _mm512_set1_pd(x); }
    static Vector add(Vector a, Vector b) { return _mm512_add_pd(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm512_sub_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm512_mul_pd(a, b); }
    static Vector modulus(Vector a) { return _mm512_sqrt_pd(a); }
    // Samples i .. i + Count - 1 of the eight chunks, one vector a sample.
    static constexpr int kSampleBlock = 2;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        for (int s = 0; s < Count; s++) {
            const unsigned char* p = samples + (i + s) * Bytes;
            const auto at = [&](int c) { return sampleLevel<Bytes>(p + c * chunkBytes); };
            out[s] = _mm512_cvtepi32_pd(_mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)));
        }
    }
};

}  // namespace

void transformLanesAvx512(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                          double* magnitudes, int stride)
{
    transformLanes<Avx512Lanes>(samples, sampleBytes, window, work, n, SinTable, BitReversed, magnitudes, stride);
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // SATBEEP_X86
