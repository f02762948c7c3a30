// The platform layer of the fuzz harness: the decoder runs many times in one
// process, on an input held in memory, with nothing left over between runs.
// The heap has no budget, so the DOS flavour of the harness runs the 16-bit
// arithmetic at every FFT length the fuzzer picks.
#pragma once

#include <cstddef>

// Thrown where the program would end the process.
struct RunEnded {
    int status;
};

// The bytes that the next run's input stream delivers.
void setFuzzInput(const unsigned char* data, std::size_t size);

// Releases every block and stream a run left behind (a run that fails
// midway leaves its buffers to the end of the process).
void releaseRun();
