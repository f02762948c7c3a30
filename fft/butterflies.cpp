#include "butterflies.h"

#include "simd.h"

#include <cmath>
#include <cstddef>

namespace {

// One butterfly of the stages: A = (A + wB) / 2, B = (A - wB) / 2.
inline void butterfly(double* a, double* b, double s0, double s1)
{
    const double vr = s1 * b[0] + s0 * b[1];
    const double vi = s0 * b[0] - s1 * b[1];
    b[0] = (a[0] + vr) * 0.5;
    a[0] = b[0] - vr;
    b[1] = (a[1] - vi) * 0.5;
    a[1] = b[1] + vi;
}

void stagesPlain(double* buffer, WordInt points, const double* sinTable)
{
    double* const end = buffer + 2 * points;
    for (WordInt b = static_cast<WordInt>(points / 2); b > 0; b = static_cast<WordInt>(b / 2)) {
        const double* pair = sinTable;
        for (double* group = buffer; group < end; group += 4 * b, pair += 2) {
            for (double* a = group; a < group + 2 * b; a += 2)
                butterfly(a, a + 2 * b, pair[0], pair[1]);
        }
    }
}

// One step of the unscrambling pass, for bin k at a and bin points - k at b.
inline void unscrambleStep(double* a, double* b, double c0, double c1)
{
    const double hrMinus = a[0] - b[0];
    const double hrPlus = hrMinus + (b[0] + b[0]);
    const double hiMinus = a[1] - b[1];
    const double hiPlus = hiMinus + (b[1] + b[1]);
    const double tr = c0 * hrMinus - c1 * hiPlus;
    const double ti = c1 * hrMinus + c0 * hiPlus;
    a[0] = (hrPlus + tr) * 0.5;
    b[0] = a[0] - tr;
    a[1] = (hiMinus + ti) * 0.5;
    b[1] = a[1] - hiMinus;
}

void unscramblePlain(double* buffer, WordInt points, const double* sinTable, const WordInt* bitReversed)
{
    for (WordInt k = 1, j = static_cast<WordInt>(points - 1); j >= k; k++, j--)
        unscrambleStep(buffer + bitReversed[k], buffer + bitReversed[j], sinTable[bitReversed[k]],
                       sinTable[bitReversed[k] + 1]);
}

inline double modulus(const double* pair)
{
    return std::sqrt(pair[0] * pair[0] + pair[1] * pair[1]);
}

template <void (*Unscramble)(double*, WordInt, const double*, const WordInt*)>
void unscrambleThenMagnitudes(double* buffer, WordInt points, const double* sinTable, const WordInt* bitReversed,
                              double* magnitudes, int stride)
{
    Unscramble(buffer, points, sinTable, bitReversed);
    for (WordInt k = 1; k < points; k++)
        magnitudes[static_cast<std::ptrdiff_t>(k) * stride] = modulus(buffer + bitReversed[k]);
}

#ifdef SATBEEP_X86

// The butterfly on one (re, im) pair in an SSE2 register. With
// s1n = (s1, -s1): v = s1n * B + swap(s0 * B) = (vr, -s1*B1 + s0*B0) = (vr, vi),
// w = (vr, -vi); then B = (A + w) / 2 and A = B - w give the plain steps'
// A0 + vr, A1 - vi, B0 - vr and B1 + vi.
__attribute__((target("sse2"))) inline void butterflySse2(double* a, double* b, __m128d s0, __m128d s1n, __m128d imSign)
{
    const __m128d bv = _mm_loadu_pd(b);
    const __m128d s0b = _mm_mul_pd(s0, bv);
    const __m128d v = _mm_add_pd(_mm_mul_pd(s1n, bv), _mm_shuffle_pd(s0b, s0b, 1));
    const __m128d w = _mm_xor_pd(v, imSign);
    const __m128d newB = _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(a), w), _mm_set1_pd(0.5));
    _mm_storeu_pd(b, newB);
    _mm_storeu_pd(a, _mm_sub_pd(newB, w));
}

__attribute__((target("sse2"))) void stagesSse2(double* buffer, WordInt points, const double* sinTable)
{
    const __m128d imSign = _mm_set_pd(-0.0, 0.0);
    double* const end = buffer + 2 * points;
    for (WordInt b = static_cast<WordInt>(points / 2); b > 0; b = static_cast<WordInt>(b / 2)) {
        const double* pair = sinTable;
        for (double* group = buffer; group < end; group += 4 * b, pair += 2) {
            const __m128d s0 = _mm_set1_pd(pair[0]);
            const __m128d s1n = _mm_set_pd(-pair[1], pair[1]);
            for (double* a = group; a < group + 2 * b; a += 2)
                butterflySse2(a, a + 2 * b, s0, s1n, imSign);
        }
    }
}

