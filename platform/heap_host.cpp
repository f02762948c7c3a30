/*
 * Hands heap and stream calls straight to the C library, leaving streams with fopen's default
 * buffering.
 */
#include "heap.h"

#include <cstdlib>

void* heapAllocate(std::size_t bytes)
{
    return std::malloc(bytes);
}

void heapRelease(void* block)
{
    std::free(block);
}

std::FILE* openStream(const char* name, const char* mode)
{
    return std::fopen(name, mode);
}

int closeStream(std::FILE* stream)
{
    return std::fclose(stream);
}
