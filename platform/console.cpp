#include "console.h"

#include "target.h"

#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <string>

bool putText(std::FILE* stream, const char* text, std::size_t length)
{
    if (!kTextLineEndIsCrLf)
        return std::fwrite(text, 1, length, stream) == length;
    std::string translated;
    translated.reserve(length + length / 8);
    for (std::size_t i = 0; i < length; i++) {
        if (text[i] == '\n')
            translated += '\r';
        translated += text[i];
    }
    return std::fwrite(translated.data(), 1, translated.size(), stream) == translated.size();
}

void putLine(const char* text)
{
    if (!kTextLineEndIsCrLf) {
        std::puts(text);
        return;
    }
    putText(stdout, text, std::char_traits<char>::length(text));
    putText(stdout, "\n", 1);
}

bool printText(std::FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = 0;
    if (!kTextLineEndIsCrLf) {
        written = std::vfprintf(stream, format, args);
    } else {
        char small[256];
        va_list again;
        va_copy(again, args);
        written = std::vsnprintf(small, sizeof small, format, args);
        if (written >= 0 && static_cast<std::size_t>(written) < sizeof small) {
            written = putText(stream, small, static_cast<std::size_t>(written)) ? written : -1;
        } else if (written >= 0) {
            std::string large(static_cast<std::size_t>(written) + 1, '\0');
            std::vsnprintf(large.data(), large.size(), format, again);
            written = putText(stream, large.data(), static_cast<std::size_t>(written)) ? written : -1;
        }
        va_end(again);
    }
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
    const Clock::time_point now = Clock::now();
    if (now - lastFlush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        lastFlush = now;
    }
}

void failWith(const char* message)
{
    putLine(message);
    endProcess(1);
}
