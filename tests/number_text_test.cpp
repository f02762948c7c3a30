// The program's own number conversions against glibc's: text to double
// (the threshold), fixed-point text (the report's numbers) and the
// formatted writes around them.
#include "number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Reads one text with strtod and with textToDouble and wants the same double and the same end of
// the number. glibc's answer is worked out on the spot, so a new case needs only its text. The
// checks are EXPECTs, so a mismatch is noted and the caller goes on to its next text.
void expectSameAsStrtod(const std::string& text)
{
    char* glibcEnd = nullptr;
    const double expected = std::strtod(text.c_str(), &glibcEnd);
    const char* end = nullptr;
    const double got = textToDouble(text.c_str(), &end);
    // Compared as bits, since == takes -0 for +0 and finds a NaN unequal even to itself; this way
    // the sign of a zero and the payload of a nan(123) count too.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << '"' << text << "\" " << std::hexfloat << got << " vs " << expected;
    // The end is compared as an offset from the start: 0 where no number was found ("abc"), 1 for
    // "1e+", whose exponent has no digits, and 1 for "0x", of which only the 0 is read.
    EXPECT_EQ(end - text.c_str(), glibcEnd - text.c_str()) << '"' << text << '"';
}

TEST(DosNumberText, TextToDoubleAsGlibcReadsIt)
{
    // Many cases sit on a tie, which goes to the even neighbour: 9007199254740993 is 2^53 + 1 and
    // reads as 2^53, but one more digit far behind the point lifts it to 2^53 + 2. Likewise
    // 0x1p-1075 reads as 0, while 0x1.000001p-1075 gives the smallest subnormal, 2^-1074.
    const char* cases[] = {
        "12",
        "6.7",
        "-3.25",
        "+0",
        "-0",
        "  \t\n12abc",
        "",
        "   ",
        "abc",
        "+",
        "-",
        ".",
        ".5",
        "5.",
        "-.5e1",
        "1e",
        "1e+",
        "1e-",
        "1e+3x",
        "1E3",
        "1.5e-3",
        "007",
        "0.000000000000000000000000000001",
        // Hexadecimal, with and without point and binary exponent.
        "0x",
        "0x.",
        "0x.p1",
        "0xg",
        "0x1p",
        "0x1p+",
        "0x1.8p3",
        "0X1P-2",
        "-0x.8p1",
        "0xAbC.dEfp-7",
        "0x1p-1074",
        "0x1p-1075",
        "0x1.000001p-1075",
        "0x1p1024",
        "0x1.fffffffffffff8p1023",
        "0x1.fffffffffffff7ffp1023",
        "0x123456789abcdef0123p0",
        "0x1.00000000000008p0",
        "0x1.00000000000018p0",
        "0x1.000000000000080001p0",
        // Named values.
        "inf",
        "-INF",
        "infinity",
        "InFiNiTy!",
        "infinit",
        "nan",
        "-nan",
        "NaN(123)",
        "nan(0x1f)",
        "nan(017)",
        "nan(abc)",
        "nan(",
        "nan()",
        "nan(12",
        "nan(1 2)",
        "nan(_x)",
        "nan(99999999999999999999999)",
        // Rounding edges: halfway cases, subnormals, overflow.
        "9007199254740993",
        "9007199254740995",
        "9007199254740993.0000000000000000000001",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1e-400",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "1e309",
        "1e999999999999",
        "1e-999999999999",
        "0e999999999",
        "3.4028235677973366e38",
        "340282356779733661637539395458142568448",
        // Far more digits than a double holds.
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126",
    };
    for (const char* text : cases)
        expectSameAsStrtod(text);
    // A halfway point with hundreds of digits, and one just past it.
    std::string half =
        "0." + std::string(323, '0') +
        "24703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234"
        "77228588654633283551779698981993873980053909390631503565951557022639229085839244910518443593180284993653615250"
        "03193704576782492193656236698636584807570015857692699037063119282795585513329278343384093519780155312465972635"
        "79574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324"
        "67360096895134053553745851666113422376667860416215968046191446729184030053005753084904876539171138659164623952"
        "49126236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551893136908362547"
        "79186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125";
    // This is 2^-1075 written out in full, midway between 0 and the smallest subnormal, so it
    // reads as 0. With the 1 appended it must read as 2^-1074: the very last digit decides.
    expectSameAsStrtod(half);
    expectSameAsStrtod(half + "1");
    // Digits past those kept still count for the exponent; an exponent of
    // more than 64 bits saturates.
    expectSameAsStrtod("1" + std::string(900, '0') + "e-850");
    // The 900 zeros after the point and the exponent 901 cancel out: the value is 1.
    expectSameAsStrtod("0." + std::string(900, '0') + "1e901");
    // The exponent is 2^64 + 1. Wrapped to 64 bits it would be 1 and the text would read as 10,
    // not as infinity; the next two lines ask the same of a negative and of a binary exponent.
    expectSameAsStrtod("1e18446744073709551617");
    expectSameAsStrtod("1e-18446744073709551617");
    expectSameAsStrtod("0x1p18446744073709551617");
    expectSameAsStrtod(half + std::string(900, '0') + "1");
    // The digits alone, near 1e400, are beyond a double; only together with the exponent do they
    // give a finite value near 1e300.
    expectSameAsStrtod(std::string(400, '9') + "e-100");
}

