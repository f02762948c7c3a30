// Radix-2 decimation-in-time over N/2 complex points (sample 2j the real
// part, sample 2j+1 the imaginary part of point j), each stage halving the
// data so values stay of the order of the input, then one pass that splits
// the two interleaved real spectra and combines them into the spectrum of the
// real signal. The rotation factors are stored in bit-reversed order so every
// stage reads the table from its start, one pair per group.
#include "realfftf.h"

#include "butterflies.h"
#include "console.h"
#include "exact_trig.h"
#include "heap.h"

#include <cmath>
#include <cstddef>

WordInt Points = 0;
WordInt* BitReversed = nullptr;
double* SinTable = nullptr;

// The widest butterflies this processor runs; all give the same bits.
static ButterflyKernels kernels = {};

// Angles whose sine and cosine are made together (few on the DOS
// program's small stack).
#ifdef SATBEEP_DOS
constexpr int kAngleBlock = 2;
#else
constexpr int kAngleBlock = 64;
#endif

static double rotationAngle(WordInt i)
{
    // 2*pi*i/N, the product first, then the quotient by 2*Points.
    return (i * 6.283185307179586) / static_cast<double>(2 * Points);
}

void InitializeFFT(WordInt fftlen)
{
    Points = static_cast<WordInt>(fftlen / 2);
    kernels = butterflyKernels(activeInstructionSet());

    SinTable = static_cast<double*>(heapAllocate(static_cast<std::size_t>(Points) * 2 * sizeof(double)));
    if (SinTable == nullptr)
        failWith("Error allocating memory for Sine table.");
    BitReversed = static_cast<WordInt*>(heapAllocate(static_cast<std::size_t>(Points) * sizeof(WordInt)));
    if (BitReversed == nullptr)
        failWith("Error allocating memory for BitReversed.");

    // Twice the bit reversal of i over log2(Points) bits: that of i / 2
    // shifted down one place, with i's lowest bit brought in at the top.
    if (Points > 0)
        BitReversed[0] = 0;
    for (WordInt i = 1; i < Points; i++)
        BitReversed[i] = static_cast<WordInt>((BitReversed[i >> 1] >> 1) + ((i & 1) != 0 ? Points : 0));

    // Entry j of the table belongs to angle BitReversed[j] / 2 (the bit
    // reversal is its own inverse), so the table fills in order; sine and
    // cosine are made for a block of angles at once.
    double angles[kAngleBlock];
    double sines[kAngleBlock];
    double cosines[kAngleBlock];
    for (WordInt start = 0; start < Points; start = static_cast<WordInt>(start + kAngleBlock)) {
        const int count = Points - start < kAngleBlock ? Points - start : kAngleBlock;
        for (int b = 0; b < count; b++)
            angles[b] = rotationAngle(static_cast<WordInt>(BitReversed[start + b] / 2));
        exactSinCosOfEach(angles, sines, cosines, count);
        for (int b = 0; b < count; b++) {
            SinTable[2 * (start + b)] = -sines[b];
            SinTable[2 * (start + b) + 1] = -cosines[b];
        }
    }
}

// Bin 0: the sums of the even and of the odd samples make the DC term;
// their difference, the Nyquist term, is not kept.
static void keepDcTerm(double* buffer)
{
    buffer[0] = buffer[0] + buffer[1];
    buffer[1] = 0.0;
}

void RealFFT(double* buffer)
{
    kernels.stages(buffer, Points, SinTable);
    kernels.unscramble(buffer, Points, SinTable, BitReversed);
    keepDcTerm(buffer);
}

void RealFFTWithMagnitudes(double* buffer, double* magnitudes, int stride)
{
    kernels.stages(buffer, Points, SinTable);
    kernels.unscrambleWithMagnitudes(buffer, Points, SinTable, BitReversed, magnitudes, stride);
    keepDcTerm(buffer);
    magnitudes[0] = std::sqrt(buffer[0] * buffer[0] + buffer[1] * buffer[1]);
}

void EndFFT()
{
    heapRelease(BitReversed);
    heapRelease(SinTable);
    BitReversed = nullptr;
    SinTable = nullptr;
    Points = 0;
}
