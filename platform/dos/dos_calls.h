// The DOS services the program uses, called through INT 21h. Pointers are
// offsets in the program's one data segment, which DS holds throughout.
#pragma once

#ifdef SATBEEP_DOS_CALLS_ON_HOST
// The tests run the DOS streams and heap on the host, over POSIX calls.
#include "dos_calls_host.h"
#else

#include <cstdint>

extern "C" unsigned char __heap_start[];
extern "C" unsigned char __heap_end[];

namespace dos {

// The heap: from the end of the static data to the stack (com.ld).
inline unsigned char* heapBegin()
{
    return __heap_start;
}

inline unsigned char* heapEnd()
{
    return __heap_end;
}

struct Registers {
    std::uint16_t ax;
    std::uint16_t bx;
    std::uint16_t cx;
    std::uint16_t dx;
};

// One INT 21h call; returns the carry flag, which DOS sets on failure.
inline bool call(Registers& r)
{
    bool carry;
    asm volatile("int $0x21" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry) : : "memory");
    return carry;
}

inline std::uint16_t offsetOf(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

constexpr std::uint16_t kStandardOutput = 1;

// Opens an existing file for reading; -1 when it cannot be opened.
inline int openForReading(const char* name)
{
    Registers r{0x3d00, 0, 0, offsetOf(name)};
    return call(r) ? -1 : r.ax;
}

// Creates a file, or empties an existing one; -1 on failure.
inline int create(const char* name)
{
    Registers r{0x3c00, 0, 0, offsetOf(name)};
    return call(r) ? -1 : r.ax;
}

// Bytes read (0 at the end of the file), or -1 on failure.
inline long read(std::uint16_t handle, void* buffer, std::uint16_t count)
{
    Registers r{0x3f00, handle, count, offsetOf(buffer)};
    return call(r) ? -1 : r.ax;
}

// Bytes written (fewer than count when the disk is full), or -1.
inline long write(std::uint16_t handle, const void* buffer, std::uint16_t count)
{
    Registers r{0x4000, handle, count, offsetOf(buffer)};
    return call(r) ? -1 : r.ax;
}

// Moves to an absolute position; false on failure.
inline bool seekTo(std::uint16_t handle, std::uint32_t position)
{
    Registers r{0x4200, handle, static_cast<std::uint16_t>(position >> 16), static_cast<std::uint16_t>(position)};
    return !call(r);
}

// The length of an open file (the position is left at its end).
inline long long lengthOf(std::uint16_t handle)
{
    Registers r{0x4202, handle, 0, 0};
    if (call(r))
        return -1;
    return static_cast<long long>(r.dx) << 16 | r.ax;
}

inline bool close(std::uint16_t handle)
{
    Registers r{0x3e00, handle, 0, 0};
    return !call(r);
}

// Whether a handle is a character device, such as the console.
inline bool isDevice(std::uint16_t handle)
{
    Registers r{0x4400, handle, 0, 0};
    return !call(r) && (r.dx & 0x80) != 0;
}

[[noreturn]] inline void exitWith(int status)
{
    Registers r{static_cast<std::uint16_t>(0x4c00 | (status & 0xff)), 0, 0, 0};
    call(r);
    __builtin_unreachable();
}

}  // namespace dos

#endif  // SATBEEP_DOS_CALLS_ON_HOST
