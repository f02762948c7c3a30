// The lane kernels compiled for SSE2: two chunks in the two double lanes.
#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"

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
    using Vector = __m128d;
    static constexpr int kWidth = 2;
    static Vector load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm_storeu_pd(p, v); }
    static Vector set1(double x) { return _mm_set1_pd(x); }
    static Vector add(Vector a, Vector b) { return _mm_add_pd(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm_sub_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm_mul_pd(a, b); }
    static Vector sqrt(Vector a) { return _mm_sqrt_pd(a); }
    static WordInt windowAhead(const unsigned char*, int, const double*, double*, WordInt) { return 0; }
    static Vector samples8(const unsigned char* p, std::ptrdiff_t chunkBytes)
    {
        return _mm_cvtepi32_pd(_mm_setr_epi32(p[0] - 128, p[chunkBytes] - 128, 0, 0));
    }
    static Vector samples16(const unsigned char* p, std::ptrdiff_t chunkBytes)
    {
        auto word = [](const unsigned char* q) { return static_cast<std::int16_t>(q[0] | q[1] << 8); };
        return _mm_cvtepi32_pd(_mm_setr_epi32(word(p), word(p + chunkBytes), 0, 0));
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
