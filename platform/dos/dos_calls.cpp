// The DOS services through INT 21h. Pointers are offsets in the program's
// one data segment, which DS holds throughout.
#include "dos_calls.h"

#include <cstdint>

extern "C" unsigned char __heap_start[];
extern "C" unsigned char __heap_end[];
extern "C" void dosBreakHandler();

namespace dos {

// The heap lies between these two symbols of the linker script (com.ld).
unsigned char* heapBegin()
{
    return __heap_start;
}

unsigned char* heapEnd()
{
    return __heap_end;
}

namespace {

struct Registers {
    std::uint16_t ax;
    std::uint16_t bx;
    std::uint16_t cx;
    std::uint16_t dx;
};

// One INT 21h call; returns the carry flag, which DOS sets on failure.
bool call(Registers& r)
{
    bool carry;
    asm volatile("int $0x21" : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(carry) : : "memory");
    return carry;
}

std::uint16_t offsetOf(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

int openForReading(const char* name)
{
    Registers r{0x3d00, 0, 0, offsetOf(name)};
    return call(r) ? -1 : r.ax;
}

int create(const char* name)
{
    Registers r{0x3c00, 0, 0, offsetOf(name)};
    return call(r) ? -1 : r.ax;
}

long read(std::uint16_t handle, void* buffer, std::uint16_t count)
{
    Registers r{0x3f00, handle, count, offsetOf(buffer)};
    return call(r) ? -1 : r.ax;
}

long write(std::uint16_t handle, const void* buffer, std::uint16_t count)
{
    Registers r{0x4000, handle, count, offsetOf(buffer)};
    return call(r) ? -1 : r.ax;
}

bool seekTo(std::uint16_t handle, std::uint32_t position)
{
    Registers r{0x4200, handle, static_cast<std::uint16_t>(position >> 16), static_cast<std::uint16_t>(position)};
    return !call(r);
}

long long lengthOf(std::uint16_t handle)
{
    Registers r{0x4202, handle, 0, 0};
    if (call(r))
        return -1;
    return static_cast<long long>(r.dx) << 16 | r.ax;
}

bool close(std::uint16_t handle)
{
    Registers r{0x3e00, handle, 0, 0};
    return !call(r);
}

bool isDevice(std::uint16_t handle)
{
    Registers r{0x4400, handle, 0, 0};
    return !call(r) && (r.dx & 0x80) != 0;
}

[[noreturn]] void exitWith(int status)
{
    Registers r{static_cast<std::uint16_t>(0x4c00 | (status & 0xff)), 0, 0, 0};
    call(r);
    __builtin_unreachable();
}

void catchBreaks()
{
    // INT 21h AH=25h sets the vector to DS:DX; the handler lies in CS.
    asm volatile("pushw %%ds\n\tpushw %%cs\n\tpopw %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(std::uint16_t{0x2523}), "d"(offsetOf(reinterpret_cast<const void*>(&dosBreakHandler)))
                 : "memory");
}

bool breakSeen()
{
    unsigned char seen;
    asm volatile("movb %%cs:dosBreakSeen, %0" : "=q"(seen) : : "memory");
    return seen != 0;
}

}  // namespace dos
