// libFuzzer target: the IQ readers. An even first byte makes the rest a
// SigMF meta file's text; an odd one makes the rest headless IQ samples of
// a type, rate and tuning the next bytes choose, read through the
// demodulator to their end. Whatever the bytes, the meta reader returns and
// what it accepts is in range; the audio is finite, full scale bounded,
// and as long as the samples are at the audio rate.
#include "iq_frames.h"
#include "sigmf_meta.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Bytes final : public ByteSource {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    long long readSome(unsigned char* to, std::size_t bytes) override
    {
        const std::size_t take = std::min(bytes, size_ - at_);
        std::memcpy(to, data_ + at_, take);
        at_ += take;
        return static_cast<long long>(take);
    }
    long long position() const override { return -1; }
    bool seekTo(long long) override { return false; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0) {
        const SigmfReading reading = readSigmfMeta(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        if (reading.meta && !(reading.meta->sampleRate >= 1.0 && reading.meta->sampleRate <= 1e9))
            fail("a rate out of range accepted");
        if (!reading.meta && reading.failure.empty())
            fail("refused without a reason");
        return 0;
    }
    if (size < 7)
        return 0;
    const auto type = static_cast<IqSampleType>(data[1] % 6);
    CarrierSettings settings;
    settings.inputRate = 1000.0 + 8.0 * (data[2] | data[3] << 8);
    settings.audioRate = 4000 * (1 + data[4] % 12);
    settings.bandwidthHz = std::min(12500.0, 0.8 * settings.inputRate);
    settings.offsetHz = static_cast<std::int8_t>(data[5]) / 128.0 * (settings.inputRate - settings.bandwidthHz) / 2.0;
    settings.fixed = data[6] % 2 == 1;
    Bytes bytes(data + 7, size - 7);
    IqFrames frames(InputStream(&bytes), nullptr, type, settings);
    std::size_t made = 0;
    double block[4096];
    for (std::size_t got; (got = frames.readFloats(block, 4096)) > 0;) {
        for (std::size_t i = 0; i < got; i++) {
            if (!std::isfinite(block[i]) || std::fabs(block[i]) > 64.0)
                fail("audio not finite, or far beyond full scale");
        }
        made += got;
    }
    const std::size_t samples = (size - 7) / iqSampleBytes(type);
    const auto expected = static_cast<std::size_t>(std::llround(samples * settings.audioRate / settings.inputRate));
    if (made != expected)
        fail("audio of another length than the samples'");
    if (!frames.failure().empty())
        fail("a failure from bytes in memory");
    return 0;
}
