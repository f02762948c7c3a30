/*
 * Maps an instruction set to the lane kernels compiled for it and the number of chunks one call
 * takes. The entry points are declared by hand, so a signature changed here must change in the
 * defining unit and in LaneEngine's pointer too.
 */
#include "lane_engine.h"

#include "simd.h"

#ifdef SATBEEP_X86
void transformLanesAvx512(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                          double* magnitudes, int stride);
void transformLanesAvx(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                       double* magnitudes, int stride);
void transformLanesSse2(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                        double* magnitudes, int stride);
#endif

LaneEngine laneEngine(InstructionSet set)
{
#ifdef SATBEEP_X86
    // A set that does not run here gets the empty engine, not a narrower one: Avx512 on a
    // processor with just AVX returns 0 lanes.
    if (set == InstructionSet::Avx512 && runsHere(set))
        return {"avx512", 8, transformLanesAvx512};
    if (set == InstructionSet::Avx && runsHere(set))
        return {"avx", 4, transformLanesAvx};
    if (set == InstructionSet::Sse2 && runsHere(set))
        return {"sse2", 2, transformLanesSse2};
#endif
    (void)set;
    return {"none", 0, nullptr};
}
