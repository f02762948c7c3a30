// Chunks transformed side by side, one per vector lane: windowing, the
// butterfly stages, the unscrambling pass and the moduli, with the plain
// transform's bits in every lane. Eight chunks with AVX-512, four with AVX,
// two with SSE2; none where the build has no vector code (then the chunk
// loop transforms one chunk at a time).
#pragma once

#include "instruction_sets.h"
#include "target.h"

struct LaneEngine {
    const char* name;
    int lanes;  // chunks per call; 0 for none
    // The raw samples of chunk c at samples + c * n * sampleBytes; work holds
    // lanes * n doubles; the modulus of bin k of chunk c goes to
    // magnitudes[k * stride + c]. Uses the FFT tables of InitializeFFT(n).
    void (*transform)(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                      double* magnitudes, int stride);
};

// The engine of an instruction set: none for the plain code, or where the set
// does not run here. The chunk loop uses the active set's.
LaneEngine laneEngine(InstructionSet set);
