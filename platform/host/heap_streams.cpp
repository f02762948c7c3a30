// The heap and file streams of the programs on a host system: the C
// library's, with large stream buffers.
#include "heap.h"

#include "host_system.h"

#include <cstdlib>

namespace {

constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

}  // namespace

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
    std::FILE* stream = openNamedFile(name, mode);
    // Large blocks: a recording is read from start to end, and each read
    // call costs more than copying what it brings.
    if (stream != nullptr)
        std::setvbuf(stream, nullptr, _IOFBF, kStreamBufferBytes);
    return stream;
}

int closeStream(std::FILE* stream)
{
    return std::fclose(stream);
}

long long streamPosition(std::FILE* stream)
{
    return static_cast<long long>(ftello(stream));
}
