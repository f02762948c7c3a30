// The real FFT engine: its tables, its output layout and its values
// against a direct DFT.
#include "realfftf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// One complex bin: real part, and imaginary part with the sign of the e^{-i...} convention, so a
// sine shows up as a negative im.
struct Bin {
    double re;
    double im;
};

// Bins 0 .. n/2-1 of the transformed buffer, in natural order.
std::vector<Bin> binsOf(const std::vector<double>& buffer, int n)
{
    std::vector<Bin> bins;
    // The bins lie in the buffer in bit-reversed order, two doubles each. For n = 8 the table is
    // 0, 4, 2, 6, so bin 1 is read from buffer[4] and buffer[5].
    for (int k = 0; k < n / 2; k++)
        bins.push_back({buffer[BitReversed[k]], buffer[BitReversed[k] + 1]});
    return bins;
}

// The samples come by value because RealFFT overwrites its buffer with the bins. The bins are
// copied out before EndFFT because binsOf still reads the BitReversed table.
std::vector<Bin> transform(std::vector<double> samples)
{
    const int n = static_cast<int>(samples.size());
    InitializeFFT(n);
    RealFFT(samples.data());
    std::vector<Bin> bins = binsOf(samples, n);
    EndFFT();
    return bins;
}

// (2/N) * sum x[n] e^{-2 pi i n k / N} in long double, angles reduced exactly.
std::vector<Bin> directDft(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<Bin> bins;
    for (int k = 0; k < n / 2; k++) {
        long double re = 0, im = 0;
        for (int j = 0; j < n; j++) {
            // The exponent depends only on j * k modulo n, and the integer remainder is exact. For
            // n = 1024, j = 1023, k = 511 the product 522753 becomes 513, so the angle stays below
            // 2 pi and loses no digits to a large argument.
            const long double angle = 2.0L * M_PIl * ((static_cast<long>(j) * k) % n) / n;
            re += x[j] * cosl(angle);
            im -= x[j] * sinl(angle);
        }
        bins.push_back({static_cast<double>(re * 2 / n), static_cast<double>(im * 2 / n)});
    }
    return bins;
}

TEST(RealFft, BitReversedTables)
{
    // Each entry is the bit-reversed index times two, since a bin fills two doubles. For N = 16,
    // index 1 (001) reverses to 4 (100) and gives 8.
    const std::vector<std::vector<int>> expected = {{0}, {0, 2}, {0, 4, 2, 6}, {0, 8, 4, 12, 2, 10, 6, 14}};
    for (const std::vector<int>& table : expected) {
        const int n = 2 * static_cast<int>(table.size());
        InitializeFFT(n);
        EXPECT_EQ(Points, n / 2);
        for (int i = 0; i < Points; i++)
            EXPECT_EQ(BitReversed[i], table[i]) << "N=" << n << " i=" << i;
        EndFFT();
        EXPECT_EQ(Points, 0);
    }
}

TEST(RealFft, SinTableHoldsNegatedSineCosinePairsInBitReversedOrder)
{
    InitializeFFT(8);  // Points = 4
    const double h = std::sqrt(0.5);
    // Pairs of -sin and -cos for the angles 0, pi/2, pi/4 and 3 pi/4, that is, the quarter steps
    // of pi in bit-reversed order.
    const double expected[8] = {-0.0, -1.0, -1.0, -std::cos(M_PI / 2), -h, -h, -h, h};
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(SinTable[i], expected[i], 2e-16) << i;
    // The tolerance of 2e-16 above cannot tell -0.0 from 0.0 or -6e-17 from 0, so the signs need
    // checks of their own.
    EXPECT_TRUE(std::signbit(SinTable[0]));  // -sin(0) is -0.0
    EXPECT_LT(SinTable[3], 0.0);             // -cos(pi/2), about -6.1e-17, not 0
    EXPECT_GT(SinTable[3], -1e-16);
    EndFFT();
}

