/*
 * Picks the screen transform for the instruction set the caller asks for, and hands it out only if
 * runsHere accepts that set; every other request gets the empty engine.
 */
#include "screen_engine.h"

#include "simd.h"

#ifdef SATBEEP_X86
void screenLanesAvx512(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable,
                       float* work, float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries);
void screenLanesAvx(const unsigned char* samples, int sampleBytes, const float* window, const float* sinTable,
                    float* work, float* powers, WordInt n, WordInt first, WordInt last, ScreenSummary* summaries);
#endif

ScreenEngine screenEngine(InstructionSet set)
{
#ifdef SATBEEP_X86
    if (set == InstructionSet::Avx512 && runsHere(set))
        return {"avx512", 16, screenLanesAvx512};
    if (set == InstructionSet::Avx && runsHere(set))
        return {"avx", 8, screenLanesAvx};
#endif
    (void)set;
    // A caller must test lanes before calling, since transform is null here.
    return {"none", 0, nullptr};
}
