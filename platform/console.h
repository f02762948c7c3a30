// Console and text-stream output with the target's line ends. Everything the
// program writes to standard output or to the report goes through here, so
// that the DOS build can turn each line feed into CR LF in one place.
#pragma once

#include <cstddef>
#include <cstdio>

// One line on standard output, line end appended (the C library's puts).
void putLine(const char* text);

// Text to a stream, with the target's line ends; returns false when the
// write failed.
bool putText(std::FILE* stream, const char* text, std::size_t length);

// Formatted text to a stream; returns false when the write failed.
bool printText(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// One progress mark on standard output. On a terminal the marks show up as
// the run goes; to a file or a pipe they are buffered like any other output.
void putProgressMark();

// Ends the process with a status; buffered streams are flushed on the way.
[[noreturn]] void endProcess(int status);

// A one-line failure message, then the end of the process with status 1.
[[noreturn]] void failWith(const char* message);
