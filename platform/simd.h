// What the processor running the program offers beyond the build's baseline.
// The kernels that use wider instructions are compiled for them with target
// attributes and chosen at run time, so one generic binary serves every
// machine and gives the same bits on all of them.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SATBEEP_X86 1

inline bool cpuHasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

inline bool cpuHasSse2()
{
    static const bool sse2 = __builtin_cpu_supports("sse2");
    return sse2;
}
#endif
