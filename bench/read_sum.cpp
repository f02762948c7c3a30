// The machine's limit for a decoder of a WAV file: `read_sum FILE` reads it
// in 1 MiB blocks and sums its samples (8-bit unsigned or 16-bit signed, as
// the header's bits per sample say), which is all any decoder must do.
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: read_sum FILE.wav\n", stderr);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> block(1 << 20);
    unsigned char header[44];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fputs("read_sum: no WAV header\n", stderr);
        return 1;
    }
    const bool sixteen = header[34] == 16;
    std::int64_t sum = 0;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        if (sixteen) {
            for (std::size_t i = 0; i + 1 < got; i += 2)
                sum += static_cast<std::int16_t>(block[i] | block[i + 1] << 8);
        } else {
            for (std::size_t i = 0; i < got; i++)
                sum += block[i];
        }
    }
    std::fclose(file);
    std::printf("%lld\n", static_cast<long long>(sum));
    return 0;
}
