// The logarithm behind the SNR against a quad-precision reference, over the
// whole range of doubles and densely over the ratios the decoder forms.
#include "exact_log10.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Positive finite doubles: every binade, the decoder's peak-to-noise
// ratios (1 to 10^6), arguments next to 1 and next to powers of ten.
std::vector<double> arguments(std::size_t count)
{
    std::mt19937_64 random(20261222);
    std::vector<double> xs;
    xs.reserve(count);
    std::uniform_real_distribution<double> ratio(0.0, 6.0);
    while (xs.size() < count) {
        switch (xs.size() % 4) {
        case 0:
            xs.push_back(std::bit_cast<double>(random() % 0x7ff0000000000000));
            break;
        case 1:
            xs.push_back(std::pow(10.0, ratio(random)));
            break;
        case 2:
            xs.push_back(std::nextafter(1.0, 2.0 * static_cast<double>(random() & 1)) +
                         (static_cast<double>(random() % 4096) - 2048) * 0x1p-44);
            break;
        default: {
            const double p = std::pow(10.0, static_cast<double>(static_cast<int>(random() % 40)) - 20);
            xs.push_back(std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) + (random() % 64) - 32));
        }
        }
        if (!(xs.back() > 0.0))
            xs.pop_back();
    }
    return xs;
}

// The quad result decides the double unless it lies within a few quad
// units of a midpoint between two doubles; such arguments are skipped.
bool referenceDecides(__float128 exact)
{
    const double nearest = static_cast<double>(exact);
    const double other = exact > static_cast<__float128>(nearest) ? std::nextafter(nearest, HUGE_VAL)
                                                                  : std::nextafter(nearest, -HUGE_VAL);
    const __float128 midpoint = (static_cast<__float128>(nearest) + static_cast<__float128>(other)) / 2;
    const __float128 distance = fabsq(exact - midpoint);
    return distance > fabsq(exact) * ldexpq(1, -108);
}

TEST(ExactLog10, IsCorrectlyRoundedOnMillionsOfArguments)
{
    long undecided = 0;
    long wrong = 0;
    for (double x : arguments(2'000'000)) {
        const __float128 exact = log10q(static_cast<__float128>(x));
        if (!referenceDecides(exact)) {
            undecided++;
            continue;
        }
        if (exactLog10(x) != static_cast<double>(exact) && ++wrong <= 10)
            ADD_FAILURE() << std::hexfloat << x << ": " << exactLog10(x) << " instead of "
                          << static_cast<double>(exact);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(undecided, 10);
}

// The fast path's error bound is what lets it decide the rounding itself.
TEST(ExactLog10, FastPathStaysWithinItsErrorBound)
{
    __float128 worst = 0;
    for (double x : arguments(1'000'000)) {
        const __float128 exact = log10q(static_cast<__float128>(x));
        if (exact == 0)
            continue;
        const DoubleDouble y = log10_detail::fastLog10(x);
        const __float128 error = fabsq((static_cast<__float128>(y.hi) + y.lo - exact) / exact);
        worst = error > worst ? error : worst;
    }
    EXPECT_LT(worst, ldexpq(1, -64)) << "relative error 2^" << static_cast<double>(log2q(worst));
}

// The fallback must be right wherever it is called, so it is checked on
// ordinary arguments too, not only on those that need it.
TEST(ExactLog10, FixedPointPathIsCorrectlyRounded)
{
    long wrong = 0;
    std::vector<double> xs = arguments(40'000);
    for (double x : {0x1p-1074, 0x1.fffffffffffffp+1023, 1.0 + 0x1p-52, 1.0 - 0x1p-53, 10.0, 0.1, 1e22, 1e-300})
        xs.push_back(x);
    for (double x : xs) {
        const __float128 exact = log10q(static_cast<__float128>(x));
        if (referenceDecides(exact) && log10_detail::fixedPointLog10(x) != static_cast<double>(exact) && ++wrong <= 10)
            ADD_FAILURE() << std::hexfloat << x;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ExactLog10, ExactCasesAndSpecialValues)
{
    double power = 1.0;
    for (int k = 0; k <= 22; k++, power *= 10.0) {
        EXPECT_EQ(exactLog10(power), k);
        EXPECT_EQ(log10_detail::fixedPointLog10(power), k);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(exactLog10(1.0)), 0u);  // +0
    EXPECT_EQ(exactLog10(0.0), -HUGE_VAL);
    EXPECT_EQ(exactLog10(-0.0), -HUGE_VAL);
    EXPECT_EQ(exactLog10(HUGE_VAL), HUGE_VAL);
    EXPECT_TRUE(std::isnan(exactLog10(-1.0)));
    EXPECT_TRUE(std::isnan(exactLog10(-HUGE_VAL)));
    EXPECT_TRUE(std::isnan(exactLog10(std::nan(""))));
    EXPECT_EQ(exactLog10(0x1p-1074), static_cast<double>(log10q(ldexpq(1, -1074))));
}

}  // namespace
