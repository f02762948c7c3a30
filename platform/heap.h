// Heap allocation for the run's buffers and tables. On Linux this is the C
// library's heap; the DOS build draws from one small segment-sized heap.
#pragma once

#include <cstddef>

void* heapAllocate(std::size_t bytes);
void heapRelease(void* block);
