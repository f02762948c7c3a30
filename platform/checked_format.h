// A printf-style format checked against its arguments when the program is
// compiled. The program's own formatting (formatText) knows only the
// conversions d i u x X c s f F and %, so any other, or an argument of
// another type, or one too many or too few, must stop the build instead of
// shifting every later argument at run time.
#pragma once

#include <cstddef>
#include <type_traits>

namespace checked_format {

// What a conversion can take, from an argument's type after the default
// promotions of a variadic call.
struct Kind {
    bool integer = false;
    bool string = false;
    bool floating = false;
    std::size_t size = 0;
};

template <typename T>
consteval Kind kindOf()
{
    using U = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>)
        return {false, true, false, 0};
    else if constexpr (std::is_integral_v<U>)
        return {true, false, false, sizeof(U) < sizeof(int) ? sizeof(int) : sizeof(U)};
    else if constexpr (std::is_floating_point_v<U> && sizeof(U) <= sizeof(double))
        return {false, false, true, sizeof(double)};
    else
        return {};
}

// Called only where a format is wrong: not a constant expression, so the
// compiler stops at the call that gave the format and names it.
void formatDoesNotMatchItsArguments();

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the format as formatText reads it, matching each conversion (and
// each * width or precision) to the next argument.
consteval void check(const char* format, const Kind* arguments, std::size_t count)
{
    std::size_t next = 0;
    auto take = [&](auto fits) {
        if (next >= count || !fits(arguments[next]))
            formatDoesNotMatchItsArguments();
        next++;
    };
    const auto isInt = [](const Kind& k) { return k.integer && k.size == sizeof(int); };
    // A field width or a precision: digits, or * for an int argument.
    const auto skipCount = [&](const char*& p) {
        if (*p == '*') {
            take(isInt);
            p++;
        }
        while (isDigit(*p))
            p++;
    };
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%')
            continue;
        p++;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0')
            p++;
        skipCount(p);
        if (*p == '.') {
            p++;
            skipCount(p);
        }
        std::size_t size = sizeof(int);
        if (p[0] == 'l' && p[1] == 'l') {
            size = sizeof(long long);
            p += 2;
        } else if (*p == 'l') {
            size = sizeof(long);
            p++;
        } else if (*p == 'z') {
            size = sizeof(std::size_t);
            p++;
        } else if (p[0] == 'h') {
            p += p[1] == 'h' ? 2 : 1;
        }
        switch (*p) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            take([size](const Kind& k) { return k.integer && k.size == size; });
            break;
        case 'c':
            take(isInt);
            break;
        case 's':
            take([](const Kind& k) { return k.string; });
            break;
        case 'f':
        case 'F':
            take([](const Kind& k) { return k.floating; });
            break;
        case '%':
            break;
        default:
            formatDoesNotMatchItsArguments();
        }
    }
    if (next != count)
        formatDoesNotMatchItsArguments();
}

}  // namespace checked_format

// A format string whose conversions match Args, or the build stops.
template <typename... Args>
struct CheckedFormat {
    const char* text;

    consteval CheckedFormat(const char* format) : text(format)
    {
        const checked_format::Kind kinds[sizeof...(Args) + 1] = {checked_format::kindOf<Args>()..., {}};
        checked_format::check(format, kinds, sizeof...(Args));
    }
};
