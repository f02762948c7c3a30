// Correctly rounded base-10 logarithm for the SNR.
//
// A C library's log10, or the x87's fyl2x, is off by one unit in the last
// place for some arguments, and differently on each platform; the SNR is
// compared with the threshold bit for bit, so every build takes this one,
// which returns the double nearest to the exact value for every double.
#pragma once

#include "double_double.h"

double exactLog10(double x);

// The two ways of computing it, exposed for the tests.
namespace log10_detail {

// The fast path for a positive, finite, normal or subnormal x: log10(x)
// as an unevaluated sum, relative error below 2^-64.
DoubleDouble fastLog10(double x);

// The exact fallback, in 256-bit fixed point: the nearest double to
// log10(x) for a positive, finite x.
double fixedPointLog10(double x);

}  // namespace log10_detail
