/*
 * Turns argument text into the FFT length and the threshold. The length is parsed, range-checked
 * as typed, and only then rounded down.
 */
#include "run_setup.h"

#include "number_text.h"
#include "single_precision.h"
#include "target.h"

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
        // One more than INT32_MAX, so that the digits of -2147483648 pass; leaving here also keeps
        // value from overflowing 64 bits on long input.
        if (value > INT64_C(2147483648))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Without a minus sign, 2147483648 gets through the loop and is refused here.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

long roundDownToPowerOfTwo(long v)
{
    int shift = 0;
    while (v > 1) {
        // For 1000, nine shifts leave 1, and 1 << 9 gives 512.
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

float parseThreshold(const char* text)
{
    return toSingle(textToDouble(text, nullptr));
}
