// The DOS services of platform/dos/dos_calls.h over POSIX calls, so that
// the DOS program's streams and heap run in the host's tests. Each call
// behaves as its INT 21h counterpart does for the program's uses.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace dos {

// A heap of the DOS program's size, in the tests' own memory.
inline constexpr std::size_t kHostHeapBytes = 52 * 1024;
alignas(16) inline unsigned char hostHeap[kHostHeapBytes];

inline unsigned char* heapBegin()
{
    return hostHeap;
}

inline unsigned char* heapEnd()
{
    return hostHeap + kHostHeapBytes;
}

constexpr std::uint16_t kStandardOutput = 1;

inline int openForReading(const char* name)
{
    return ::open(name, O_RDONLY);
}

inline int create(const char* name)
{
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

inline long read(std::uint16_t handle, void* buffer, std::uint16_t count)
{
    return ::read(handle, buffer, count);
}

inline long write(std::uint16_t handle, const void* buffer, std::uint16_t count)
{
    return ::write(handle, buffer, count);
}

inline bool seekTo(std::uint16_t handle, std::uint32_t position)
{
    return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

inline long long lengthOf(std::uint16_t handle)
{
    return ::lseek(handle, 0, SEEK_END);
}

inline bool close(std::uint16_t handle)
{
    return ::close(handle) == 0;
}

inline bool isDevice(std::uint16_t handle)
{
    return ::isatty(handle) == 1;
}

[[noreturn]] inline void exitWith(int status)
{
    std::_Exit(status);
}

}  // namespace dos
