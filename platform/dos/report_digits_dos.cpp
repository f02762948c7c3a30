/*
 * Writes numbers as decimal text at the caller's position and returns the end, without checking
 * the room left.
 */
#include "report_digits.h"

#include "number_text.h"

char* putFixed(char* at, char*, double value, int decimals)
{
    return at + formatFixed(at, value, decimals);
}

char* putWhole(char* at, char*, std::int64_t value)
{
    // Negating after the cast to unsigned keeps INT64_MIN defined: its magnitude is 2^63.
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0)
        *at++ = '-';
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        *at++ = reversed[--count];
    return at;
}
