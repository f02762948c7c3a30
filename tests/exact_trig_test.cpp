// The sine and cosine behind the window and the FFT tables, against a
// quad-precision reference, over every angle the program ever asks for.
#include "exact_trig.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

double referenceSin(double x)
{
    return static_cast<double>(sinq(static_cast<__float128>(x)));
}

double referenceCos(double x)
{
    return static_cast<double>(cosq(static_cast<__float128>(x)));
}

// Table angles 2*pi*i/N (i < N/2) and the window's 2*pi*i/N and 4*pi*i/N
// (i < N), formed as the program forms them.
std::vector<double> programAngles(int n)
{
    std::vector<double> angles;
    for (int i = 0; i < n / 2; i++)
        angles.push_back((i * 6.283185307179586) / static_cast<double>(2 * (n / 2)));
    for (int i = 0; i < n; i++) {
        angles.push_back((i * 6.283185307179586) / n);
        angles.push_back((i * 12.566370614359172) / n);
    }
    return angles;
}

TEST(ExactTrig, MatchesQuadReferenceOnEveryProgramAngle)
{
    long checked = 0;
    long differences = 0;
    for (int n = 2; n <= 65536; n *= 2) {
        for (double x : programAngles(n)) {
            if (exactSin(x) != referenceSin(x) || exactCos(x) != referenceCos(x)) {
                if (++differences <= 5)
                    ADD_FAILURE() << "N=" << n << " x=" << std::hexfloat << x;
            }
            checked++;
        }
    }
    EXPECT_EQ(differences, 0) << "of " << checked << " angles";
}

TEST(ExactTrig, QuadrantBoundariesAndSignOfZero)
{
    EXPECT_FALSE(std::signbit(exactSin(0.0)));
    EXPECT_EQ(exactCos(0.0), 1.0);
    const double halfPi = 1.5707963267948966;
    EXPECT_EQ(exactSin(halfPi), 1.0);
    EXPECT_EQ(exactCos(halfPi), referenceCos(halfPi));
    EXPECT_GT(exactCos(halfPi), 0.0);  // about 6.1e-17, not zero
    for (double x = 0.0; x < 4 * M_PI; x += 0.0123456789) {
        EXPECT_EQ(exactSin(x), referenceSin(x)) << std::hexfloat << x;
        EXPECT_EQ(exactCos(x), referenceCos(x)) << std::hexfloat << x;
    }
}

// The fast path (a table and short series, with a rounding test) against
// the exact series and the quad reference: random angles over the whole
// range, angles next to the table's points and to the quadrant boundaries,
// where the reduced angle and the series' parts are smallest.
TEST(ExactTrig, FastPathGivesTheSeriesBits)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> anywhere(0.0, 4 * M_PI);
    std::uniform_int_distribution<int> point(0, 50), quadrant(0, 7);
    std::uniform_real_distribution<double> offset(-1e-3, 1e-3);
    std::vector<double> angles;
    for (int i = 0; i < 300000; i++) {
        angles.push_back(anywhere(random));
        const double boundary = quadrant(random) * M_PI_2;
        angles.push_back(std::fabs(boundary + point(random) / 64.0 * (i % 2 ? 1 : -1) + offset(random) * 1e-10));
        angles.push_back(std::nextafter(boundary, i % 2 ? 0.0 : 20.0) + offset(random) * std::ldexp(1.0, -(i % 40)));
    }
    long wrong = 0;
    for (double x : angles) {
        if (!(x >= 0.0 && x < 4 * M_PI))
            continue;
        double s = 0, c = 0, seriesS = 0, seriesC = 0;
        exactSinCos(x, &s, &c);
        exactSinCosBySeries(x, &seriesS, &seriesC);
        if (s != seriesS || c != seriesC || s != referenceSin(x) || c != referenceCos(x)) {
            if (++wrong <= 5)
                ADD_FAILURE() << std::hexfloat << x << ": " << s << " " << seriesS << " " << c << " " << seriesC;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << angles.size() << " angles";
}

}  // namespace

// The functions over arrays give each angle the one-angle functions' bits,
// for counts on either side of a block's size (16, or 8 for the x87),
// the last block a part one among them.
TEST(ExactTrig, ArraysGiveEachAnglesOwnBits)
{
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> angle(0.0, 4 * 3.141592653589793);  // their domain
    for (int count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100}) {
        std::vector<double> angles(static_cast<std::size_t>(count));
        for (double& a : angles)
            a = angle(random);
        std::vector<double> sines(angles.size() + 1, -7.0), cosines(angles.size() + 1, -7.0),
            alone(angles.size() + 1, -7.0);
        exactSinCosOfEach(angles.data(), sines.data(), cosines.data(), count);
        exactCosOfEach(angles.data(), alone.data(), count);
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(sines[static_cast<std::size_t>(i)], exactSin(angles[static_cast<std::size_t>(i)]))
                << count << " " << i;
            EXPECT_EQ(cosines[static_cast<std::size_t>(i)], exactCos(angles[static_cast<std::size_t>(i)]))
                << count << " " << i;
            EXPECT_EQ(alone[static_cast<std::size_t>(i)], exactCos(angles[static_cast<std::size_t>(i)]))
                << count << " " << i;
        }
        // Nothing written past the last.
        EXPECT_EQ(sines.back(), -7.0) << count;
        EXPECT_EQ(cosines.back(), -7.0) << count;
        EXPECT_EQ(alone.back(), -7.0) << count;
    }
}
