// Correctly rounded sine and cosine for the window and the FFT tables.
//
// The C library's sin and cos are off by one unit in the last place for a
// small share of arguments, and differently on each architecture; a report
// must not depend on that, so these give the double nearest to the exact
// value. Valid for 0 <= x < 4*pi, the range of every table and window angle.
#pragma once

double exactSin(double x);
double exactCos(double x);

// Both of one angle, sharing its reduction.
void exactSinCos(double x, double* sine, double* cosine);

// The same for each of `count` angles; faster than one call per angle.
void exactCosOfEach(const double* angles, double* cosines, int count);
void exactSinCosOfEach(const double* angles, double* sines, double* cosines, int count);

// The same from the slow exact series alone, never the fast path (for the
// tests, which compare the two).
void exactSinCosBySeries(double x, double* sine, double* cosine);
