// What the processor running the program offers beyond the build's baseline.
// The kernels that use wider instructions are compiled for them with target
// attributes and chosen at run time, so one generic binary serves every
// machine and gives the same bits on all of them.
#pragma once

// SATBEEP_NO_SIMD keeps a build on the plain kernels: the x87 builds, whose
// point is the x87's arithmetic, and the DOS program (which -m16 compiles
// with __i386__ defined).
#if (defined(__x86_64__) || defined(__i386__)) && !defined(SATBEEP_NO_SIMD)
#include <immintrin.h>
#define SATBEEP_X86 1

inline bool cpuHasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

// AVX-512 Foundation, with the operating system saving its registers
// (libgcc's check reads XCR0 too).
inline bool cpuHasAvx512()
{
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512;
}

inline bool cpuHasSse2()
{
    static const bool sse2 = __builtin_cpu_supports("sse2");
    return sse2;
}
#endif