TEST(RealFft, MatchesDirectDftForEveryLengthUpTo1024)
{
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> sample(-32768.0, 32767.0);
    for (int n = 2; n <= 1024; n *= 2) {
        std::vector<double> x(n);
        for (double& v : x)
            v = sample(random);
        const std::vector<Bin> fast = transform(x);
        const std::vector<Bin> exact = directDft(x);
        // Double rounding over log2(N) stages of values of the order of 3e4.
        const double tolerance = 1e-9;
        for (int k = 0; k < n / 2; k++) {
            EXPECT_NEAR(fast[k].re, exact[k].re, tolerance) << "N=" << n << " k=" << k;
            EXPECT_NEAR(fast[k].im, exact[k].im, tolerance) << "N=" << n << " k=" << k;
        }
    }
}

struct KnownSpectrum {
    const char* name;
    std::vector<double> samples;
    std::vector<Bin> bins;
};

TEST(RealFft, KnownSpectra)
{
    // An impulse at sample 1 of 8 gives bin 1 the value 2/8 * e^{-i pi/4}, whose two parts have
    // the size 0.25 * sqrt(2)/2 = sqrt(2)/8.
    const double q = std::sqrt(2.0) / 8;
    std::vector<double> cos2(16), sin2(16);
    for (int i = 0; i < 16; i++) {
        cos2[i] = std::cos(2 * M_PI * 2 * i / 16);
        sin2[i] = std::sin(2 * M_PI * 2 * i / 16);
    }
    // Two whole periods in 16 samples put all the energy in bin 2. The sum is N/2 = 8, and the
    // factor 2/N makes it 1, so a unit amplitude reads as 1.
    std::vector<Bin> cosBins(8, {0, 0}), sinBins(8, {0, 0});
    cosBins[2] = {1, 0};
    sinBins[2] = {0, -1};
    // The expected bins carry the factor 2/N, also at DC: the constant 3 gives 6. The alternating
    // signal lives in bin n/2 alone, which the output leaves out, so its remaining bins are zero.
    const std::vector<KnownSpectrum> cases = {
        {"N=2", {3, 5}, {{8, 0}}},
        {"N=4 one stage, one unscrambling step", {1, 2, 3, 4}, {{5, 0}, {-1, 1}}},
        {"impulse at 0", {1, 0, 0, 0, 0, 0, 0, 0}, {{0.25, 0}, {0.25, 0}, {0.25, 0}, {0.25, 0}}},
        {"impulse at 1", {0, 1, 0, 0, 0, 0, 0, 0}, {{0.25, 0}, {q, -q}, {0, -0.25}, {-q, -q}}},
        {"constant", {3, 3, 3, 3, 3, 3, 3, 3}, {{6, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"Nyquist is dropped", {1, -1, 1, -1, 1, -1, 1, -1}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"cos bin 2", cos2, cosBins},
        {"sin bin 2", sin2, sinBins},
    };
    for (const KnownSpectrum& c : cases) {
        const std::vector<Bin> bins = transform(c.samples);
        ASSERT_EQ(bins.size(), c.bins.size()) << c.name;
        for (std::size_t k = 0; k < bins.size(); k++) {
            EXPECT_NEAR(bins[k].re, c.bins[k].re, 1e-15) << c.name << " bin " << k;
            EXPECT_NEAR(bins[k].im, c.bins[k].im, 1e-15) << c.name << " bin " << k;
        }
    }
}

TEST(RealFft, DcImaginaryIsPositiveZeroAndCallsAreIndependent)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    const int n = 256;
    std::vector<double> x(n);
    for (double& v : x)
        v = sample(random);
    // One set of tables serves all three transforms. The different input between the two equal
    // ones would show up in the second result if a call left state behind.
    InitializeFFT(n);
    std::vector<double> first = x, second = x;
    RealFFT(first.data());
    std::vector<double> other(n, -0.5);
    RealFFT(other.data());
    RealFFT(second.data());
    // Compared without tolerance: equal input must give equal output.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[1], 0.0);
    // 0.0 and -0.0 compare equal, so the line above would accept either; signbit tells them apart.
    EXPECT_FALSE(std::signbit(first[1]));
    EXPECT_FALSE(std::signbit(other[1]));
    EndFFT();
}

}  // namespace
