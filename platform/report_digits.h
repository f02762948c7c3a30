// The report's numbers as text. The Linux and Windows programs have the
// C++ library's to_chars; the DOS program has its own conversion, which
// writes the same digits.
#pragma once

#include <cstdint>

// `value` with `decimals` digits after the point, as printf's "%.*f"
// writes it, at `at`; returns the end. The room up to `end` must suffice.
char* putFixed(char* at, char* end, double value, int decimals);

// A whole number in decimal, as printf's "%lld" writes it.
char* putWhole(char* at, char* end, std::int64_t value);
