// How a run ends on a host system. A separate file so that a harness which
// runs the decoder many times in one process can link its own version.
#include "console.h"

#include <cstdlib>

void endProcess(int status)
{
    std::exit(status);
}
