// Heap allocation and file streams. They share a header because in the DOS
// build the streams' buffers come out of the same small heap as the run's
// buffers and tables.
#pragma once

#include <cstddef>
#include <cstdio>

void* heapAllocate(std::size_t bytes);
void heapRelease(void* block);

std::FILE* openStream(const char* name, const char* mode);
int closeStream(std::FILE* stream);

// The position of a stream opened for reading, in bytes from its start; -1
// for an input that has none (a pipe).
long long streamPosition(std::FILE* stream);
