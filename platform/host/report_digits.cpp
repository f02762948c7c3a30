#include "report_digits.h"

#include <charconv>

// to_chars with a precision rounds the exact binary value as printf does
// (an exact halfway value to even) and is several times faster.
char* putFixed(char* at, char* end, double value, int decimals)
{
    return std::to_chars(at, end, value, std::chars_format::fixed, decimals).ptr;
}

char* putWhole(char* at, char* end, std::int64_t value)
{
    return std::to_chars(at, end, value).ptr;
}
