// libFuzzer target: the DOS run time's number conversions against glibc's
// on arbitrary input. The first byte picks the check: text to double on the
// rest as text, or fixed-point text of the next 8 bytes as a double or 4 as
// a float, with the byte after them as the number of decimals.
#include "number_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkTextToDouble(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL as C text does
    char* glibcEnd = nullptr;
    const double expected = std::strtod(text.c_str(), &glibcEnd);
    const char* end = nullptr;
    const double got = textToDouble(text.c_str(), &end);
    if (std::memcmp(&got, &expected, sizeof got) != 0 || end != glibcEnd) {
        std::fprintf(stderr, "\"%s\": %a (end %td) instead of %a (end %td)\n", text.c_str(), got, end - text.c_str(),
                     expected, glibcEnd - text.c_str());
        std::abort();
    }
}

void checkFixed(double value, int decimals)
{
    char expected[kFixedTextMax + 1];
    std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
    char got[kFixedTextMax];
    const std::size_t length = formatFixed(got, value, decimals);
    if (std::string(got, length) != expected) {
        std::fprintf(stderr, "%a with %d decimals: \"%.*s\" instead of \"%s\"\n", value, decimals,
                     static_cast<int>(length), got, expected);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const std::uint8_t mode = data[0] % 3;
    data++;
    size--;
    if (mode == 0) {
        checkTextToDouble(data, size);
    } else if (mode == 1 && size >= 9) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkFixed(value, data[8] % (kMaxDecimals + 1));
    } else if (mode == 2 && size >= 5) {
        float value;
        std::memcpy(&value, data, sizeof value);
        checkFixed(value, data[4] % 8);
    }
    return 0;
}
