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

static double rotationAngle(WordInt i)
{
    // 2*pi*i/N, the product first, then the quotient by 2*Points.
    return (i * 6.283185307179586) / static_cast<double>(2 * Points);
}

void InitializeFFT(WordInt fftlen)
{
    Points = static_cast<WordInt>(fftlen / 2);
    kernels = butterflyKernels(butterflyKernelCount() - 1);

    SinTable = static_cast<double*>(heapAllocate(static_cast<std::size_t>(Points) * 2 * sizeof(double)));
    if (SinTable == nullptr)
        failWith("Error allocating memory for Sine table.");
    BitReversed = static_cast<WordInt*>(heapAllocate(static_cast<std::size_t>(Points) * sizeof(WordInt)));
    if (BitReversed == nullptr)
        failWith("Error allocating memory for BitReversed.");

    for (WordInt i = 0; i < Points; i++) {
        WordInt accumulator = 0;
        for (WordInt mask = static_cast<WordInt>(Points / 2); mask > 0; mask = static_cast<WordInt>(mask >> 1)) {
            accumulator = static_cast<WordInt>(accumulator >> 1);
            if (i & mask)
                accumulator = static_cast<WordInt>(accumulator + Points);
        }
        BitReversed[i] = accumulator;
    }

    for (WordInt i = 0; i < Points; i++) {
        SinTable[BitReversed[i]] = -exactSin(rotationAngle(i));
        SinTable[BitReversed[i] + 1] = -exactCos(rotationAngle(i));
    }
}

void useButterflyKernels(int index)
{
    kernels = butterflyKernels(index);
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
