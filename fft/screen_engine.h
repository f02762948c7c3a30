// The screen's fast transform: chunks side by side in single-precision
// lanes, the radix-2 steps of the exact engine with every value in float,
// twice as many chunks a vector. What comes out is not the report's
// spectrum but an estimate of it whose error the chunk screen bounds: each
// chunk's squared moduli summed up into what the screen decides on.
#pragma once

#include "instruction_sets.h"
#include "target.h"

// The squared moduli of one chunk's fast spectrum, summed up. The in-band
// bins are first .. last of the caller's band (empty when last < first).
struct ScreenSummary {
    float dc = 0.0f;          // bin 0
    float restSum = 0.0f;     // bins 1 .. n/2 - 1, summed in float in bin order
    float inBandMax = 0.0f;   // the largest in the band
    float outBandMax = 0.0f;  // the largest outside it, bin 0 included
};

struct ScreenEngine {
    const char* name;
    int lanes;  // chunks per call; 0 for none
    // The raw samples of chunk c at samples + c * n * sampleBytes; window
    // and sinTable are the float forms of the exact engine's tables; work
    // holds lanes * n floats, powers lanes * n / 2. Writes summaries[0 ..
    // lanes - 1]. Uses BitReversed of InitializeFFT(n).
    void (*transform)(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable,
                      float* work, float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries);
};

// Sixteen chunks with AVX-512, eight with AVX; none for the other sets.
ScreenEngine screenEngine(InstructionSet set);
