// The report's data row against printf's conversions, digit for digit.
#include "report_format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printfRow(float f, float t, float s, std::int64_t chunk)
{
    char row[512];
    std::snprintf(row, sizeof row, "\t%.1f\t\t%.2f\t\t%.1f\t\t#%" PRId64 "\n", static_cast<double>(f),
                  static_cast<double>(t), static_cast<double>(s), chunk);
    return row;
}

std::string fastRow(float f, float t, float s, std::int64_t chunk)
{
    char row[kDataRowBytes];
    return std::string(row, formatDataRow(row, f, t, s, chunk));
}

TEST(ReportFormat, DataRowHasPrintfsDigits)
{
    // Halfway values (to even), negative zero and values that round to it,
    // the extremes of float and of the chunk number.
    const float edges[] = {1031.25f, 1031.35f,      0.125f,         0.375f,     -0.0f,       -0.004f,
                           0.005f,   -14.205f,      99.995f,        0.05f,      0.15f,       1e-45f,
                           -1e-45f,  3.4028235e38f, -3.4028235e38f, 8388607.5f, 16777216.0f, 1e20f};
    const std::int64_t chunks[] = {1, 9, 10, 65536, std::numeric_limits<std::int64_t>::max()};
    for (float f : edges)
        for (float t : edges)
            for (std::int64_t chunk : chunks)
                ASSERT_EQ(fastRow(f, t, f, chunk), printfRow(f, t, f, chunk)) << f << " " << t << " " << chunk;

    // Random floats of every magnitude, and the range rows really hold.
    std::mt19937 random(52);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> inBand(500.0f, 1500.0f), temperature(-200.0f, 200.0f), snr(-50.0f, 60.0f);
    for (int i = 0; i < 200000; i++) {
        std::uint32_t word = bits(random);
        float any;
        std::memcpy(&any, &word, sizeof any);
        if (!std::isfinite(any))
            continue;
        ASSERT_EQ(fastRow(any, any, any, i), printfRow(any, any, any, i)) << any;
        const float f = inBand(random), t = temperature(random), s = snr(random);
        ASSERT_EQ(fastRow(f, t, s, i), printfRow(f, t, s, i)) << f << " " << t << " " << s;
    }
}

}  // namespace
