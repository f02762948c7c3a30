// The DOS services the program uses. SATBEEP.COM calls them through
// INT 21h (dos_calls.cpp); the tests link a double of them over POSIX
// calls (tests/dos_host), so that the DOS program's streams and heap run on
// the host too.
#pragma once

#include <cstdint>

namespace dos {

// The heap: from the end of the static data to the stack.
unsigned char* heapBegin();
unsigned char* heapEnd();

constexpr std::uint16_t kStandardOutput = 1;

// Opens an existing file for reading; -1 when it cannot be opened.
int openForReading(const char* name);

// Creates a file, or empties an existing one; -1 on failure.
int create(const char* name);

// Bytes read (0 at the end of the file), or -1 on failure.
long read(std::uint16_t handle, void* buffer, std::uint16_t count);

// Bytes written (fewer than count when the disk is full), or -1.
long write(std::uint16_t handle, const void* buffer, std::uint16_t count);

// Moves to an absolute position; false on failure.
bool seekTo(std::uint16_t handle, std::uint32_t position);

// The length of an open file (the position is left at its end).
long long lengthOf(std::uint16_t handle);

bool close(std::uint16_t handle);

// Whether a handle is a character device, such as the console.
bool isDevice(std::uint16_t handle);

[[noreturn]] void exitWith(int status);

// INT 23h (Ctrl-C, Ctrl-Break) to start.S's handler, which notes it and
// lets DOS go on; DOS puts its own back when the program ends.
void catchBreaks();
// Whether one came since the program started.
bool breakSeen();

}  // namespace dos
