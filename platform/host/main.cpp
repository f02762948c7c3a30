// The start of the decoder on a host system (Linux, Windows): the C++
// program's main.
#include "program_start.h"

int main(int argc, char* argv[])
{
    return runDecoder(argc, argv);
}
