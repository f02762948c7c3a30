// The DOS services of platform/dos/dos_calls.h over POSIX calls, so that
// the DOS program's streams and heap run in the host's tests. Each call
// behaves as its INT 21h counterpart does for the program's uses.
#include "dos_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace dos {

// A heap of the DOS program's size, in the tests' own memory.
constexpr std::size_t kHostHeapBytes = 52 * 1024;
alignas(16) unsigned char hostHeap[kHostHeapBytes];

unsigned char* heapBegin()
{
    return hostHeap;
}

unsigned char* heapEnd()
{
    return hostHeap + kHostHeapBytes;
}

int openForReading(const char* name)
{
    return ::open(name, O_RDONLY);
}

int create(const char* name)
{
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

long read(std::uint16_t handle, void* buffer, std::uint16_t count)
{
    return ::read(handle, buffer, count);
}

long write(std::uint16_t handle, const void* buffer, std::uint16_t count)
{
    return ::write(handle, buffer, count);
}

bool seekTo(std::uint16_t handle, std::uint32_t position)
{
    return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

long long lengthOf(std::uint16_t handle)
{
    return ::lseek(handle, 0, SEEK_END);
}

bool close(std::uint16_t handle)
{
    return ::close(handle) == 0;
}

bool isDevice(std::uint16_t handle)
{
    return ::isatty(handle) == 1;
}

[[noreturn]] void exitWith(int status)
{
    std::_Exit(status);
}

}  // namespace dos
