// File names and command-line arguments as UTF-8 text. Windows hands both
// over in UTF-16 through its wide-character calls; everywhere else the
// bytes typed are the name.
#pragma once

#include <cstdio>

#ifdef _WIN32

// Replaces argc and argv with the wide command line's arguments in UTF-8,
// kept for the rest of the run.
void takeArgumentsInUtf8(int& argc, char**& argv);

// fopen for a file named in UTF-8.
std::FILE* openNamedFile(const char* name, const char* mode);

#else

inline void takeArgumentsInUtf8(int&, char**&) {}

inline std::FILE* openNamedFile(const char* name, const char* mode)
{
    return std::fopen(name, mode);
}

#endif
