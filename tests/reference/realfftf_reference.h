// The plain step-by-step real FFT, on the tables of the last InitializeFFT.
#pragma once

void RealFFTReference(double* buffer);
