// The fine estimate's complex arithmetic: phasors from the exact sine and
// cosine, and a radix-2 transform of any power-of-two size on them, the
// same bits in every build.
#pragma once

#include <vector>

namespace exactdft {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// e^(-i 2 pi cyclesPerSample k), the angle reduced to one turn first.
Complex phasor(double cyclesPerSample, double k);

// Inline: the fine estimate's rotations take one a sample.
inline Complex times(const Complex& a, const Complex& b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// The forward transform in place: data[m] becomes the sum of
// data[k] e^(-i 2 pi m k / size). The size is a power of two (1 included).
void transform(std::vector<Complex>& data);

}  // namespace exactdft
