// Radix-2 decimation-in-time over N/2 complex points (sample 2j the real
// part, sample 2j+1 the imaginary part of point j), each stage halving the
// data so values stay of the order of the input, then one pass that splits
// the two interleaved real spectra and combines them into the spectrum of the
// real signal. The rotation factors are stored in bit-reversed order so every
// stage reads the table from its start, one pair per group.
#include "realfftf.h"

#include "console.h"
#include "exact_trig.h"
#include "heap.h"

#include <cstddef>

WordInt Points = 0;
WordInt* BitReversed = nullptr;
double* SinTable = nullptr;

// Working state of RealFFT; every call sets each of these before reading it.
static double* A = nullptr;
static double* B = nullptr;
static double* sptr = nullptr;
static double* endptr1 = nullptr;
static double* endptr2 = nullptr;
static WordInt* br1 = nullptr;
static WordInt* br2 = nullptr;
static double HRminus = 0.0;
static double HRplus = 0.0;
static double HIminus = 0.0;
static double HIplus = 0.0;

static double rotationAngle(WordInt i)
{
    // 2*pi*i/N, the product first, then the quotient by 2*Points.
    return (i * 6.283185307179586) / static_cast<double>(2 * Points);
}

void InitializeFFT(WordInt fftlen)
{
    Points = static_cast<WordInt>(fftlen / 2);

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

void RealFFT(double* buffer)
{
    endptr1 = buffer + 2 * Points;

    for (WordInt b = static_cast<WordInt>(Points / 2); b > 0; b = static_cast<WordInt>(b / 2)) {
        A = buffer;
        B = buffer + 2 * b;
        sptr = SinTable;
        while (A < endptr1) {
            const double s0 = sptr[0];  // -sin of the group's angle
            const double s1 = sptr[1];  // -cos of the group's angle
            endptr2 = B;
            while (A < endptr2) {
                const double vr = s1 * B[0] + s0 * B[1];
                const double vi = s0 * B[0] - s1 * B[1];
                B[0] = (A[0] + vr) * 0.5;
                A[0] = B[0] - vr;
                B[1] = (A[1] - vi) * 0.5;
                A[1] = B[1] + vi;
                A += 2;
                B += 2;
            }
            A = B;
            B += 2 * b;
            sptr += 2;
        }
    }

    br1 = BitReversed + 1;
    br2 = BitReversed + Points - 1;
    while (br2 >= br1) {
        const double c0 = SinTable[*br1];
        const double c1 = SinTable[*br1 + 1];
        A = buffer + *br1;
        B = buffer + *br2;
        HRminus = A[0] - B[0];
        HRplus = HRminus + (B[0] + B[0]);
        HIminus = A[1] - B[1];
        HIplus = HIminus + (B[1] + B[1]);
        const double tr = c0 * HRminus - c1 * HIplus;
        const double ti = c1 * HRminus + c0 * HIplus;
        A[0] = (HRplus + tr) * 0.5;
        B[0] = A[0] - tr;
        A[1] = (HIminus + ti) * 0.5;
        B[1] = A[1] - HIminus;
        br1++;
        br2--;
    }

    // Bin 0: the sums of the even and of the odd samples make the DC term;
    // their difference, the Nyquist term, is not kept.
    buffer[0] = buffer[0] + buffer[1];
    buffer[1] = 0.0;
}

void EndFFT()
{
    heapRelease(BitReversed);
    heapRelease(SinTable);
    BitReversed = nullptr;
    SinTable = nullptr;
    Points = 0;
}
