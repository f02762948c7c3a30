// File streams over DOS handles, and the heap: the heap is one block of the
// data segment between the static data and the stack (the linker script
// places and checks it), and each open stream takes its 512-byte buffer
// from there, as a DOS C run time does.
#include "dos_streams.h"

#include "dos_calls.h"
#include "heap.h"

#include <cstdint>
#include <cstring>

namespace {

std::uintptr_t heapTop = 0;
unsigned char* lastBlock = nullptr;

}  // namespace

void* heapAllocate(std::size_t bytes)
{
    const auto end = reinterpret_cast<std::uintptr_t>(dos::heapEnd());
    if (heapTop == 0)
        heapTop = reinterpret_cast<std::uintptr_t>(dos::heapBegin());
    // Blocks stay aligned for doubles.
    if (bytes > end - heapTop || ((bytes + 7) & ~std::size_t{7}) > end - heapTop)
        return nullptr;
    lastBlock = reinterpret_cast<unsigned char*>(heapTop);
    heapTop += (bytes + 7) & ~std::size_t{7};
    return lastBlock;
}

// Only the newest block goes back; the run frees nothing else before its end.
void heapRelease(void* block)
{
    if (block != nullptr && block == lastBlock) {
        heapTop = reinterpret_cast<std::uintptr_t>(lastBlock);
        lastBlock = nullptr;
    }
}

namespace {

constexpr std::size_t kStreamBufferBytes = 512;  // the run time's BUFSIZ
constexpr int kMaxStreams = 20;                  // DOS's usual FILES limit

struct Stream {
    bool open = false;
    bool writing = false;
    bool endOfFile = false;
    bool error = false;
    std::uint16_t handle = 0;
    unsigned char* buffer = nullptr;  // nullptr: unbuffered
    std::size_t capacity = 0;
    std::size_t filled = 0;        // bytes of the buffer in use
    long long bufferPosition = 0;  // where in the file buffer[0] belongs (reading)
    long long position = 0;        // the stream's position (reading)
    long long length = 0;          // the file's length (reading)
};

Stream streams[kMaxStreams];
unsigned char outputBuffer[128];
// Standard output, open from the start; its buffer is static, outside the
// heap, as the run time's own.
Stream output = {true, true, false, false, dos::kStandardOutput, outputBuffer, sizeof outputBuffer};

}  // namespace

#ifndef SATBEEP_DOS_STREAMS_ON_HOST
// The C library's standard output stream (on the host, where the tests run
// these streams, the host's C library has its own).
std::FILE* stdout = reinterpret_cast<std::FILE*>(&output);
#endif

