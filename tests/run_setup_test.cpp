// Command-line conversions and the window table.
#include "chunk_window.h"
#include "run_setup.h"
#include "single_precision.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Pins down the command-line conversions, the rounding to single precision and the window table at
// the values where their behaviour changes. A length text goes through a number check and a
// rounding down to a power of two, and the tests try both the whole path and the rounding alone.
// Results of the conversions are compared exactly; only the window, a sum of cosines, is given a
// tolerance.
struct LengthCase {
    const char* text;
    int n;  // 0: refused
};

TEST(RunSetup, FftLengthIsReadLikeAtoiAndRoundedDown)
{
    // The accepted range runs from 2 to 33554431, which rounds down to 16777216; 33554432 is
    // refused although it is itself a power of two.
    const LengthCase cases[] = {
        {"1000", 512},
        {"1024", 1024},
        {"1025", 1024},
        {"2047", 1024},
        {"3", 2},
        {"2", 2},
        {"512x", 512},
        {"  \t+256", 256},
        {"33554431", 16777216},
        {"16777216", 16777216},
        {"1", 0},
        {"0", 0},
        {"-256", 0},
        {"abc", 0},
        {"", 0},
        {"33554432", 0},
        {"2147483647", 0},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
    };
    for (const LengthCase& c : cases) {
        // A wrongly refused length becomes 0 through value_or and fails the comparison, so an
        // empty optional is never read.
        std::optional<WordInt> n = parseFftLength(c.text);
        if (c.n == 0)
            EXPECT_FALSE(n.has_value()) << '"' << c.text << '"';
        else
            EXPECT_EQ(n.value_or(0), c.n) << '"' << c.text << '"';
    }
}

TEST(RunSetup, RoundDownByShifting)
{
    EXPECT_EQ(roundDownToPowerOfTwo(1), 1);
    EXPECT_EQ(roundDownToPowerOfTwo(255), 128);
    EXPECT_EQ(roundDownToPowerOfTwo(256), 256);
}

TEST(RunSetup, ThresholdIsReadLikeAtofInSinglePrecision)
{
    EXPECT_EQ(parseThreshold("6.7"), 6.7f);
    EXPECT_EQ(parseThreshold("12"), 12.0f);
    EXPECT_EQ(parseThreshold("no number"), 0.0f);
    EXPECT_EQ(parseThreshold(" -3.5dB"), -3.5f);
    EXPECT_EQ(parseThreshold("1e300"), HUGE_VALF);
    EXPECT_EQ(parseThreshold("-1e300"), -HUGE_VALF);
    EXPECT_EQ(parseThreshold("inf"), HUGE_VALF);
    EXPECT_TRUE(std::isnan(parseThreshold("nan")));
}

TEST(RunSetup, ToSingleRoundsOverflowAsIeeeDoes)
{
    EXPECT_EQ(toSingle(0x1.fffffefffffffp127), FLT_MAX);  // just below the midpoint
    EXPECT_EQ(toSingle(0x1.ffffffp127), HUGE_VALF);       // the midpoint rounds to even
    EXPECT_EQ(toSingle(-0x1.ffffffp127), -HUGE_VALF);
    EXPECT_EQ(toSingle(1.0 / 3), 1.0f / 3);
    EXPECT_TRUE(std::signbit(toSingle(-0.0)));
}

TEST(RunSetup, BlackmanWindowIsPeriodicAndSymmetric)
{
    for (int n : {2, 8, 256, 1024}) {
        std::vector<double> w(n);
        fillWindow(w.data(), static_cast<WordInt>(n));
        EXPECT_NEAR(w[0], 0.0, 1e-16) << n;
        EXPECT_NEAR(w[n / 2], 1.0, 2e-16) << n;
        // Index 0 is left out because its partner would be w[n], one past the end.
        for (int i = 1; i < n; i++)
            EXPECT_NEAR(w[i], w[n - i], 1e-15) << n << ' ' << i;
    }
}

}  // namespace
