// Real FFT of one chunk of N samples, N a power of two of at least 2.
//
// InitializeFFT(N) builds the tables once; RealFFT(buffer) replaces the N
// doubles in buffer by N/2 complex bins, bin k at buffer[BitReversed[k]]
// (real part) and buffer[BitReversed[k] + 1] (imaginary part), equal to the
// DFT with negative exponent scaled by 2/N; the Nyquist term is dropped and
// buffer[1] comes out +0.0. EndFFT releases the tables. Not reentrant: the
// engine keeps one set of tables in module variables.
#pragma once

#include "target.h"

// Number of complex points, N/2; 0 when no tables exist.
extern WordInt Points;
// Points entries: the buffer position (in doubles) of each bin.
extern WordInt* BitReversed;
// Points pairs (-sin, -cos) of the rotation angles, in bit-reversed order.
extern double* SinTable;

void InitializeFFT(WordInt fftlen);
void RealFFT(double* buffer);
void EndFFT();

// RealFFT, and the modulus sqrt(re * re + im * im) of every bin k into
// magnitudes[k * stride], taken in the same pass while the bins are at hand.
void RealFFTWithMagnitudes(double* buffer, double* magnitudes, int stride);
