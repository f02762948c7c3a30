#include "chunk_window.h"

#include "exact_trig.h"

void fillWindow(double* windowTable, WordInt n)
{
    // cos(2 pi i / N) for every i first, in the table itself. The second
    // angle, (i * 12.566370614359172) / N, is the first one's of 2i (the
    // constant doubled, exactly), so for 2i < N its cosine is there already,
    // and still is when entry i is overwritten.
    for (WordInt i = 0; i < n; i++)
        windowTable[i] = (i * 6.283185307179586) / n;
    exactCosOfEach(windowTable, windowTable, n);
    const WordInt half = static_cast<WordInt>(n / 2);
    for (WordInt i = 0; i < half; i++)
        windowTable[i] = 0.42 - 0.5 * windowTable[i] + 0.08 * windowTable[2 * i];
        // The upper half's second cosines, a block of them at a time (a small
        // one on the DOS program's stack).
#ifdef SATBEEP_DOS
    constexpr int kBlock = 4;
#else
    constexpr int kBlock = 64;
#endif
    double angles[kBlock];
    double cosines[kBlock];
    for (WordInt start = half; start < n; start = static_cast<WordInt>(start + kBlock)) {
        const int count = n - start < kBlock ? n - start : kBlock;
        for (int b = 0; b < count; b++)
            angles[b] = ((start + b) * 12.566370614359172) / n;
        exactCosOfEach(angles, cosines, count);
        for (int b = 0; b < count; b++)
            windowTable[start + b] = 0.42 - 0.5 * windowTable[start + b] + 0.08 * cosines[b];
    }
}
