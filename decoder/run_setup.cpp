#include "run_setup.h"

#include "exact_trig.h"
#include "target.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi without its undefined overflow: empty when the value leaves 32 bits.
std::optional<std::int32_t> parseInt32(const char* text)
{
    while (isCSpace(*text))
        text++;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > INT64_C(2147483648))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

long roundDownToPowerOfTwo(long v)
{
    int shift = 0;
    while (v > 1) {
        v >>= 1;
        shift++;
    }
    return v << shift;
}

std::optional<WordInt> parseFftLength(const char* text)
{
    std::optional<std::int32_t> value = parseInt32(text);
    if (!value || *value < 2 || *value > kFftLengthArgumentMax)
        return std::nullopt;
    return static_cast<WordInt>(roundDownToPowerOfTwo(*value));
}

float toSingle(double value)
{
    // Beyond FLT_MAX the nearest float is FLT_MAX up to the midpoint towards
    // 2^128, and infinity from the midpoint on (it rounds to even).
    constexpr double kOverflowMidpoint = 0x1.ffffffp127;
    double magnitude = std::fabs(value);
    if (magnitude > FLT_MAX && !std::isnan(value)) {
        float limit = magnitude >= kOverflowMidpoint ? HUGE_VALF : FLT_MAX;
        return std::signbit(value) ? -limit : limit;
    }
    return static_cast<float>(value);
}

float parseThreshold(const char* text)
{
    return toSingle(std::strtod(text, nullptr));
}

void fillWindow(double* windowTable, WordInt n)
{
    for (WordInt i = 0; i < n; i++) {
        windowTable[i] = 0.42 - 0.5 * exactCos((i * 6.283185307179586) / n)
                         + 0.08 * exactCos((i * 12.566370614359172) / n);
    }
}
