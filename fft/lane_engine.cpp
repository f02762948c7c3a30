#include "lane_engine.h"

#include "simd.h"

#ifdef SATBEEP_X86
void transformLanesAvx(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                       double* magnitudes, int stride);
void transformLanesSse2(const unsigned char* samples, int sampleBytes, const double* window, double* work, WordInt n,
                        double* magnitudes, int stride);
#endif

namespace {

int chosen = -2;  // -2: the widest

}  // namespace

int laneEngineCount()
{
#ifdef SATBEEP_X86
    if (cpuHasAvx())
        return 2;
    if (cpuHasSse2())
        return 1;
#endif
    return 0;
}

LaneEngine laneEngine(int index)
{
#ifdef SATBEEP_X86
    if (index == 1)
        return {"avx", 4, transformLanesAvx};
    if (index == 0)
        return {"sse2", 2, transformLanesSse2};
#endif
    (void)index;
    return {"none", 0, nullptr};
}

LaneEngine currentLaneEngine()
{
    return laneEngine(chosen == -2 ? laneEngineCount() - 1 : chosen);
}

void useLaneEngine(int index)
{
    chosen = index;
}