namespace {

Stream& from(void* stream)
{
    return *static_cast<Stream*>(stream);
}

// DOS moves at most 64 KB - 1 in one call.
std::uint16_t piece(std::size_t bytes)
{
    return static_cast<std::uint16_t>(bytes > 0xfe00 ? 0xfe00 : bytes);
}

bool writeOut(Stream& s, const unsigned char* from, std::size_t bytes)
{
    while (bytes > 0) {
        const long written = dos::write(s.handle, from, piece(bytes));
        if (written <= 0) {
            s.error = true;
            return false;
        }
        from += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

bool flushBuffer(Stream& s)
{
    const bool ok = s.filled == 0 || writeOut(s, s.buffer, s.filled);
    s.filled = 0;
    return ok;
}

}  // namespace

std::FILE* openStream(const char* name, const char* mode)
{
    Stream* s = nullptr;
    for (Stream& candidate : streams) {
        if (!candidate.open) {
            s = &candidate;
            break;
        }
    }
    if (s == nullptr)
        return nullptr;
    const bool writing = mode[0] == 'w';
    const int handle = writing ? dos::create(name) : dos::openForReading(name);
    if (handle < 0)
        return nullptr;
    *s = Stream{};
    s->open = true;
    s->writing = writing;
    s->handle = static_cast<std::uint16_t>(handle);
    if (!writing) {
        s->length = dos::lengthOf(s->handle);
        if (s->length < 0 || !dos::seekTo(s->handle, 0)) {
            dos::close(s->handle);
            s->open = false;
            return nullptr;
        }
    }
    // Without room left in the heap the stream still opens, unbuffered.
    s->buffer = static_cast<unsigned char*>(heapAllocate(kStreamBufferBytes));
    s->capacity = s->buffer != nullptr ? kStreamBufferBytes : 0;
    return reinterpret_cast<std::FILE*>(s);
}

int closeStream(std::FILE* stream)
{
    Stream& s = from(stream);
    const bool flushed = !s.writing || flushBuffer(s);
    const bool closed = dos::close(s.handle);
    heapRelease(s.buffer);
    const bool ok = flushed && closed && !s.error;
    s.open = false;
    return ok ? 0 : -1;
}

long long streamPosition(std::FILE* stream)
{
    return dos_stream::position(stream);
}

namespace dos_stream {

std::size_t read(void* stream, void* to, std::size_t bytes)
{
    Stream& s = from(stream);
    auto* out = static_cast<unsigned char*>(to);
    std::size_t got = 0;
    while (got < bytes) {
        const long long buffered = s.bufferPosition + static_cast<long long>(s.filled);
        if (s.position >= s.bufferPosition && s.position < buffered) {
            std::size_t n = static_cast<std::size_t>(buffered - s.position);
            if (n > bytes - got)
                n = bytes - got;
            std::memcpy(out + got, s.buffer + (s.position - s.bufferPosition), n);
            got += n;
            s.position += static_cast<long long>(n);
            continue;
        }
        // A position past the end (a seek may put it there) reads nothing.
        if (s.position >= s.length) {
            s.endOfFile = true;
            break;
        }
        if (!dos::seekTo(s.handle, static_cast<std::uint32_t>(s.position))) {
            s.error = true;
            break;
        }
        if (s.buffer == nullptr) {
            const long n = dos::read(s.handle, out + got, piece(bytes - got));
            if (n <= 0) {
                s.error = s.error || n < 0;
                s.endOfFile = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
            s.position += n;
            continue;
        }
        const long n = dos::read(s.handle, s.buffer, static_cast<std::uint16_t>(s.capacity));
        if (n <= 0) {
            s.error = s.error || n < 0;
            s.endOfFile = n == 0;
            break;
        }
        s.bufferPosition = s.position;
        s.filled = static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t write(void* stream, const void* data, std::size_t bytes)
{
    Stream& s = from(stream);
    const auto* in = static_cast<const unsigned char*>(data);
    if (s.capacity == 0)
        return writeOut(s, in, bytes) ? bytes : 0;
    std::size_t done = 0;
    while (done < bytes) {
        if (s.filled == s.capacity && !flushBuffer(s))
            return done;
        std::size_t n = s.capacity - s.filled;
        if (n > bytes - done)
            n = bytes - done;
        std::memcpy(s.buffer + s.filled, in + done, n);
        s.filled += n;
        done += n;
    }
    // The console shows what is written at once; files and pipes fill the buffer.
    static const bool toConsole = dos::isDevice(dos::kStandardOutput);
    if (&s == &output && toConsole && !flushBuffer(s))
        return 0;
    return done;
}

int seek(void* stream, long offset, int origin)
{
    Stream& s = from(stream);
    // Every seek clears the end-of-file indicator first, whether it then
    // succeeds or not, as the DOS C run time's does.
    s.endOfFile = false;
    if (s.writing)
        return -1;
    const long long base = origin == 0 ? 0 : (origin == 1 ? s.position : s.length);
    const long long target = base + offset;
    if (target < 0)
        return -1;
    s.position = target;
    return 0;
}

bool atEnd(void* stream)
{
    return from(stream).endOfFile;
}

long long position(void* stream)
{
    const Stream& s = from(stream);
    return s.writing ? -1 : s.position;
}

bool failed(void* stream)
{
    return from(stream).error;
}

int flush(void* stream)
{
    Stream& s = from(stream);
    return !s.writing || flushBuffer(s) ? 0 : -1;
}

void* standardOutput()
{
    return &output;
}

void closeAll()
{
    for (Stream& s : streams) {
        if (s.open)
            closeStream(reinterpret_cast<std::FILE*>(&s));
    }
    flushBuffer(output);
}

}  // namespace dos_stream
