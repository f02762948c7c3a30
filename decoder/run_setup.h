// Turning the command line into the run's parameters.
#pragma once

#include "target.h"

#include <optional>

// <fftlen> read in the manner of atoi (leading white space, optional sign,
// digits up to the first non-digit; no digits gives 0), rounded down to a
// power of two. Empty when the value does not fit 32 bits or lies outside
// what the build supports (kFftLengthLimitMessage says the range).
std::optional<WordInt> parseFftLength(const char* text);

// v rounded down to a power of two by shifting (v >= 1).
long roundDownToPowerOfTwo(long v);

// <snr threshold> read in the manner of atof, held in single precision.
float parseThreshold(const char* text);
