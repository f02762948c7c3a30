#include "run_setup.h"

#include "exact_trig.h"
#include "number_text.h"
#include "target.h"

#include <bit>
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
    // Decided on the bits, not by comparisons, which an emulated FPU may get
    // wrong for a NaN. Beyond FLT_MAX the nearest float is FLT_MAX up to the
    // midpoint towards 2^128, and infinity from the midpoint on (it rounds
    // to even).
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    constexpr std::uint64_t kInfinity = 0x7ff0000000000000;
    constexpr std::uint64_t kFltMax = 0x47efffffe0000000;            // FLT_MAX as a double
    constexpr std::uint64_t kOverflowMidpoint = 0x47effffff0000000;  // 0x1.ffffffp127
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = bits & ~kSign;
    const std::uint32_t sign = (bits & kSign) != 0 ? 0x80000000u : 0;
    std::uint32_t single;
    if (magnitude > kInfinity)
        single = sign | 0x7fc00000u | static_cast<std::uint32_t>((magnitude & 0x000fffffffffffff) >> 29);  // NaN, quieted
    else if (magnitude >= kOverflowMidpoint)
        single = sign | 0x7f800000u;
    else if (magnitude > kFltMax)
        single = sign | 0x7f7fffffu;
    else
        return static_cast<float>(value);
    return std::bit_cast<float>(single);
}

float parseThreshold(const char* text)
{
    return toSingle(textToDouble(text, nullptr));
}

void fillWindow(double* windowTable, WordInt n)
{
    // cos(2 pi i / N) for every i first, in the table itself. The second
    // angle, (i * 12.566370614359172) / N, is the first one's of 2i (the
    // constant doubled, exactly), so for 2i < N its cosine is there already,
    // and still is when entry i is overwritten.
    for (WordInt i = 0; i < n; i++)
        windowTable[i] = (i * 6.283185307179586) / n;
    exactCosOfEach(windowTable, windowTable, n);
    const WordInt half = static_cast<WordInt>(n / 2);
    for (WordInt i = 0; i < half; i++)
        windowTable[i] = 0.42 - 0.5 * windowTable[i] + 0.08 * windowTable[2 * i];
    // The upper half's second cosines, a block of them at a time (a small
    // one on the DOS program's stack).
#ifdef SATBEEP_DOS
    constexpr int kBlock = 4;
#else
    constexpr int kBlock = 64;
#endif
    double angles[kBlock];
    double cosines[kBlock];
    for (WordInt start = half; start < n; start = static_cast<WordInt>(start + kBlock)) {
        const int count = n - start < kBlock ? n - start : kBlock;
        for (int b = 0; b < count; b++)
            angles[b] = ((start + b) * 12.566370614359172) / n;
        exactCosOfEach(angles, cosines, count);
        for (int b = 0; b < count; b++)
            windowTable[start + b] = 0.42 - 0.5 * windowTable[start + b] + 0.08 * cosines[b];
    }
}
