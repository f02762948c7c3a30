#include "sample_reader.h"

#include "heap.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::vector<double> levelsOf(const unsigned char* bytes, std::size_t count, int width)
{
    const std::size_t samples = count / static_cast<std::size_t>(width);
    std::vector<double> levels(samples);
    for (std::size_t i = 0; i < samples; i++) {
        levels[i] = width == 1 ? bytes[i] - 128.0 : static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return levels;
}

SampleReader::~SampleReader()
{
    if (wav_.file != nullptr)
        closeStream(wav_.file);
}

std::string SampleReader::open(const std::string& path)
{
    wav_.file = openStream(path.c_str(), "rb");
    if (wav_.file == nullptr)
        return "Cannot open inputfile";
    if (const char* failure = readWavHeader(wav_))
        return failure;
    dataStart_ = ftello(wav_.file);
    dataBytes_ = wav_.dataBounded ? static_cast<long long>(wav_.dataBytesLeft) : -1;
    return {};
}

BeepSamples SampleReader::read(std::int64_t first, std::int64_t count)
{
    BeepSamples out;
    first = std::max<std::int64_t>(first, 0);
    out.first = first;
    const int width = sampleBytes(wav_);
    long long bytes = count * width;
    if (dataBytes_ >= 0)
        bytes = std::clamp<long long>(dataBytes_ - first * width, 0, bytes);
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    if (bytes == 0 || fseeko(wav_.file, dataStart_ + first * width, SEEK_SET) != 0)
        return out;
    raw.resize(std::fread(raw.data(), 1, raw.size(), wav_.file));
    out.levels = levelsOf(raw.data(), raw.size(), width);
    return out;
}