// tr = c0*HRminus + -(c1*HIplus) and ti = c1*HRminus + c0*HIplus as one
// vector sum; A = ((HRplus, HIminus) + (tr, ti)) / 2, B = A - (tr, HIminus).
__attribute__((target("sse2"))) void unscrambleSse2(double* buffer, WordInt points, const double* sinTable,
                                                    const WordInt* bitReversed)
{
    const __m128d reSign = _mm_set_pd(0.0, -0.0);  // lane 0
    const __m128d half = _mm_set1_pd(0.5);
    for (WordInt k = 1, j = static_cast<WordInt>(points - 1); j >= k; k++, j--) {
        double* a = buffer + bitReversed[k];
        double* b = buffer + bitReversed[j];
        const __m128d c = _mm_loadu_pd(sinTable + bitReversed[k]);  // (c0, c1)
        const __m128d av = _mm_loadu_pd(a);
        const __m128d bv = _mm_loadu_pd(b);
        const __m128d minus = _mm_sub_pd(av, bv);                    // (HRminus, HIminus)
        const __m128d plus = _mm_add_pd(minus, _mm_add_pd(bv, bv));  // (HRplus, HIplus)
        const __m128d x = _mm_mul_pd(c, _mm_unpacklo_pd(minus, minus));
        const __m128d y = _mm_mul_pd(_mm_shuffle_pd(c, c, 1), _mm_unpackhi_pd(plus, plus));
        const __m128d t = _mm_add_pd(x, _mm_xor_pd(y, reSign));  // (tr, ti)
        const __m128d newA = _mm_mul_pd(_mm_add_pd(_mm_move_sd(minus, plus), t), half);
        _mm_storeu_pd(a, newA);
        _mm_storeu_pd(b, _mm_sub_pd(newA, _mm_move_sd(minus, t)));
    }
}

// Two unscrambling steps at a time, bins k and k + 1 with points - k and
// points - k - 1, as unscrambleSse2 does each. The four pairs are distinct;
// when k + 1 is points / 2 its two pairs are one and the B values, stored
// last, are what remains. With Magnitudes, the moduli of the four bins are
// taken while they are in registers: re*re + im*im as one horizontal sum and
// a correctly rounded vector square root, as sqrt does it; the rows of A are
// written before those of B, so for k + 1 = points / 2 the B value gives the
// modulus.
template <bool Magnitudes>
__attribute__((target("avx"))) void unscrambleAvxPass(double* buffer, WordInt points, const double* sinTable,
                                                      const WordInt* bitReversed, double* magnitudes, int stride)
{
    const __m256d reSign = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);  // lanes 0 and 2
    const __m256d half = _mm256_set1_pd(0.5);
    auto row = [magnitudes, stride](WordInt k) { return magnitudes + static_cast<std::ptrdiff_t>(k) * stride; };
    WordInt k = 1;
    WordInt j = static_cast<WordInt>(points - 1);
    for (; j - 1 >= k + 1; k = static_cast<WordInt>(k + 2), j = static_cast<WordInt>(j - 2)) {
        double* a0 = buffer + bitReversed[k];
        double* a1 = buffer + bitReversed[k + 1];
        double* b0 = buffer + bitReversed[j];
        double* b1 = buffer + bitReversed[j - 1];
        const __m256d c =
            _mm256_set_m128d(_mm_loadu_pd(sinTable + bitReversed[k + 1]), _mm_loadu_pd(sinTable + bitReversed[k]));
        const __m256d av = _mm256_set_m128d(_mm_loadu_pd(a1), _mm_loadu_pd(a0));
        const __m256d bv = _mm256_set_m128d(_mm_loadu_pd(b1), _mm_loadu_pd(b0));
        const __m256d minus = _mm256_sub_pd(av, bv);
        const __m256d plus = _mm256_add_pd(minus, _mm256_add_pd(bv, bv));
        const __m256d x = _mm256_mul_pd(c, _mm256_unpacklo_pd(minus, minus));
        const __m256d y = _mm256_mul_pd(_mm256_permute_pd(c, 0b0101), _mm256_unpackhi_pd(plus, plus));
        const __m256d t = _mm256_add_pd(x, _mm256_xor_pd(y, reSign));
        const __m256d newA = _mm256_mul_pd(_mm256_add_pd(_mm256_blend_pd(minus, plus, 0b0101), t), half);
        const __m256d newB = _mm256_sub_pd(newA, _mm256_blend_pd(minus, t, 0b0101));
        _mm_storeu_pd(a0, _mm256_castpd256_pd128(newA));
        _mm_storeu_pd(a1, _mm256_extractf128_pd(newA, 1));
        _mm_storeu_pd(b0, _mm256_castpd256_pd128(newB));
        _mm_storeu_pd(b1, _mm256_extractf128_pd(newB, 1));
        if constexpr (Magnitudes) {
            // Moduli of bins k, j, k + 1, j - 1, in that lane order.
            const __m256d m = _mm256_sqrt_pd(_mm256_hadd_pd(_mm256_mul_pd(newA, newA), _mm256_mul_pd(newB, newB)));
            const __m128d low = _mm256_castpd256_pd128(m);
            const __m128d high = _mm256_extractf128_pd(m, 1);
            _mm_storel_pd(row(k), low);
            _mm_storel_pd(row(static_cast<WordInt>(k + 1)), high);
            _mm_storeh_pd(row(j), low);
            _mm_storeh_pd(row(static_cast<WordInt>(j - 1)), high);
        }
    }
    if (j >= k) {
        unscrambleStep(buffer + bitReversed[k], buffer + bitReversed[j], sinTable[bitReversed[k]],
                       sinTable[bitReversed[k] + 1]);
        if constexpr (Magnitudes) {
            *row(k) = modulus(buffer + bitReversed[k]);
            *row(j) = modulus(buffer + bitReversed[j]);
        }
    }
}

