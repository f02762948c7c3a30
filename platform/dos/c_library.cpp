// The few C library functions the decoder calls, for the DOS program, which
// links no C library. No glibc header is included here: the decoder's
// translation units see glibc's declarations, and C linkage matches them
// by name.
#include "dos_streams.h"
#include "number_text.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t bytes)
{
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    while (bytes-- > 0)
        *d++ = *s++;
    return to;
}

void* memmove(void* to, const void* from, std::size_t bytes)
{
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // The direction keeps overlapping source bytes from being overwritten before they are read: a
    // target below the source is filled upwards, any other from its last byte down.
    if (d < s) {
        while (bytes-- > 0)
            *d++ = *s++;
    } else {
        while (bytes-- > 0)
            d[bytes] = s[bytes];
    }
    return to;
}

void* memset(void* to, int value, std::size_t bytes)
{
    auto* d = static_cast<unsigned char*>(to);
    while (bytes-- > 0)
        *d++ = static_cast<unsigned char>(value);
    return to;
}

int memcmp(const void* a, const void* b, std::size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (; bytes > 0; bytes--, p++, q++) {
        // Compared as unsigned bytes, so 0x80 ranks above 0x7f.
        if (*p != *q)
            return *p < *q ? -1 : 1;
    }
    return 0;
}

std::size_t strlen(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        length++;
    return length;
}

double strtod(const char* text, char** end)
{
    const char* stop = nullptr;
    const double value = textToDouble(text, &stop);
    if (end != nullptr)
        *end = const_cast<char*>(stop);
    return value;
}

int vsnprintf(char* out, std::size_t capacity, const char* format, va_list args)
{
    return formatText(out, capacity, format, args);
}

std::size_t fread(void* to, std::size_t size, std::size_t count, void* stream)
{
    // Also keeps the division below from dividing by zero.
    if (size == 0 || count == 0)
        return 0;
    // The stream counts bytes, the caller whole items: 10 bytes of 4-byte items give 2, the
    // partial third not being counted.
    return dos_stream::read(stream, to, size * count) / size;
}

std::size_t fwrite(const void* from, std::size_t size, std::size_t count, void* stream)
{
    if (size == 0 || count == 0)
        return 0;
    return dos_stream::write(stream, from, size * count) / size;
}

int fseek(void* stream, long offset, int origin)
{
    return dos_stream::seek(stream, offset, origin);
}

int feof(void* stream)
{
    return dos_stream::atEnd(stream) ? 1 : 0;
}

int ferror(void* stream)
{
    return dos_stream::failed(stream) ? 1 : 0;
}

int fflush(void* stream)
{
    return dos_stream::flush(stream);
}

// 64-bit division as libgcc's helpers do it for 32-bit code: shift and
// subtract, or the processor's 32-bit division when both fit.
std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* remainder)
{
    std::uint64_t q = 0;
    // With both upper halves clear, 32-bit operators suffice; on a 32-bit target a 64-bit / or %
    // here would call these helpers again.
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        const auto n32 = static_cast<std::uint32_t>(n);
        const auto d32 = static_cast<std::uint32_t>(d);
        q = n32 / d32;
        if (remainder != nullptr)
            *remainder = n32 % d32;
        return q;
    }
    std::uint64_t r = 0;
    // Long division from the top bit down. r is below d after each step and never exceeds the bits
    // of n taken so far, so the shift cannot overflow. For n = 3 * 2^32 + 5 and d = 2^32 only bits
    // 1 and 0 subtract, giving q = 3 and r = 5.
    for (int bit = 63; bit >= 0; bit--) {
        r = r << 1 | (n >> bit & 1);
        if (r >= d) {
            r -= d;
            q |= std::uint64_t{1} << bit;
        }
    }
    if (remainder != nullptr)
        *remainder = r;
    return q;
}

std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d)
{
    return __udivmoddi4(n, d, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d)
{
    std::uint64_t r = 0;
    __udivmoddi4(n, d, &r);
    return r;
}

std::int64_t __divdi3(std::int64_t n, std::int64_t d)
{
    // The magnitude comes from unsigned negation, which holds even for -2^63, whose positive does
    // not fit an int64_t.
    const std::uint64_t un = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::uint64_t ud = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
    const std::uint64_t q = __udivmoddi4(un, ud, nullptr);
    // Negated only when the signs differ, so the quotient rounds toward zero: -7 / 2 gives 3, then
    // -3.
    return static_cast<std::int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

std::int64_t __moddi3(std::int64_t n, std::int64_t d)
{
    const std::uint64_t un = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::uint64_t ud = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
    std::uint64_t r = 0;
    __udivmoddi4(un, ud, &r);
    // The remainder takes the sign of n, whatever the sign of d: -7 % 2 gives -1 and 7 % -2 gives
    // 1, which keeps n = q * d + r true with the quotient of __divdi3.
    return static_cast<std::int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"
