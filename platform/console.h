// Console and text-stream output with the target's line ends. Everything the
// program writes to standard output or to the report goes through here, so
// that the DOS build can turn each line feed into CR LF in one place.
#pragma once

#include "checked_format.h"

#include <cstddef>
#include <cstdio>
#include <type_traits>

// One line on standard output, line end appended (the C library's puts).
void putLine(const char* text);

// Text to a stream, with the target's line ends; returns false when the
// write failed.
bool putText(std::FILE* stream, const char* text, std::size_t length);

// Formatted text to a stream, by the program's own conversions (formatText);
// returns false when the write failed. The format is checked against the
// arguments when the program is compiled.
bool printFormatted(std::FILE* stream, const char* format, ...);

template <typename... Args>
bool printText(std::FILE* stream, CheckedFormat<std::type_identity_t<Args>...> format, Args... args)
{
    return printFormatted(stream, format.text, args...);
}

// One progress mark on standard output. On a terminal the marks show up as
// the run goes; to a file or a pipe they are buffered like any other output.
void putProgressMark();

// Ends the process with a status; buffered streams are flushed on the way.
[[noreturn]] void endProcess(int status);

// A one-line failure message, then the end of the process with status 1.
[[noreturn]] void failWith(const char* message);
