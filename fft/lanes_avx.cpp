// The lane kernels compiled for AVX: four chunks in the four double lanes.
#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target("avx")

#include "lane_kernels.h"

namespace {

struct AvxLanes {
    using Vector = __m256d;
    static constexpr int kWidth = 4;
    static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    static Vector set1(double x) { return _mm256_set1_pd(x); }
    static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    static Vector sqrt(Vector a) { return _mm256_sqrt_pd(a); }
    // Sample i of four chunks: the byte less 128, or the little-endian word.
    static Vector samples8(const unsigned char* p, std::ptrdiff_t chunkBytes)
    {
        const __m128i bytes = _mm_setr_epi32(p[0], p[chunkBytes], p[2 * chunkBytes], p[3 * chunkBytes]);
        return _mm256_cvtepi32_pd(_mm_sub_epi32(bytes, _mm_set1_epi32(128)));
    }
    static Vector samples16(const unsigned char* p, std::ptrdiff_t chunkBytes)
    {
        auto word = [](const unsigned char* q) { return static_cast<std::int16_t>(q[0] | q[1] << 8); };
        return _mm256_cvtepi32_pd(
            _mm_setr_epi32(word(p), word(p + chunkBytes), word(p + 2 * chunkBytes), word(p + 3 * chunkBytes)));
    }
};

}  // namespace

void transformLanesAvx(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                       double* magnitudes, int stride)
{
    transformLanes<AvxLanes>(samples, sampleBytes, window, work, n, SinTable, BitReversed, magnitudes, stride);
}

#pragma GCC pop_options

#endif  // SATBEEP_X86
