// Numbers to text and text to numbers, the program's own: what glibc's
// strtod and printf do, to the byte, in portable C++ on integers alone, so
// that neither a C library (the DOS program has none, Windows' rounds
// otherwise) nor an emulated FPU can change a report. Tested against glibc.
#pragma once

#include <cstdarg>
#include <cstddef>

// Text to double as glibc's strtod reads it in the C locale: leading white
// space, a sign, then a decimal or hexadecimal number, "inf", "infinity" or
// "nan" with an optional "(chars)", case-insensitive; correctly rounded to
// nearest. *end (when end is given) is where the number stopped, or the
// text itself when none was found (the result is then 0).
double textToDouble(const char* text, const char** end);

// `value` with `decimals` (0 to kMaxDecimals) digits after the point, as
// printf's "%.*f" writes it: the exact binary value rounded half to even,
// "-" on every value whose sign bit is set, "inf" and "nan" spelt so.
// Writes no terminator; returns the length, at most kFixedTextMax.
inline constexpr int kMaxDecimals = 100;
inline constexpr std::size_t kFixedTextMax = 1 + 309 + 1 + kMaxDecimals;
std::size_t formatFixed(char* out, double value, int decimals);

// vsnprintf for the conversions d i u x X c s f F and %, with the flags
// - + space 0, a field width and a precision (digits or *), and the length
// modifiers hh h l ll z j t. Returns the length of the whole text; writes
// at most capacity - 1 characters and a terminator.
int formatText(char* out, std::size_t capacity, const char* format, va_list args);
