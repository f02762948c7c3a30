// libFuzzer target: satbeep-history's reader of its kept results on
// arbitrary text, for any FFTLEN the first two bytes give. Whatever the
// text, the reader returns; what it accepts is written back to a text it
// accepts again, to the same result.
#include "kept_result.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const WordInt n = static_cast<WordInt>(data[0] | data[1] << 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const StoreReading reading = parseStoreText(text, n);
    if (!reading.result)
        return 0;
    const std::string again = storeText(*reading.result);
    const StoreReading back = parseStoreText(again, n);
    if (!back.result || storeText(*back.result) != again) {
        std::fprintf(stderr, "accepted, but not read back: %s\n", back.damage.c_str());
        std::abort();
    }
    return 0;
}