void unscrambleAvx(double* buffer, WordInt points, const double* sinTable, const WordInt* bitReversed)
{
    unscrambleAvxPass<false>(buffer, points, sinTable, bitReversed, nullptr, 0);
}

// Two butterflies at a time: the (re, im) pairs of two neighbouring
// butterflies of a group, or of two neighbouring one-butterfly groups.
__attribute__((target("avx"))) inline void butterfliesAvx(__m256d& a, __m256d& b, __m256d s0, __m256d s1n,
                                                          __m256d imSign)
{
    const __m256d s0b = _mm256_mul_pd(s0, b);
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(s1n, b), _mm256_permute_pd(s0b, 0b0101));
    const __m256d w = _mm256_xor_pd(v, imSign);
    b = _mm256_mul_pd(_mm256_add_pd(a, w), _mm256_set1_pd(0.5));
    a = _mm256_sub_pd(b, w);
}

// The butterflies of one group pair of stage b, in place on a and a + 2b.
__attribute__((target("avx"))) inline void groupAvx(double* a, WordInt b, const double* pair, __m256d imSign)
{
    const __m256d s0 = _mm256_set1_pd(pair[0]);
    const __m256d s1n = _mm256_xor_pd(_mm256_set1_pd(pair[1]), imSign);
    for (double* end = a + 2 * b; a < end; a += 4) {
        __m256d av = _mm256_loadu_pd(a);
        __m256d bv = _mm256_loadu_pd(a + 2 * b);
        butterfliesAvx(av, bv, s0, s1n, imSign);
        _mm256_storeu_pd(a, av);
        _mm256_storeu_pd(a + 2 * b, bv);
    }
}

