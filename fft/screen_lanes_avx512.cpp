// The screen's lanes compiled for AVX-512: sixteen chunks in the sixteen
// float lanes, their samples transposed in registers sixteen at a time.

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

#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "screen_kernels.h"

namespace {

struct Avx512ScreenLanes {
    using Scalar = float;
    using Vector = __m512;
    static constexpr int kWidth = 16;
    static Vector load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, Vector v) { _mm512_storeu_ps(p, v); }
    static Vector set1(float x) { return _mm512_set1_ps(x); }
    static Vector add(Vector a, Vector b) { return _mm512_add_ps(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm512_sub_ps(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm512_mul_ps(a, b); }
    static Vector max(Vector a, Vector b) { return _mm512_max_ps(a, b); }
    // The screen decides on squared moduli.
    static Vector modulus(Vector squares) { return squares; }
    // Samples i .. i + 15 of the sixteen chunks: sixteen loads, one a
    // chunk, and a transposition in registers; a single sample from scalar
    // loads.
    static constexpr int kSampleBlock = 16;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        static_assert(Count == 1 || Count == kSampleBlock);
        if constexpr (Count == 1) {
            const unsigned char* p = samples + i * Bytes;
            std::int32_t level[kWidth];
            for (int c = 0; c < kWidth; c++)
                level[c] = sampleLevel<Bytes>(p + c * chunkBytes);
            out[0] = _mm512_cvtepi32_ps(_mm512_loadu_si512(level));
            return;
        }
        for (int c = 0; c < kWidth; c++) {
            const unsigned char* p = samples + c * chunkBytes + i * Bytes;
            if constexpr (Bytes == 1) {
                const __m512i bytes = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
                out[c] = _mm512_cvtepi32_ps(_mm512_sub_epi32(bytes, _mm512_set1_epi32(128)));
            } else {
                out[c] =
                    _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))));
            }
        }
        transpose(out);
    }

    // The low and the high pairs of each 128-bit block of a and b.
    static Vector lowPairs(Vector a, Vector b)
    {
        return _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    }
    static Vector highPairs(Vector a, Vector b)
    {
        return _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    }

    // Row r, column s to row s, column r of a 16 x 16 block: pairs, then
    // quadruples within each 128-bit block, then the blocks.
    static void transpose(Vector r[16])
    {
        Vector t[16];
        for (int i = 0; i < 16; i += 2) {
            t[i] = _mm512_unpacklo_ps(r[i], r[i + 1]);
            t[i + 1] = _mm512_unpackhi_ps(r[i], r[i + 1]);
        }
        for (int i = 0; i < 16; i += 4) {
            r[i] = lowPairs(t[i], t[i + 2]);
            r[i + 1] = highPairs(t[i], t[i + 2]);
            r[i + 2] = lowPairs(t[i + 1], t[i + 3]);
            r[i + 3] = highPairs(t[i + 1], t[i + 3]);
        }
        // Block j of r[4a + q] now holds column 4j + q of rows 4a .. 4a + 3.
        for (int q = 0; q < 4; q++) {
            const Vector firstLow = _mm512_shuffle_f32x4(r[q], r[4 + q], 0x44);
            const Vector firstHigh = _mm512_shuffle_f32x4(r[q], r[4 + q], 0xee);
            const Vector secondLow = _mm512_shuffle_f32x4(r[8 + q], r[12 + q], 0x44);
            const Vector secondHigh = _mm512_shuffle_f32x4(r[8 + q], r[12 + q], 0xee);
            t[q] = _mm512_shuffle_f32x4(firstLow, secondLow, 0x88);
            t[4 + q] = _mm512_shuffle_f32x4(firstLow, secondLow, 0xdd);
            t[8 + q] = _mm512_shuffle_f32x4(firstHigh, secondHigh, 0x88);
            t[12 + q] = _mm512_shuffle_f32x4(firstHigh, secondHigh, 0xdd);
        }
        for (int i = 0; i < 16; i++)
            r[i] = t[i];
    }
};

}  // namespace

void screenLanesAvx512(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable,
                       float* work, float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries)
{
    screenLanes<Avx512ScreenLanes>(samples, sampleBytes, window, sinTable, work, powers, n, first, last, summaries);
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // SATBEEP_X86
