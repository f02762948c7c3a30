// One pass of the chunk loop: read, window, transform and measure a chunk.
// The decoder and the companion tools share it, so they see every chunk
// with the same bits.
#pragma once

#include "target.h"
#include "tone_analysis.h"
#include "wav_input.h"

struct ChunkBuffers {
    double* chunkBuffer;      // n doubles: the windowed chunk, then its spectrum
    double* windowTable;      // n doubles, filled by fillWindow
    double* magnitudeBuffer;  // n doubles; the first n/2 receive the magnitudes
    unsigned char* sampleBuffer;  // n samples of the file's width
};

// The FFT tables must exist for n (InitializeFFT). For a whole chunk the
// measurement is filled in; the other outcomes leave it alone.
ChunkOutcome analyseNextChunk(WavInput& wav, WordInt n, const ChunkBuffers& buffers, ChunkMeasurement& measured);
