/*
 * Picks the instruction set the kernels come from: two file-level variables hold the choice, and
 * until one is made each query probes the processor again, from narrowest to widest.
 */
#include "instruction_sets.h"

#include "simd.h"

namespace {

bool widestChosen = true;
// Read only while widestChosen is false, so the value left here after a return to the widest has
// no effect.
InstructionSet chosen = InstructionSet::Plain;

}  // namespace

const char* instructionSetName(InstructionSet set)
{
    switch (set) {
    case InstructionSet::Sse2:
        return "sse2";
    case InstructionSet::Avx:
        return "avx";
    case InstructionSet::Avx512:
        return "avx512";
    case InstructionSet::Plain:
        break;
    }
    return "plain";
}

bool runsHere(InstructionSet set)
{
    switch (set) {
#ifdef SATBEEP_X86
    case InstructionSet::Sse2:
        return cpuHasSse2();
    case InstructionSet::Avx:
        return cpuHasAvx();
    case InstructionSet::Avx512:
        return cpuHasAvx512();
#else
    case InstructionSet::Sse2:
    case InstructionSet::Avx:
    case InstructionSet::Avx512:
        return false;
#endif
    case InstructionSet::Plain:
        break;
    }
    return true;
}

InstructionSet widestInstructionSet()
{
    InstructionSet widest = InstructionSet::Plain;
    // The last set that runs wins, so the array must stay narrowest first: with Sse2 and Avx
    // running but not Avx512, this ends on Avx.
    for (InstructionSet set : kInstructionSets) {
        if (runsHere(set))
            widest = set;
    }
    return widest;
}

InstructionSet activeInstructionSet()
{
    return widestChosen ? widestInstructionSet() : chosen;
}

void useInstructionSet(InstructionSet set)
{
    widestChosen = false;
    chosen = set;
}

void useWidestInstructionSet()
{
    widestChosen = true;
}
