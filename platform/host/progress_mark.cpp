#include "console.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

void putProgressMark()
{
    using Clock = std::chrono::steady_clock;
    static const bool toTerminal = isatty(STDOUT_FILENO) == 1;
    static Clock::time_point lastFlush;

    std::putchar('*');
    if (!toTerminal)
        return;
    // A terminal is line-buffered and a run prints no line end until it is
    // done; flush a few times a second so the marks show progress.
    const Clock::time_point now = Clock::now();
    if (now - lastFlush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        lastFlush = now;
    }
}
