// The run every program starts: the decoder's (decoder/tlm2.cpp). Each
// program's start calls it once its platform is ready: main on a host
// system (platform/host/main.cpp), the DOS program's start-up code
// (platform/dos/dos_process.cpp), the fuzz harness once per input. It ends
// through endProcess, so it returns only where that returns.
#pragma once

int runDecoder(int argc, char* argv[]);
