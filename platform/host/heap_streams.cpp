// The heap and file streams of the programs on a host system: the C
// library's, with large stream buffers.
#include "heap.h"

#include "host_system.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

// Each open stream's buffer, freed once the stream is closed: the C library
// takes a size without a buffer as a hint only (glibc then reads 4 KiB at a
// time), so the programs hand it one of their own.
std::mutex buffersHeld;
std::vector<std::pair<std::FILE*, void*>> buffers;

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
    if (stream == nullptr)
        return nullptr;
    void* buffer = std::malloc(kStreamBufferBytes);
    if (buffer == nullptr)
        return stream;  // the library's own buffer will do
    if (std::setvbuf(stream, static_cast<char*>(buffer), _IOFBF, kStreamBufferBytes) != 0) {
        std::free(buffer);
        return stream;
    }
    const std::lock_guard<std::mutex> held(buffersHeld);
    buffers.emplace_back(stream, buffer);
    return stream;
}

int closeStream(std::FILE* stream)
{
    const int status = std::fclose(stream);
    const std::lock_guard<std::mutex> held(buffersHeld);
    for (auto held = buffers.begin(); held != buffers.end(); ++held) {
        if (held->first == stream) {
            std::free(held->second);
            buffers.erase(held);
            break;
        }
    }
    return status;
}

long long streamPosition(std::FILE* stream)
{
    return static_cast<long long>(ftello(stream));
}