// Stage b and stage b / 2 in one pass, for b >= 4: group g of stage b holds
// groups 2g and 2g + 1 of stage b / 2, so four pairs loaded once go through
// both stages in registers.
__attribute__((target("avx"))) void twoStagesAvx(double* buffer, double* end, WordInt b, const double* sinTable,
                                                 __m256d imSign)
{
    const WordInt quarter = static_cast<WordInt>(b / 2);
    const double* pair = sinTable;
    const double* pairs = sinTable;  // groups 2g and 2g + 1 of stage b / 2
    for (double* group = buffer; group < end; group += 4 * b, pair += 2, pairs += 4) {
        const __m256d s0 = _mm256_set1_pd(pair[0]);
        const __m256d s1n = _mm256_xor_pd(_mm256_set1_pd(pair[1]), imSign);
        const __m256d firstS0 = _mm256_set1_pd(pairs[0]);
        const __m256d firstS1n = _mm256_xor_pd(_mm256_set1_pd(pairs[1]), imSign);
        const __m256d secondS0 = _mm256_set1_pd(pairs[2]);
        const __m256d secondS1n = _mm256_xor_pd(_mm256_set1_pd(pairs[3]), imSign);
        for (double* a = group; a < group + 2 * quarter; a += 4) {
            __m256d p0 = _mm256_loadu_pd(a);
            __m256d p1 = _mm256_loadu_pd(a + 2 * quarter);
            __m256d p2 = _mm256_loadu_pd(a + 2 * b);
            __m256d p3 = _mm256_loadu_pd(a + 2 * b + 2 * quarter);
            butterfliesAvx(p0, p2, s0, s1n, imSign);
            butterfliesAvx(p1, p3, s0, s1n, imSign);
            butterfliesAvx(p0, p1, firstS0, firstS1n, imSign);
            butterfliesAvx(p2, p3, secondS0, secondS1n, imSign);
            _mm256_storeu_pd(a, p0);
            _mm256_storeu_pd(a + 2 * quarter, p1);
            _mm256_storeu_pd(a + 2 * b, p2);
            _mm256_storeu_pd(a + 2 * b + 2 * quarter, p3);
        }
    }
}

// The last two stages in one pass. A group of stage 2 is four pairs p0..p3:
// stage 2 pairs p0 with p2 and p1 with p3 under one table pair, then stage 1
// pairs p0 with p1 and p2 with p3, each group under its own.
__attribute__((target("avx"))) void lastTwoStagesAvx(double* buffer, double* end, const double* sinTable,
                                                     __m256d imSign)
{
    const double* pair = sinTable;
    const double* pairs = sinTable;
    for (double* group = buffer; group < end; group += 8, pair += 2, pairs += 4) {
        __m256d low = _mm256_loadu_pd(group);       // p0, p1
        __m256d high = _mm256_loadu_pd(group + 4);  // p2, p3
        butterfliesAvx(low, high, _mm256_set1_pd(pair[0]), _mm256_xor_pd(_mm256_set1_pd(pair[1]), imSign), imSign);
        __m256d av = _mm256_permute2f128_pd(low, high, 0x20);  // p0, p2
        __m256d bv = _mm256_permute2f128_pd(low, high, 0x31);  // p1, p3
        const __m256d s = _mm256_loadu_pd(pairs);              // the table pairs of groups 2g, 2g + 1
        butterfliesAvx(av, bv, _mm256_permute_pd(s, 0b0000), _mm256_xor_pd(_mm256_permute_pd(s, 0b1111), imSign),
                       imSign);
        _mm256_storeu_pd(group, _mm256_permute2f128_pd(av, bv, 0x20));
        _mm256_storeu_pd(group + 4, _mm256_permute2f128_pd(av, bv, 0x31));
    }
}

__attribute__((target("avx"))) void stagesAvx(double* buffer, WordInt points, const double* sinTable)
{
    if (points < 4) {
        stagesPlain(buffer, points, sinTable);
        return;
    }
    const __m256d imSign = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);  // lanes 1 and 3
    double* const end = buffer + 2 * points;
    int stages = 0;
    for (WordInt p = points; p > 1; p = static_cast<WordInt>(p / 2))
        stages++;
    // Stages from b = points / 2 down to 4 in pairs, the first one alone
    // when their number is odd, then stages 2 and 1 together.
    WordInt b = static_cast<WordInt>(points / 2);
    if ((stages - 2) % 2 == 1) {
        const double* pair = sinTable;
        for (double* group = buffer; group < end; group += 4 * b, pair += 2)
            groupAvx(group, b, pair, imSign);
        b = static_cast<WordInt>(b / 2);
    }
    for (; b >= 4; b = static_cast<WordInt>(b / 4))
        twoStagesAvx(buffer, end, b, sinTable, imSign);
    lastTwoStagesAvx(buffer, end, sinTable, imSign);
}

#endif  // SATBEEP_X86

}  // namespace

ButterflyKernels butterflyKernels(InstructionSet set)
{
#ifdef SATBEEP_X86
    if (usesAvxKernels(set) && runsHere(set))
        return {"avx", stagesAvx, unscrambleAvx, unscrambleAvxPass<true>};
    if (set == InstructionSet::Sse2 && runsHere(set))
        return {"sse2", stagesSse2, unscrambleSse2, unscrambleThenMagnitudes<unscrambleSse2>};
#endif
    (void)set;
    return {"plain", stagesPlain, unscramblePlain, unscrambleThenMagnitudes<unscramblePlain>};
}
