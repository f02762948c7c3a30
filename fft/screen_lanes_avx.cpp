// The screen's lanes compiled for AVX: eight chunks in the eight float
// lanes, their samples transposed in registers eight at a time.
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
    // Samples i .. i + 7 of the eight chunks: eight loads, one a chunk, and
    // a transposition in registers; a single sample from scalar loads.
    static constexpr int kSampleBlock = 8;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        static_assert(Count == 1 || Count == kSampleBlock);
        if constexpr (Count == 1) {
            const unsigned char* p = samples + i * Bytes;
            std::int32_t level[kWidth];
            for (int c = 0; c < kWidth; c++)
                level[c] = sampleLevel<Bytes>(p + c * chunkBytes);
            out[0] = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(level)));
            return;
        }
        for (int c = 0; c < kWidth; c++) {
            const unsigned char* p = samples + c * chunkBytes + i * Bytes;
            __m128i low, high;
            if constexpr (Bytes == 1) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
                const __m128i middle = _mm_set1_epi32(128);
                low = _mm_sub_epi32(_mm_cvtepu8_epi32(bytes), middle);
                high = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)), middle);
            } else {
                const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                low = _mm_cvtepi16_epi32(words);
                high = _mm_cvtepi16_epi32(_mm_srli_si128(words, 8));
            }
            out[c] = _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1));
        }
        transpose(out);
    }

    // Row r, column s to row s, column r of an 8 x 8 block: pairs, then
    // quadruples within each 128-bit half, then the halves.
    static void transpose(Vector r[8])
    {
        Vector t[8], q[8];
        for (int i = 0; i < 8; i += 2) {
            t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
            t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
        }
        for (int i = 0; i < 8; i += 4) {
            q[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
            q[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
            q[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
            q[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
        }
        for (int i = 0; i < 4; i++) {
            r[i] = _mm256_permute2f128_ps(q[i], q[i + 4], 0x20);
            r[i + 4] = _mm256_permute2f128_ps(q[i], q[i + 4], 0x31);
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
