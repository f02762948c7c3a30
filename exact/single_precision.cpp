#include "single_precision.h"

#include <cstdint>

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
        single =
            sign | 0x7fc00000u | static_cast<std::uint32_t>((magnitude & 0x000fffffffffffff) >> 29);  // NaN, quieted
    else if (magnitude >= kOverflowMidpoint)
        single = sign | 0x7f800000u;
    else if (magnitude > kFltMax)
        single = sign | 0x7f7fffffu;
    else
        return static_cast<float>(value);
    return std::bit_cast<float>(single);
}
