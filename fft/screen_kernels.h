// The screen's transform and summary for a lane type of floats: the lane
// kernels' steps (lane_kernels.h) with float values, then each chunk's
// squared moduli summed up bin by bin, all chunks at once.
#pragma once

#include "lane_kernels.h"
#include "screen_engine.h"

namespace {

// The squared moduli of bin k of every lane.
template <class L>
inline Lanes<L> powersAt(const float* powers, WordInt k)
{
    return L::load(powers + static_cast<std::ptrdiff_t>(k) * L::kWidth);
}

// Dc, the sum over bins 1 .. bins - 1 in bin order, and the largest
// squared modulus inside and outside first .. last.
template <class L>
void summariseLanes(const float* powers, WordInt bins, WordInt first, WordInt last, ScreenSummary* summaries)
{
    constexpr int w = L::kWidth;
    const Lanes<L> dc = powersAt<L>(powers, 0);
    Lanes<L> sum = L::set1(0.0f), inMax = L::set1(0.0f), outMax = dc;
    const WordInt inFirst = first < 1 ? 1 : first;
    const WordInt inEnd = last >= bins ? bins : static_cast<WordInt>(last + 1);
    WordInt k = 1;
    for (; k < inFirst && k < bins; k++) {
        const Lanes<L> v = powersAt<L>(powers, k);
        sum = L::add(sum, v);
        outMax = L::max(outMax, v);
    }
    for (; k < inEnd; k++) {
        const Lanes<L> v = powersAt<L>(powers, k);
        sum = L::add(sum, v);
        inMax = L::max(inMax, v);
    }
    for (; k < bins; k++) {
        const Lanes<L> v = powersAt<L>(powers, k);
        sum = L::add(sum, v);
        outMax = L::max(outMax, v);
    }
    float lanes[4][w];
    L::store(lanes[0], dc);
    L::store(lanes[1], sum);
    L::store(lanes[2], inMax);
    L::store(lanes[3], outMax);
    for (int c = 0; c < w; c++)
        summaries[c] = {lanes[0][c], lanes[1][c], lanes[2][c], lanes[3][c]};
}

template <class L>
void screenLanes(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable, float* work,
                 float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries)
{
    transformLanes<L>(samples, sampleBytes, window, work, n, sinTable, BitReversed, powers, L::kWidth);
    summariseLanes<L>(powers, static_cast<WordInt>(n / 2), first, last, summaries);
}

}  // namespace
