// What the host system asks of every program. Windows hands the command
// line and file names over in UTF-16 through its wide-character calls, and
// its C run time writes standard output unbuffered on a console; elsewhere
// the bytes typed are the names and nothing needs doing.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32

// What a program does first: replaces argc and argv with the wide command
// line's arguments in UTF-8 (kept for the rest of the run) and gives
// standard output a buffer, as it has on Linux (on a console one system
// call per progress mark otherwise).
void prepareProgram(int& argc, char**& argv);

// fopen for a file named in UTF-8.
std::FILE* openNamedFile(const char* name, const char* mode);

// UTF-8 as the UTF-16 of Windows' wide-character calls.
std::wstring wideText(const char* utf8);

#else

inline void prepareProgram(int&, char**&) {}

inline std::FILE* openNamedFile(const char* name, const char* mode)
{
    return std::fopen(name, mode);
}

#endif
