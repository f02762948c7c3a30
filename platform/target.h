// What differs between the builds, in one place. The DOS build (SATBEEP_DOS)
// models a 16-bit DOS run time on the host: 16-bit int, CR LF text streams,
// and one small heap (see dos_double/heap_budget.cpp). Everything else reads the same.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef SATBEEP_DOS

// The target's natural int: N, bin indices, search passes, BitReversed.
using WordInt = std::int16_t;
// Text streams write each line feed as CR LF.
inline constexpr bool kTextLineEndIsCrLf = true;
// The argument itself must fit: nothing is ever cut to its low 16 bits.
inline constexpr std::int32_t kFftLengthArgumentMax = 32767;
inline constexpr const char kFftLengthLimitMessage[] = "FFT length must be 2 to 32767";
// No room to analyse several chunks side by side: one at a time.
inline constexpr std::size_t kChunkBatchBytes = 0;
// The DOS run time's seeks clear the end-of-file indicator first, whether
// they then succeed or fail.
inline constexpr bool kEverySeekClearsEndOfFile = true;

#else

using WordInt = std::int32_t;
inline constexpr bool kTextLineEndIsCrLf = false;
// N after rounding down from 2 to 2^24.
inline constexpr std::int32_t kFftLengthArgumentMax = (INT32_C(1) << 25) - 1;
inline constexpr const char kFftLengthLimitMessage[] = "FFT length must be 2 to 16777216";
// Chunks are analysed side by side while they take at most this much.
inline constexpr std::size_t kChunkBatchBytes = std::size_t{1} << 20;
inline constexpr bool kEverySeekClearsEndOfFile = false;

#endif
