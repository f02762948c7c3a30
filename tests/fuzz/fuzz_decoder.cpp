// libFuzzer target over a whole decoder run. The first two bytes choose the
// FFT length and the threshold; the rest is the WAV file.
#include "fuzz_platform.h"
#include "program_start.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Stars and messages are not what is being checked.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return -1;
    // 1 .. 4336: every power of two from 2 to 4096 after rounding down, and 1.
    std::string fftLength = std::to_string(1 + data[0] * 17);
    std::string threshold = std::to_string(static_cast<int>(data[1]) - 100);
    setFuzzInput(data + 2, size - 2);

    char program[] = "satbeep";
    char baseName[] = "fuzz";
    char* argv[] = {program, baseName, fftLength.data(), threshold.data(), nullptr};
    int status = -1;
    try {
        runDecoder(4, argv);
    } catch (const RunEnded& ended) {
        status = ended.status;
    }
    releaseRun();
    // Every run ends through the program's own exits, with 0 or 1.
    if (status != 0 && status != 1)
        std::abort();
    return 0;
}