TEST(DosNumberText, TextToDoubleOnRandomNumbers)
{
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(52);
    char text[64];
    for (int i = 0; i < 200000; i++) {
        const double x = std::bit_cast<double>(random());
        if (std::isnan(x))
            continue;
        // The shortest text, a longer one, and the float just halfway.
        std::snprintf(text, sizeof text, "%.17g", x);
        // 17 significant digits are enough to tell any double from its neighbours.
        expectSameAsStrtod(text);
        std::snprintf(text, sizeof text, "%.25e", x);
        expectSameAsStrtod(text);
        std::snprintf(text, sizeof text, "%a", x);
        expectSameAsStrtod(text);
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(random() % 100000) / 1024.0f));
        expectSameAsStrtod(text);
        // One bad number ends the test; otherwise a broken converter could report hundreds of
        // thousands of mismatches.
        if (HasFailure())
            return;
    }
}

std::string glibcFixed(double value, int decimals)
{
    // One more than ownFixed's buffer, for the zero that snprintf appends. The longest text asked
    // for is -DBL_MAX with kMaxDecimals: a sign, 309 digits, the point and the decimals.
    char text[kFixedTextMax + 1];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ownFixed(double value, int decimals)
{
    // No room for a closing zero: the string is built from the length that formatFixed returns.
    char text[kFixedTextMax];
    return std::string(text, formatFixed(text, value, decimals));
}

TEST(DosNumberText, FixedTextAsPrintfWritesIt)
{
    // Some of these are true ties, as 0.25 (0.2 with one decimal) and 2.5 (2 with none). Others
    // only look like ties: the double nearest 0.15 lies just below it and gives 0.1. A tiny
    // negative value keeps its sign, as -0.0.
    const double cases[] = {0.0,
                            -0.0,
                            0.05,
                            0.15,
                            0.25,
                            0.35,
                            2.5,
                            3.5,
                            -2.5,
                            0.125,
                            0.375,
                            1e-30,
                            -1e-30,
                            999.95,
                            9.995,
                            0.995,
                            1e22,
                            1e23,
                            DBL_MAX,
                            -DBL_MAX,
                            DBL_MIN,
                            0x1p-1074,
                            HUGE_VAL,
                            -HUGE_VAL,
                            std::nan(""),
                            -std::nan(""),
                            4503599627370495.5,
                            4503599627370496.5,
                            123456789.0,
                            static_cast<double>(FLT_MAX),
                            static_cast<double>(1.0f / 3.0f)};
    for (double value : cases) {
        for (int decimals : {0, 1, 2, 3, 6, 17, 30, kMaxDecimals})
            EXPECT_EQ(ownFixed(value, decimals), glibcFixed(value, decimals))
                << std::hexfloat << value << ' ' << decimals;
    }
}

TEST(DosNumberText, FixedTextOnRandomDoublesAndFloats)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; i++) {
        // Any bit pattern will do here, NaNs and infinities included, because texts are compared
        // and not values.
        const double d = std::bit_cast<double>(random());
        std::uint32_t word = static_cast<std::uint32_t>(random());
        float f;
        std::memcpy(&f, &word, sizeof f);
        const int decimals = static_cast<int>(random() % 4);
        ASSERT_EQ(ownFixed(d, decimals), glibcFixed(d, decimals)) << std::hexfloat << d;
        ASSERT_EQ(ownFixed(f, decimals), glibcFixed(f, decimals)) << std::hexfloat << f;
        // The report's values: frequencies, temperatures, SNRs.
        const float row = static_cast<float>(static_cast<double>(random() % 4000000) / 1000.0 - 200.0);
        // row runs from -200 to about 3800 in steps of roughly 0.001.
        ASSERT_EQ(ownFixed(row, 1), glibcFixed(row, 1)) << row;
        ASSERT_EQ(ownFixed(row, 2), glibcFixed(row, 2)) << row;
    }
}

