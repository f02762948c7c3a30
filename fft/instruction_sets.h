// The instruction sets the engine's kernels are written for, in one place:
// which of them this build and processor run, and which one every kernel
// (the butterflies, the lane engine, the windowing, the peak and noise
// chains) is taken from. Every set gives the plain code's bits; the wider
// ones only do more at once.
#pragma once

enum class InstructionSet { Plain, Sse2, Avx, Avx512 };

// Narrowest first.
inline constexpr InstructionSet kInstructionSets[] = {InstructionSet::Plain, InstructionSet::Sse2, InstructionSet::Avx,
                                                      InstructionSet::Avx512};

// AVX-512 widens the lane engine only; every other kernel takes AVX's.
inline bool usesAvxKernels(InstructionSet set)
{
    return set == InstructionSet::Avx || set == InstructionSet::Avx512;
}

const char* instructionSetName(InstructionSet set);

// Whether this build and this processor run the set's kernels; the plain
// code runs everywhere (and alone in the x87 and DOS builds).
bool runsHere(InstructionSet set);

// The widest set that runs here.
InstructionSet widestInstructionSet();

// The set the kernels are taken from: the widest, unless a test or a
// benchmark chose another. The butterflies take a new choice at the next
// InitializeFFT.
InstructionSet activeInstructionSet();
void useInstructionSet(InstructionSet set);
void useWidestInstructionSet();
