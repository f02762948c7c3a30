// The two passes of RealFFT as kernels over the engine's tables. Each kernel
// gives every value the same operations in the same order as the plain
// step-by-step transform (no fused multiply-add, no reassociation), so all
// of them produce the same bits; the wider ones only do several butterflies
// at a time. Sign flips stand in for subtractions only where IEEE defines
// them as the same operation: x - y is x + (-y).
#pragma once

#include "instruction_sets.h"
#include "target.h"

struct ButterflyKernels {
    const char* name;
    // Every stage of the N/2-point complex transform, halving as it goes.
    void (*stages)(double* buffer, WordInt points, const double* sinTable);
    // The pass that turns the half-length complex spectrum into the real one.
    void (*unscramble)(double* buffer, WordInt points, const double* sinTable, const WordInt* bitReversed);
    // The same pass, also writing the modulus sqrt(re * re + im * im) of
    // every bin k from 1 to points - 1 to magnitudes[k * stride].
    void (*unscrambleWithMagnitudes)(double* buffer, WordInt points, const double* sinTable, const WordInt* bitReversed,
                                     double* magnitudes, int stride);
};

// The kernels of an instruction set; the plain ones where it does not run
// here. RealFFT takes those of the active set at InitializeFFT.
ButterflyKernels butterflyKernels(InstructionSet set);
