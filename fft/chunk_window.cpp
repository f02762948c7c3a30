/*
 * Turns a chunk's raw samples into windowed doubles, choosing the route anew on each call. With
 * AVX kernels active, a vector loop takes four samples at a time and passes its end index to the
 * plain loop, which finishes the remainder. Otherwise the plain loop runs from index 0 over the
 * whole chunk.
 */
#include "chunk_window.h"

#include "instruction_sets.h"
#include "sample_level.h"
#include "simd.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The AVX versions below do four samples at a time.
void windowPlain8(const unsigned char* samples, const double* window, double* chunk, WordInt from, WordInt n)
{
    for (WordInt i = from; i < n; i++)
        chunk[i] = sampleLevel<1>(samples + i) * window[i];
}

void windowPlain16(const unsigned char* samples, const double* window, double* chunk, WordInt from, WordInt n)
{
    // i counts samples, not bytes, so samples must hold 2 * n bytes.
    for (WordInt i = from; i < n; i++)
        chunk[i] = sampleLevel<2>(samples + 2 * i) * window[i];
}

#ifdef SATBEEP_X86

__attribute__((target("avx"))) void windowAvx8(const unsigned char* samples, const double* window, double* chunk,
                                               WordInt n)
{
    const __m128i offset = _mm_set1_epi32(128);
    WordInt i = 0;
    for (; i + 4 <= n; i += 4) {
        std::int32_t four;
        // Copies exactly four bytes, at any alignment, so the last group never reads past sample n
        // - 1.
        std::memcpy(&four, samples + i, sizeof four);
        // Bytes are zero-extended before the subtraction, so 0 becomes -128 and 255 becomes 127
        // without wrapping.
        const __m128i centred = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)), offset);
        _mm256_storeu_pd(chunk + i, _mm256_mul_pd(_mm256_cvtepi32_pd(centred), _mm256_loadu_pd(window + i)));
    }
    // With n = 10, i is 8 here and the plain loop does samples 8 and 9.
    windowPlain8(samples, window, chunk, i, n);
}

__attribute__((target("avx"))) void windowAvx16(const unsigned char* samples, const double* window, double* chunk,
                                                WordInt n)
{
    WordInt i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 2 * i));
        // Sign extension keeps negative samples negative: the word 0x8000 becomes -32768.
        const __m256d levels = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(words));
        _mm256_storeu_pd(chunk + i, _mm256_mul_pd(levels, _mm256_loadu_pd(window + i)));
    }
    windowPlain16(samples, window, chunk, i, n);
}

#endif  // SATBEEP_X86

}  // namespace

void windowChunk(const unsigned char* samples, int sampleBytes, const double* window, double* chunk, WordInt n)
{
#ifdef SATBEEP_X86
    // The 16-bit vector load reads the samples as little-endian words.
    if (usesAvxKernels(activeInstructionSet()) && (sampleBytes == 1 || std::endian::native == std::endian::little)) {
        if (sampleBytes == 1)
            windowAvx8(samples, window, chunk, n);
        else
            windowAvx16(samples, window, chunk, n);
        return;
    }
#endif
    // Any sampleBytes other than 1 is handled as 16 bits.
    if (sampleBytes == 1)
        windowPlain8(samples, window, chunk, 0, n);
    else
        windowPlain16(samples, window, chunk, 0, n);
}
