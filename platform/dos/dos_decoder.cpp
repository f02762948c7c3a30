// The decoder's main, compiled for the DOS program under the name its
// start-up code calls (a C++ program may not call main itself).
#define main decoderMain
#include "tlm2.cpp"
