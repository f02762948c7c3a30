// The sine and cosine behind the window and the FFT tables, against a
// quad-precision reference, over every angle the program ever asks for.
#include "exact_trig.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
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

}  // namespace
