// The screen's lanes compiled for AVX: eight chunks in the eight float
// lanes.
#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"
#include "sample_level.h"

#include <cstddef>
#include <cstdint>

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "screen_kernels.h"

namespace {

struct AvxScreenLanes {
    using Scalar = float;
    using Vector = __m256;
    static constexpr int kWidth = 8;
    static Vector load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, Vector v) { _mm256_storeu_ps(p, v); }
    static Vector set1(float x) { return _mm256_set1_ps(x); }
    static Vector add(Vector a, Vector b) { return _mm256_add_ps(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_ps(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_ps(a, b); }
    static Vector max(Vector a, Vector b) { return _mm256_max_ps(a, b); }
    // The screen decides on squared moduli.
    static Vector modulus(Vector squares) { return squares; }
    // Samples i .. i + Count - 1 of the eight chunks, one vector a sample.
    static constexpr int kSampleBlock = 2;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        for (int s = 0; s < Count; s++) {
            const unsigned char* p = samples + (i + s) * Bytes;
            alignas(32) std::int32_t level[kWidth];
            for (int c = 0; c < kWidth; c++)
                level[c] = sampleLevel<Bytes>(p + c * chunkBytes);
            out[s] = _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(level)));
        }
    }
};

}  // namespace

void screenLanesAvx(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable,
                    float* work, float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries)
{
    screenLanes<AvxScreenLanes>(samples, sampleBytes, window, sinTable, work, powers, n, first, last, summaries);
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // SATBEEP_X86
