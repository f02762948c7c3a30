// The target's natural int. N, bin indices, chunk-search passes and the FFT's
// bit-reversal entries have this width: 32 bits on Linux, 16 bits in the DOS
// build (chosen by the build through SATBEEP_DOS).
#pragma once

#include <cstdint>

#ifdef SATBEEP_DOS
using WordInt = std::int16_t;
#else
using WordInt = std::int32_t;
#endif
