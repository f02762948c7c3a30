// The DOS program's buffered file streams, as the C library functions of
// c_library.cpp hand them on. A stream is known to the decoder as a FILE*,
// which here points at one of these.
#pragma once

#include <cstddef>

namespace dos_stream {

std::size_t read(void* stream, void* to, std::size_t bytes);
std::size_t write(void* stream, const void* from, std::size_t bytes);
// origin: 0 from the start, 1 from the current position, 2 from the end.
int seek(void* stream, long offset, int origin);
bool atEnd(void* stream);
long long position(void* stream);
bool failed(void* stream);
int flush(void* stream);

void* standardOutput();

// What the end of the process does for every stream still open: write out
// what is buffered and close it.
void closeAll();

}  // namespace dos_stream
