// The plain measurement of one transformed chunk: magnitudes of bins
// 0 .. n/2 - 1 into magnitudeBuffer, then peak, noise RMS and SNR.
#pragma once

#include "tone_analysis.h"

ChunkMeasurement measureChunkReference(const double* chunkBuffer, double* magnitudeBuffer, WordInt n);
