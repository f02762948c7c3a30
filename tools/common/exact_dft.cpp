/*
 * Turns an array into its spectrum in place: the elements are reordered, one table of size / 2
 * phasors is made, and each stage then joins pairs of finished transforms into ones twice as long.
 */
#include "exact_dft.h"

#include "exact_trig.h"

#include <cmath>
#include <utility>

namespace exactdft {

Complex phasor(double cyclesPerSample, double k)
{
    constexpr double kTwoPi = 6.283185307179586;
    const double cycles = cyclesPerSample * k;
    double sine = 0.0;
    double cosine = 0.0;
    // Only the fraction of a turn counts: 2.25 cycles become 0.25, and -0.25 becomes 0.75.
    exactSinCos(kTwoPi * (cycles - std::floor(cycles)), &sine, &cosine);
    return {cosine, -sine};
}

// Decimation in time: the bit-reversed order, then log2(size) stages of
// butterflies, the twiddles from the exact sine and cosine.
void transform(std::vector<Complex>& data)
{
    const std::size_t size = data.size();
    // j is i with its bits reversed, carried from the top bit down: for size 8 it runs 4, 2, 6, 1,
    // 5, 3, 7.
    for (std::size_t i = 1, j = 0; i < size; i++) {
        std::size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; a second swap would undo the first.
        if (i < j)
            std::swap(data[i], data[j]);
    }
    std::vector<Complex> twiddles(size / 2);
    for (std::size_t k = 0; k < size / 2; k++)
        twiddles[k] = phasor(1.0 / static_cast<double>(size), static_cast<double>(k));
    for (std::size_t half = 1; half < size; half *= 2) {
        const std::size_t stride = size / (2 * half);
        for (std::size_t start = 0; start < size; start += 2 * half) {
            for (std::size_t k = 0; k < half; k++) {
                const Complex t = times(twiddles[k * stride], data[start + half + k]);
                Complex& a = data[start + k];
                Complex& b = data[start + half + k];
                b = {a.re - t.re, a.im - t.im};
                a = {a.re + t.re, a.im + t.im};
            }
        }
    }
}

}  // namespace exactdft
