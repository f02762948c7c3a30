// The transform exactly as the engine's definition states it, step by step,
// with its module-level working variables: the reference that the fast
// kernels are checked against bit for bit.
#include "realfftf_reference.h"

#include "realfftf.h"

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

void RealFFTReference(double* buffer)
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
