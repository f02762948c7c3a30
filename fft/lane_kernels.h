// The whole transform of a chunk, with its moduli, for several chunks side
// by side: chunk c in lane c of a vector, so that every lane runs exactly
// the plain steps in their order (the same bits by construction, and no
// shuffles). Position p of chunk c lies at work[p * width + c].
//
// The kernels are templates over a lane type L (the vector, its width and
// its operations). Each translation unit that includes this header compiles
// them for one instruction set; the anonymous namespace keeps every copy to
// its own unit.
#pragma once

#include "target.h"

#include <cstddef>

namespace {

template <class L>
using Lanes = typename L::Vector;
// What a lane holds: double for the exact engine, float for the screen's.
template <class L>
using Scalar = typename L::Scalar;

// Centred samples times the window, the plain definition's one product.
// L::levels gives samples i .. i + Count - 1 of every lane as exact
// integers in double, Count being 1 or L::kSampleBlock.
template <class L, int Bytes>
void windowLanes(const unsigned char* samples, const Scalar<L>* window, Scalar<L>* work, WordInt n)
{
    constexpr int w = L::kWidth;
    constexpr int block = L::kSampleBlock;
    const std::ptrdiff_t chunkBytes = static_cast<std::ptrdiff_t>(n) * Bytes;
    std::ptrdiff_t i = 0;
    for (; i + block <= n; i += block) {
        Lanes<L> levels[block];
        L::template levels<Bytes, block>(samples, i, chunkBytes, levels);
        for (int s = 0; s < block; s++)
            L::store(work + (i + s) * w, L::mul(levels[s], L::set1(window[i + s])));
    }
    for (; i < n; i++) {
        Lanes<L> level[1];
        L::template levels<Bytes, 1>(samples, i, chunkBytes, level);
        L::store(work + i * w, L::mul(level[0], L::set1(window[i])));
    }
}

// A complex value of every lane, held in registers.
template <class L>
struct PairLanes {
    Lanes<L> re, im;
};

template <class L>
inline PairLanes<L> loadPair(const Scalar<L>* p)
{
    return {L::load(p), L::load(p + L::kWidth)};
}

template <class L>
inline void storePair(Scalar<L>* p, PairLanes<L> v)
{
    L::store(p, v.re);
    L::store(p + L::kWidth, v.im);
}

// A = (A + wB) / 2, B = (A - wB) / 2, as the plain butterfly.
template <class L>
inline void butterflyLanes(PairLanes<L>& a, PairLanes<L>& b, Lanes<L> s0, Lanes<L> s1, Lanes<L> half)
{
    const Lanes<L> vr = L::add(L::mul(s1, b.re), L::mul(s0, b.im));
    const Lanes<L> vi = L::sub(L::mul(s0, b.re), L::mul(s1, b.im));
    b.re = L::mul(L::add(a.re, vr), half);
    a.re = L::sub(b.re, vr);
    b.im = L::mul(L::sub(a.im, vi), half);
    a.im = L::add(b.im, vi);
}

// The same under the pair of angle 0, (-0, -1), which heads every stage:
// its products are exact and wB is (-B.re, B.im), so only a zero's sign may
// come out otherwise, and no modulus sees a sign.
template <class L>
inline void angleZeroButterflyLanes(PairLanes<L>& a, PairLanes<L>& b, Lanes<L> half)
{
    const Lanes<L> re = b.re, im = b.im;
    b.re = L::mul(L::sub(a.re, re), half);
    a.re = L::add(b.re, re);
    b.im = L::mul(L::sub(a.im, im), half);
    a.im = L::add(b.im, im);
}

// A table pair in every lane, taken before a group's loop (the stores
// into the work buffer might otherwise be taken to change it).
template <class L>
struct RotationLanes {
    Lanes<L> s0, s1;
};

template <class L>
inline RotationLanes<L> rotationLanes(const Scalar<L>* pair)
{
    return {L::set1(pair[0]), L::set1(pair[1])};
}

// The butterfly under a table pair, or under angle 0 for a stage's first group.
template <class L, bool AngleZero>
inline void groupButterflyLanes(PairLanes<L>& a, PairLanes<L>& b, RotationLanes<L> r, Lanes<L> half)
{
    if constexpr (AngleZero)
        angleZeroButterflyLanes<L>(a, b, half);
    else
        butterflyLanes<L>(a, b, r.s0, r.s1, half);
}

// One group of stage b alone (span positions between its partners).
template <class L, bool AngleZero>
void oneStageGroupLanes(Scalar<L>* work, std::ptrdiff_t group, std::ptrdiff_t span, const Scalar<L>* pair,
                        Lanes<L> half)
{
    constexpr int w = L::kWidth;
    const RotationLanes<L> r = rotationLanes<L>(pair);
    for (std::ptrdiff_t a = group; a < group + span; a += 2) {
        PairLanes<L> x = loadPair<L>(work + a * w);
        PairLanes<L> y = loadPair<L>(work + (a + span) * w);
        groupButterflyLanes<L, AngleZero>(x, y, r, half);
        storePair<L>(work + a * w, x);
        storePair<L>(work + (a + span) * w, y);
    }
}

// Stage b alone: the butterflies of each group under its table pair. The
// positions may be a part of the buffer, its first group the stage's group
// number firstGroup (group g's pair is sinTable[2g], group 0 under angle 0).
template <class L>
void oneStageLanes(Scalar<L>* work, std::ptrdiff_t positions, WordInt b, const Scalar<L>* sinTable, Lanes<L> half,
                   std::ptrdiff_t firstGroup)
{
    const std::ptrdiff_t span = 2 * static_cast<std::ptrdiff_t>(b);
    const Scalar<L>* pair = sinTable + 2 * firstGroup;
    std::ptrdiff_t group = 0;
    if (firstGroup == 0) {
        oneStageGroupLanes<L, true>(work, 0, span, sinTable, half);
        group = 2 * span;
        pair += 2;
    }
    for (; group < positions; group += 2 * span, pair += 2)
        oneStageGroupLanes<L, false>(work, group, span, pair, half);
}

// One group of stage b and its two groups of stage b / 2, in one pass
// (quarter positions between its four values): each butterfly of the
// second stage takes values the first has just made, as the plain order
// has them. Under angle 0, the first group of both stages is.
template <class L, bool AngleZero>
void twoStagesGroupLanes(Scalar<L>* work, std::ptrdiff_t group, std::ptrdiff_t quarter, const Scalar<L>* pair,
                         const Scalar<L>* pairs, Lanes<L> half)
{
    constexpr int w = L::kWidth;
    const RotationLanes<L> r = rotationLanes<L>(pair);
    const RotationLanes<L> first = rotationLanes<L>(pairs);
    const RotationLanes<L> second = rotationLanes<L>(pairs + 2);
    for (std::ptrdiff_t a = group; a < group + quarter; a += 2) {
        Scalar<L>* p0 = work + a * w;
        Scalar<L>* p1 = work + (a + quarter) * w;
        Scalar<L>* p2 = work + (a + 2 * quarter) * w;
        Scalar<L>* p3 = work + (a + 3 * quarter) * w;
        PairLanes<L> v0 = loadPair<L>(p0), v1 = loadPair<L>(p1), v2 = loadPair<L>(p2), v3 = loadPair<L>(p3);
        groupButterflyLanes<L, AngleZero>(v0, v2, r, half);
        groupButterflyLanes<L, AngleZero>(v1, v3, r, half);
        groupButterflyLanes<L, AngleZero>(v0, v1, first, half);
        groupButterflyLanes<L, false>(v2, v3, second, half);
        storePair<L>(p0, v0);
        storePair<L>(p1, v1);
        storePair<L>(p2, v2);
        storePair<L>(p3, v3);
    }
}

// Stages b and b / 2 in one pass, for b >= 2: group g of stage b holds the
// groups 2g and 2g + 1 of stage b / 2. Positions and firstGroup as for
// oneStageLanes.
template <class L>
void twoStagesLanes(Scalar<L>* work, std::ptrdiff_t positions, WordInt b, const Scalar<L>* sinTable, Lanes<L> half,
                    std::ptrdiff_t firstGroup)
{
    const std::ptrdiff_t quarter = b;
    const Scalar<L>* pair = sinTable + 2 * firstGroup;
    const Scalar<L>* pairs = sinTable + 4 * firstGroup;
    std::ptrdiff_t group = 0;
    if (firstGroup == 0) {
        twoStagesGroupLanes<L, true>(work, 0, quarter, sinTable, sinTable, half);
        group = 4 * quarter;
        pair += 2;
        pairs += 4;
    }
    for (; group < positions; group += 4 * quarter, pair += 2, pairs += 4)
        twoStagesGroupLanes<L, false>(work, group, quarter, pair, pairs, half);
}

// The number of stages from b down to 1.
inline int stagesFrom(WordInt b)
{
    int stages = 0;
    for (; b >= 1; b = static_cast<WordInt>(b / 2))
        stages++;
    return stages;
}

// The stages from b down to last (both powers of two, b >= last), two in a
// pass (the first alone if their number is odd), over `positions` whose
// first group of stage b is group firstGroup.
template <class L>
void stageRangeLanes(Scalar<L>* work, std::ptrdiff_t positions, WordInt b, WordInt last, const Scalar<L>* sinTable,
                     Lanes<L> half, std::ptrdiff_t firstGroup)
{
    if ((stagesFrom(b) - stagesFrom(last) + 1) % 2 == 1) {
        oneStageLanes<L>(work, positions, b, sinTable, half, firstGroup);
        b = static_cast<WordInt>(b / 2);
        firstGroup *= 2;
    }
    for (; b >= 2 * last; b = static_cast<WordInt>(b / 4), firstGroup *= 4)
        twoStagesLanes<L>(work, positions, b, sinTable, half, firstGroup);
}

// The stages from b down. Once a group of a stage fits in the first-level
// cache, the stages below it are done a group at a time, each group's
// values through all of them before the next group's: the butterflies and
// their operands are the same, only their order across groups changes.
template <class L>
void stagesFromLanes(Scalar<L>* work, WordInt points, WordInt b, const Scalar<L>* sinTable)
{
    constexpr std::ptrdiff_t kBlockPositions = static_cast<std::ptrdiff_t>(16384 / (L::kWidth * sizeof(Scalar<L>)));
    const Lanes<L> half = L::set1(0.5);
    const std::ptrdiff_t positions = 2 * static_cast<std::ptrdiff_t>(points);
    // A group of stage b spans 4b positions.
    WordInt split = b;
    while (split > 1 && 4 * static_cast<std::ptrdiff_t>(split) > kBlockPositions)
        split = static_cast<WordInt>(split / 2);
    if (split == b || b < 1) {
        if (b >= 1)
            stageRangeLanes<L>(work, positions, b, 1, sinTable, half, 0);
        return;
    }
    stageRangeLanes<L>(work, positions, b, static_cast<WordInt>(2 * split), sinTable, half, 0);
    const std::ptrdiff_t block = 4 * static_cast<std::ptrdiff_t>(split);
    for (std::ptrdiff_t group = 0; group * block < positions; group++)
        stageRangeLanes<L>(work + group * block * L::kWidth, block, split, 1, sinTable, half, group);
}

// The windowing and the first stage (b = points / 2: one group, angle 0) in
// one pass, which saves a pass over the work buffer where the stages left
// after it pair up: the samples of both halves come windowed into registers
// and leave as the stage's values. Needs points to be a multiple of
// L::kSampleBlock.
template <class L, int Bytes>
void windowedFirstStageLanes(const unsigned char* samples, const Scalar<L>* window, Scalar<L>* work, WordInt points)
{
    constexpr int w = L::kWidth;
    constexpr int block = L::kSampleBlock;
    static_assert(block % 2 == 0, "a block holds whole position pairs");
    const std::ptrdiff_t span = points;
    const std::ptrdiff_t chunkBytes = 2 * static_cast<std::ptrdiff_t>(points) * Bytes;
    const Lanes<L> half = L::set1(0.5);
    for (std::ptrdiff_t a = 0; a < span; a += block) {
        Lanes<L> x[block], y[block];
        L::template levels<Bytes, block>(samples, a, chunkBytes, x);
        L::template levels<Bytes, block>(samples, a + span, chunkBytes, y);
        for (int s = 0; s < block; s++) {
            x[s] = L::mul(x[s], L::set1(window[a + s]));
            y[s] = L::mul(y[s], L::set1(window[a + span + s]));
        }
        for (int s = 0; s < block; s += 2) {
            PairLanes<L> u = {x[s], x[s + 1]};
            PairLanes<L> v = {y[s], y[s + 1]};
            angleZeroButterflyLanes<L>(u, v, half);
            storePair<L>(work + (a + s) * w, u);
            storePair<L>(work + (a + s + span) * w, v);
        }
    }
}

template <class L, int Bytes>
void windowAndStagesLanes(const unsigned char* samples, const Scalar<L>* window, Scalar<L>* work, WordInt points,
                          const Scalar<L>* sinTable)
{
    const WordInt first = static_cast<WordInt>(points / 2);
    if (stagesFrom(first) % 2 == 1 && points % L::kSampleBlock == 0) {
        windowedFirstStageLanes<L, Bytes>(samples, window, work, points);
        stagesFromLanes<L>(work, points, static_cast<WordInt>(first / 2), sinTable);
    } else {
        windowLanes<L, Bytes>(samples, window, work, static_cast<WordInt>(2 * points));
        stagesFromLanes<L>(work, points, first, sinTable);
    }
}

// sqrt(re * re + im * im), as the plain modulus (L::modulus is the square
// root; the screen's lanes keep the squares).
template <class L>
inline Lanes<L> modulusLanes(Lanes<L> re, Lanes<L> im)
{
    return L::modulus(L::add(L::mul(re, re), L::mul(im, im)));
}

// The unscrambling pass, each bin's modulus taken as soon as its value is
// final (every bin is written once; the middle one's last value is B's),
// then the DC term and its modulus. The spectrum itself is not kept.
template <class L>
void unscrambleLanes(const Scalar<L>* work, WordInt points, const Scalar<L>* sinTable, const WordInt* bitReversed,
                     Scalar<L>* magnitudes, int stride)
{
    constexpr int w = L::kWidth;
    const Lanes<L> half = L::set1(0.5);
    auto row = [magnitudes, stride](WordInt k) { return magnitudes + static_cast<std::ptrdiff_t>(k) * stride; };
    for (WordInt k = 1, j = static_cast<WordInt>(points - 1); j >= k; k++, j--) {
        const Scalar<L>* a = work + static_cast<std::ptrdiff_t>(bitReversed[k]) * w;
        const Scalar<L>* b = work + static_cast<std::ptrdiff_t>(bitReversed[j]) * w;
        const Lanes<L> c0 = L::set1(sinTable[bitReversed[k]]);
        const Lanes<L> c1 = L::set1(sinTable[bitReversed[k] + 1]);
        const Lanes<L> b0 = L::load(b);
        const Lanes<L> b1 = L::load(b + w);
        const Lanes<L> hrMinus = L::sub(L::load(a), b0);
        const Lanes<L> hrPlus = L::add(hrMinus, L::add(b0, b0));
        const Lanes<L> hiMinus = L::sub(L::load(a + w), b1);
        const Lanes<L> hiPlus = L::add(hiMinus, L::add(b1, b1));
        const Lanes<L> tr = L::sub(L::mul(c0, hrMinus), L::mul(c1, hiPlus));
        const Lanes<L> ti = L::add(L::mul(c1, hrMinus), L::mul(c0, hiPlus));
        const Lanes<L> newA0 = L::mul(L::add(hrPlus, tr), half);
        const Lanes<L> newA1 = L::mul(L::add(hiMinus, ti), half);
        const Lanes<L> newB0 = L::sub(newA0, tr);
        const Lanes<L> newB1 = L::sub(newA1, hiMinus);
        if (j != k)
            L::store(row(k), modulusLanes<L>(newA0, newA1));
        L::store(row(j), modulusLanes<L>(newB0, newB1));
    }
    // Bin 0: the sum of its two parts; the Nyquist term is dropped, +0.
    const Lanes<L> dc = L::add(L::load(work), L::load(work + w));
    L::store(row(0), modulusLanes<L>(dc, L::set1(0.0)));
}

template <class L>
void transformLanes(const unsigned char* samples, int sampleBytes, const Scalar<L>* window, Scalar<L>* work, WordInt n,
                    const Scalar<L>* sinTable, const WordInt* bitReversed, Scalar<L>* magnitudes, int stride)
{
    const auto points = static_cast<WordInt>(n / 2);
    if (sampleBytes == 1)
        windowAndStagesLanes<L, 1>(samples, window, work, points, sinTable);
    else
        windowAndStagesLanes<L, 2>(samples, window, work, points, sinTable);
    unscrambleLanes<L>(work, points, sinTable, bitReversed, magnitudes, stride);
}

}  // namespace
