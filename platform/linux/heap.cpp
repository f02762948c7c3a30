/*
 * Blocks come straight from malloc and go back through free.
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
