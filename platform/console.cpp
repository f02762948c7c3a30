/*
 * Formats text and turns its line feeds into the target's line ends on the way to a stream.
 * Formatted text is built whole in memory, on the stack or the heap, then passes through putText,
 * which chooses at compile time between a direct write and translation.
 */
#include "console.h"

#include "heap.h"
#include "number_text.h"
#include "target.h"

#include <cstdarg>
#include <cstring>

bool putText(std::FILE* stream, const char* text, std::size_t length)
{
    if constexpr (!kTextLineEndIsCrLf) {
        return std::fwrite(text, 1, length, stream) == length;
    } else {
        // Translated piece by piece, each line feed written as CR LF.
        char piece[256];
        std::size_t used = 0;
        bool written = true;
        for (std::size_t i = 0; i < length; i++) {
            // One character may take two bytes, so with 255 used the piece is written out first.
            if (used + 2 > sizeof piece) {
                written = std::fwrite(piece, 1, used, stream) == used && written;
                used = 0;
            }
            if (text[i] == '\n')
                piece[used++] = '\r';
            piece[used++] = text[i];
        }
        // written is tested last, so an earlier failure does not keep the tail from being written.
        return (used == 0 || std::fwrite(piece, 1, used, stream) == used) && written;
    }
}

void putLine(const char* text)
{
    if constexpr (!kTextLineEndIsCrLf) {
        std::puts(text);
    } else {
        putText(stdout, text, std::strlen(text));
        putText(stdout, "\n", 1);
    }
}

bool printFormatted(std::FILE* stream, const char* format, ...)
{
    // Formatted by the program's own conversions, never a C library's: the
    // digits must be the same on every system.
    va_list args;
    va_start(args, format);
    // The first formatText uses up args, so a second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    char small[256];
    const int length = formatText(small, sizeof small, format, args);
    bool written = length >= 0;
    // length leaves out the ending zero: 255 characters still fit here, 256 go to the heap.
    if (written && static_cast<std::size_t>(length) < sizeof small) {
        written = putText(stream, small, static_cast<std::size_t>(length));
    } else if (written) {
        const std::size_t size = static_cast<std::size_t>(length) + 1;
        char* large = static_cast<char*>(heapAllocate(size));
        written = large != nullptr;
        if (written) {
            formatText(large, size, format, again);
            written = putText(stream, large, size - 1);
            heapRelease(large);
        }
    }
    va_end(again);
    va_end(args);
    return written;
}

void failWith(const char* message)
{
    putLine(message);
    endProcess(1);
}
