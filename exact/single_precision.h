// Rounding to single precision and looking at a single's bits, the same on
// every machine: decided on the bits, not by comparisons, which an emulated
// FPU (DOSBox's) may get wrong for a NaN.
#pragma once

#include <bit>
#include <cstdint>

// A double rounded to single precision as IEEE arithmetic does it, overflow
// to infinity included (a plain cast is undefined there).
float toSingle(double value);

inline bool isNan(float value)
{
    return (std::bit_cast<std::uint32_t>(value) & 0x7fffffffu) > 0x7f800000u;
}
