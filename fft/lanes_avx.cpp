// The lane kernels compiled for AVX: four chunks in the four double lanes.
#include "simd.h"

#ifdef SATBEEP_X86

#include "realfftf.h"
#include "sample_level.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Everything below is compiled for AVX (clang takes its own pragma).
#ifdef __clang__
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "lane_kernels.h"

namespace {

// Supplies four-wide double arithmetic to the shared transform and turns raw samples into its
// input vectors, with lane c belonging to chunk c. levels gathers the same sample index from four
// chunks lying chunkBytes apart, and the arithmetic then works on each lane separately. The
// exported function joins this to the tables InitializeFFT builds, so those must exist before it
// is called.
struct AvxLanes {
    using Scalar = double;
    using Vector = __m256d;
    static constexpr int kWidth = 4;
    static Vector load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Vector v) { _mm256_storeu_pd(p, v); }
    static Vector set1(double x) { return _mm256_set1_pd(x); }
    static Vector add(Vector a, Vector b) { return _mm256_add_pd(a, b); }
    static Vector sub(Vector a, Vector b) { return _mm256_sub_pd(a, b); }
    static Vector mul(Vector a, Vector b) { return _mm256_mul_pd(a, b); }
    // The argument is already the sum of squares; only the root remains to be taken.
    static Vector modulus(Vector a) { return _mm256_sqrt_pd(a); }
    // Samples i .. i + Count - 1 of the four chunks, one vector a sample:
    // for four, transposed in registers from one load per chunk.
    static constexpr int kSampleBlock = 4;
    template <int Bytes, int Count>
    static void levels(const unsigned char* samples, std::ptrdiff_t i, std::ptrdiff_t chunkBytes, Vector out[Count])
    {
        // The block path writes four vectors whatever Count is, so another count would overrun or
        // underfill out.
        static_assert(Count == 1 || Count == kSampleBlock);
        if constexpr (Count == 1) {
            const unsigned char* p = samples + i * Bytes;
            out[0] = _mm256_cvtepi32_pd(_mm_setr_epi32(sampleLevel<Bytes>(p), sampleLevel<Bytes>(p + chunkBytes),
                                                       sampleLevel<Bytes>(p + 2 * chunkBytes),
                                                       sampleLevel<Bytes>(p + 3 * chunkBytes)));
            return;
        }
        __m128i levels[4];
        if constexpr (Bytes == 1) {
            // Four bytes are read from each chunk, so nothing past sample i + 3 is touched.
            std::int32_t four[4];
            for (int c = 0; c < 4; c++)
                std::memcpy(&four[c], samples + c * chunkBytes + i, sizeof four[c]);
            // Bytes (chunk c, sample s) at 4c + s, gathered to 4s + c.
            const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four)),
                                                   _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
            // Bytes are widened unsigned, then centred as in sampleLevel: 0 gives -128, 128 gives
            // 0, 255 gives 127.
            const __m128i offset = _mm_set1_epi32(128);
            levels[0] = _mm_sub_epi32(_mm_cvtepu8_epi32(bytes), offset);
            // Widening takes only the low four bytes, so the shift brings the next sample's four
            // chunks down.
            levels[1] = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)), offset);
            levels[2] = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 8)), offset);
            levels[3] = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 12)), offset);
        } else {
            // Eight bytes hold samples i .. i + 3 of chunk c.
            const auto words = [&](int c) {
                return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + c * chunkBytes + 2 * i));
            };
            const __m128i pairs01 = _mm_unpacklo_epi16(words(0), words(1));  // s0c0 s0c1 s1c0 s1c1 ..
            const __m128i pairs23 = _mm_unpacklo_epi16(words(2), words(3));
            // Interleaving 32-bit pairs keeps the chunks in order: s0c0 s0c1 s0c2 s0c3, then s1c0
            // .. s1c3.
            const __m128i low = _mm_unpacklo_epi32(pairs01, pairs23);   // samples i, i + 1
            const __m128i high = _mm_unpackhi_epi32(pairs01, pairs23);  // samples i + 2, i + 3
            levels[0] = _mm_cvtepi16_epi32(low);
            levels[1] = _mm_cvtepi16_epi32(_mm_srli_si128(low, 8));
            levels[2] = _mm_cvtepi16_epi32(high);
            levels[3] = _mm_cvtepi16_epi32(_mm_srli_si128(high, 8));
        }
        // AVX lacks 256-bit integer arithmetic, so levels stay in 128-bit registers until this
        // conversion, which is exact.
        for (int s = 0; s < 4; s++)
            out[s] = _mm256_cvtepi32_pd(levels[s]);
    }
};

}  // namespace

void transformLanesAvx(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                       double* magnitudes, int stride)
{
    // n must be the length last given to InitializeFFT, since both tables are sized and ordered
    // for it.
    transformLanes<AvxLanes>(samples, sampleBytes, window, work, n, SinTable, BitReversed, magnitudes, stride);
}

#ifdef __clang__
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // SATBEEP_X86
