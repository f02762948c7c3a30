/*
 * Backs the program's heap, streams and process exit with versions that can run repeatedly in one
 * process. Reads come from the bytes given to setFuzzInput, writes are dropped, and ending the
 * process becomes a RunEnded exception. Blocks and streams join a live set when obtained and leave
 * it when released, so releaseRun finds what remains after a run.
 */
#include "fuzz_platform.h"

#include "console.h"
#include "heap.h"
#include "stop_request.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

std::set<void*> liveBlocks;
std::set<std::FILE*> liveStreams;

// An input stream over memory with the file semantics the WAV reader relies
// on: a seek before the start fails and keeps the position, a seek past the
// end succeeds and the next read finds nothing.
struct MemoryFile {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    off64_t position = 0;
};
MemoryFile input;

ssize_t readMemory(void* cookie, char* buffer, std::size_t wanted)
{
    auto* file = static_cast<MemoryFile*>(cookie);
    // A seek may have left the position past the end; returning here keeps the unsigned
    // subtraction below from wrapping.
    if (file->position >= static_cast<off64_t>(file->size))
        return 0;
    std::size_t left = file->size - static_cast<std::size_t>(file->position);
    std::size_t count = wanted < left ? wanted : left;
    std::memcpy(buffer, file->data + file->position, count);
    file->position += static_cast<off64_t>(count);
    return static_cast<ssize_t>(count);
}

int seekMemory(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(cookie);
    off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : static_cast<off64_t>(file->size);
    // With 44 bytes and SEEK_END, an offset of -44 lands on 0, while -45 fails before the position
    // is touched.
    if (*offset < -base)
        return -1;
    file->position = base + *offset;
    *offset = file->position;
    return 0;
}

ssize_t discardWrite(void*, const char*, std::size_t size)
{
    // Claims the full count, since a short one would make stdio report a write error.
    return static_cast<ssize_t>(size);
}

}  // namespace

void setFuzzInput(const unsigned char* data, std::size_t size)
{
    input = MemoryFile{data, size, 0};
}

void releaseRun()
{
    // Calls fclose directly: closeStream would erase from the set while this loop walks it.
    for (std::FILE* stream : liveStreams)
        std::fclose(stream);
    liveStreams.clear();
    for (void* block : liveBlocks)
        std::free(block);
    liveBlocks.clear();
}

void* heapAllocate(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block != nullptr)
        liveBlocks.insert(block);
    return block;
}

void heapRelease(void* block)
{
    // Forgotten before it is freed, so releaseRun cannot free it again.
    liveBlocks.erase(block);
    std::free(block);
}

std::FILE* openStream(const char*, const char* mode)
{
    std::FILE* stream = nullptr;
    // Opening does not rewind: read streams share input and its position, which setFuzzInput sets
    // to 0.
    if (mode[0] == 'r')
        stream = fopencookie(&input, mode, {readMemory, nullptr, seekMemory, nullptr});
    else
        stream = fopencookie(nullptr, mode, {nullptr, discardWrite, nullptr, nullptr});
    if (stream != nullptr)
        liveStreams.insert(stream);
    return stream;
}

int closeStream(std::FILE* stream)
{
    liveStreams.erase(stream);
    return std::fclose(stream);
}

long long streamPosition(std::FILE* stream)
{
    return static_cast<long long>(ftello(stream));
}

void endProcess(int status)
{
    std::fflush(stdout);
    throw RunEnded{status};
}

// The fuzzer keeps Ctrl-C for itself; no run is ever asked to stop.
void catchStopRequests() {}

bool stopWasRequested()
{
    return false;
}
