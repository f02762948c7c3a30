#include "console.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <unistd.h>

void putLine(const char* text)
{
    std::puts(text);
}

bool printText(std::FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(stream, format, args);
    va_end(args);
    return written >= 0;
}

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
    Clock::time_point now = Clock::now();
    if (now - lastFlush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        lastFlush = now;
    }
}

void endProcess(int status)
{
    std::exit(status);
}

void failWith(const char* message)
{
    putLine(message);
    endProcess(1);
}
