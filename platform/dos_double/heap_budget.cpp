// The heap and streams of satbeep-dos, the DOS program's double on the host,
// which the tests hold SATBEEP.COM to. The DOS program's static data, heap
// and stack share one 64 KB data segment, which leaves the heap less than
// 60 KB. Every allocation of a run
// counts against that: N up to 1024 fits; at N = 2048 the work buffers fit
// and the FFT's Sine table does not; from N = 4096 the work buffers do not.
#include "heap.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

constexpr std::size_t kHeapBytes = 59 * 1024;
constexpr std::size_t kStreamBufferBytes = 512;  // the run time's BUFSIZ
constexpr std::size_t kHeaderBytes = 16;         // keeps each block's size

std::size_t heapInUse = 0;

// The streams that hold a heap buffer (a DOS run time has 20 at most).
constexpr int kMaxStreams = 20;
std::FILE* bufferedStreams[kMaxStreams] = {};

bool reserve(std::size_t bytes)
{
    if (bytes > kHeapBytes - heapInUse)
        return false;
    heapInUse += bytes;
    return true;
}

}  // namespace

void* heapAllocate(std::size_t bytes)
{
    if (!reserve(bytes))
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kHeaderBytes));
    if (block == nullptr) {
        heapInUse -= bytes;
        return nullptr;
    }
    *reinterpret_cast<std::size_t*>(block) = bytes;
    return block + kHeaderBytes;
}

void heapRelease(void* block)
{
    if (block == nullptr)
        return;
    unsigned char* start = static_cast<unsigned char*>(block) - kHeaderBytes;
    heapInUse -= *reinterpret_cast<std::size_t*>(start);
    std::free(start);
}

// A stream takes its buffer from the heap when it opens; without room left
// it still opens, unbuffered, as the run time does.
std::FILE* openStream(const char* name, const char* mode)
{
    // DOS opens no folder as a file (Linux would, and fail at the first read).
    struct stat info;
    if (stat(name, &info) == 0 && S_ISDIR(info.st_mode))
        return nullptr;
    std::FILE* stream = std::fopen(name, mode);
    if (stream == nullptr)
        return nullptr;
    for (std::FILE*& slot : bufferedStreams) {
        if (slot == nullptr && reserve(kStreamBufferBytes)) {
            slot = stream;
            return stream;
        }
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

int closeStream(std::FILE* stream)
{
    for (std::FILE*& slot : bufferedStreams) {
        if (slot == stream) {
            slot = nullptr;
            heapInUse -= kStreamBufferBytes;
        }
    }
    return std::fclose(stream);
}

long long streamPosition(std::FILE* stream)
{
    return static_cast<long long>(ftello(stream));
}
