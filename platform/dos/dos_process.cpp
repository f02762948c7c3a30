// The DOS program's start and end: the command line from the PSP's
// command tail, the decoder's run, and the exit status through DOS.
#include "console.h"
#include "dos_calls.h"
#include "dos_streams.h"
#include "program_start.h"
#include "stop_request.h"

#include <cstdint>

// The PSP's command tail (offsets 80h to FFh), copied here by start.S:
// a length byte, then what followed the program's name, ended by CR.
extern "C" unsigned char dosCommandTail[128];
unsigned char dosCommandTail[128];

extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();

namespace {

constexpr int kMaxArguments = 64;  // the tail holds at most 126 characters
char argumentText[128];
char programName[] = "SATBEEP";
char* arguments[kMaxArguments + 2];

// Words separated by blanks and tabs, as DOS passes them (no quoting).
int splitCommandTail()
{
    int length = dosCommandTail[0];
    if (length > 126)
        length = 126;
    int argc = 0;
    arguments[argc++] = programName;
    bool inWord = false;
    for (int i = 0; i < length; i++) {
        const char c = static_cast<char>(dosCommandTail[1 + i]);
        if (c == '\r')
            break;
        if (c == ' ' || c == '\t') {
            argumentText[i] = '\0';
            inWord = false;
            continue;
        }
        argumentText[i] = c;
        if (!inWord && argc <= kMaxArguments)
            arguments[argc++] = &argumentText[i];
        inWord = true;
    }
    arguments[argc] = nullptr;
    return argc;
}

}  // namespace

void endProcess(int status)
{
    // As the C library's exit: what the streams hold reaches the files.
    dos_stream::closeAll();
    dos::exitWith(status);
}

void putProgressMark()
{
    dos_stream::write(dos_stream::standardOutput(), "*", 1);
}

// Ctrl-C and Ctrl-Break stop the run as a signal does elsewhere: DOS's own
// handler would end the program with the report's last rows unwritten.
void catchStopRequests()
{
    dos::catchBreaks();
}

bool stopWasRequested()
{
    return dos::breakSeen();
}

// Called by start.S with the segments, the stack and the x87 set up.
extern "C" [[noreturn]] void dosMain()
{
    for (void (**init)() = __init_array_start; init != __init_array_end; init++)
        (*init)();
    const int argc = splitCommandTail();
    endProcess(runDecoder(argc, arguments));
}
