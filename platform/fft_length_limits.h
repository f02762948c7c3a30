// The FFT lengths a build accepts. Linux: N (after rounding down) from 2 to
// 2^24. DOS: the argument itself from 2 to 32767, so nothing is ever cut to
// its low 16 bits.
#pragma once

#include <cstdint>

#ifdef SATBEEP_DOS
inline constexpr std::int32_t kFftLengthArgumentMax = 32767;
inline constexpr const char kFftLengthLimitMessage[] = "FFT length must be 2 to 32767";
#else
inline constexpr std::int32_t kFftLengthArgumentMax = (INT32_C(1) << 25) - 1;
inline constexpr const char kFftLengthLimitMessage[] = "FFT length must be 2 to 16777216";
#endif