// Puts the returned length before the text, so that one comparison checks both. The buffer must be
// as large as glibcText's, or texts that are cut would differ.
std::string ownText(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int length = formatText(text, sizeof text, format, args);
    va_end(args);
    return std::to_string(length) + ":" + text;
}

std::string glibcText(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::to_string(length) + ":" + text;
}

// Into a buffer of the given size, which may be too small.
std::string cutText(char* out, std::size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = formatText(out, capacity, format, args);
    va_end(args);
    // With no capacity, out may be null and must not be read.
    return std::to_string(length) + ":" + (capacity > 0 ? out : "");
}

// The arguments are evaluated twice, so they must have no side effects.
#define EXPECT_FORMAT(...) EXPECT_EQ(ownText(__VA_ARGS__), glibcText(__VA_ARGS__))

TEST(DosNumberText, FormattedTextAsVsnprintfWritesIt)
{
    // The report's and the console's own formats.
    EXPECT_FORMAT("Filename: %s\tFFTlen %d points\tSNRthr %.0f dB\n\n", "PASS1", 256, 12.5);
    EXPECT_FORMAT("\nBeep #%lld\n", 40000LL);
    EXPECT_FORMAT("%s\n\n", "banner");
    EXPECT_FORMAT("\nDone!\n");
    EXPECT_FORMAT("%.0f %.0f %.0f %.0f", HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""));
    // Flags, widths and precisions.
    EXPECT_FORMAT("[%5d|%-5d|%05d|%+d|% d|%.3d|%5.3d|%-+6d|%05.2d]", 42, 42, -42, 7, 7, 5, 5, 9, 3);
    EXPECT_FORMAT("[%*d|%-*d|%.*f|%*.*f]", 6, 1, 6, 2, 2, 3.14159, 8, 3, -2.5);
    // The short lengths cut their arguments: 70000 prints as 4464 with %hd, and 300 as 44 with
    // %hhu.
    EXPECT_FORMAT("[%u|%x|%X|%lu|%llx|%hd|%hu|%hx|%hhu|%zu|%ld]", 4000000000u, 255u, 255u, 123456789ul,
                  0x123456789abcull, 70000, 70000, 70000u, 300, static_cast<std::size_t>(77), -5L);
    // Zero with precision 0 prints no digits at all. The least integers have no positive
    // counterpart in their own type, so simply negating them would overflow.
    EXPECT_FORMAT("[%.0d|%.0x|%d|%lld|%lld]", 0, 0u, INT32_MIN, INT64_MIN, INT64_MAX);
    // The widest value of each length, so that one read at another width shows.
    EXPECT_FORMAT("[%lu|%lx|%ld|%ld|%u|%llu]", ULONG_MAX, ULONG_MAX, LONG_MIN, LONG_MAX, UINT_MAX, ULLONG_MAX);
    // The 0 flag pads numbers only: -1.5 becomes -000001.50, but -inf is filled up with spaces.
    EXPECT_FORMAT("[%10.3f|%-10.1f|%010.2f|%+.1f|% .1f|%f|%F|%08f|%-8F]", 3.14159, -2.25, -1.5, 0.05, 0.05, 1e10,
                  HUGE_VAL, -HUGE_VAL, std::nan(""));
    EXPECT_FORMAT("[%s|%10s|%-10s|%.2s|%c|%3c|%-3c|%%]", "abc", "abc", "abc", "abc", 'x', 'y', 'z');
    // What vsnprintf does when the text is longer than the room.
    char small[8];
    std::string longText(600, 'x');
    // Both sides return 600 and keep 511 characters and the closing zero.
    EXPECT_FORMAT("%s", longText.c_str());
    // The length is that of the whole text, abcdef-123, though only 7 characters and the closing
    // zero fit.
    EXPECT_EQ(cutText(small, sizeof small, "%s-%d", "abcdef", 123), "10:abcdef-");
    EXPECT_EQ(cutText(nullptr, 0, "%d", 123), "3:");
}

}  // namespace
