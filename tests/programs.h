// The programs under test: one build of the decoder each, with what the
// tests expect to differ between them.
#pragma once

#include <ostream>

struct Program {
    const char* name;
    const char* path;
    const char* lineEnd;  // what the program's text streams write for "\n"
    int fftLengthMax;     // largest <fftlen> accepted
    const char* fftLengthMessage;
    bool dosHeap;       // every allocation from one heap of less than 60 KB
    bool opensFolders;  // a folder opens as a file (and then has no WAV header)
    // Writing to /dev/full fails; under Wine the C run time passes the
    // failure by, so the run cannot see it.
    bool seesFullDevice;
    bool readsNamedPipes;  // a Linux FIFO can be its recording
};

inline void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.name;
}

inline const Program kPrograms[] = {
    {"satbeep", SATBEEP_PROGRAM, "\n", 33554431, "FFT length must be 2 to 16777216", false, true, true, true},
#ifdef SATBEEP32_PROGRAM
    {"satbeep32", SATBEEP32_PROGRAM, "\n", 33554431, "FFT length must be 2 to 16777216", false, true, true, true},
    {"satbeep_x87", SATBEEP_X87_PROGRAM, "\n", 33554431, "FFT length must be 2 to 16777216", false, true, true, true},
#endif
    {"satbeep_dos", SATBEEP_DOS_PROGRAM, "\r\n", 32767, "FFT length must be 2 to 32767", true, false, true, true},
#ifdef SATBEEP_WIN64_PROGRAM
    {"satbeep_win64", SATBEEP_WIN64_PROGRAM, "\r\n", 33554431, "FFT length must be 2 to 16777216", false, false, false,
     false},
#endif
};
