// Correctly rounded sine and cosine for the window and the FFT tables.
//
// The C library's sin and cos are off by one unit in the last place for a
// small share of arguments, and differently on each architecture; a report
// must not depend on that, so these give the double nearest to the exact
// value. Valid for 0 <= x < 4*pi, the range of every table and window angle.
#pragma once

double exactSin(double x);
double exactCos(double x);
