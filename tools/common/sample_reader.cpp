/*
 * Reads any range of a recording's samples as centred levels. open() notes where the data starts
 * and how long it is, and read() turns a sample range into bytes and goes there. Without
 * input_.levels it seeks in the file; with it, it can only read on, and position_ tracks how far
 * it has come. A failed step returns no levels, and a short read returns those that arrived.
 */
#include "sample_reader.h"

#include "heap.h"
#include "sample_level.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::vector<double> levelsOf(const unsigned char* bytes, std::size_t count, int width)
{
    const std::size_t samples = count / static_cast<std::size_t>(width);
    std::vector<double> levels(samples);
    for (std::size_t i = 0; i < samples; i++)
        levels[i] = width == 1 ? sampleLevel<1>(bytes + i) : sampleLevel<2>(bytes + 2 * i);
    return levels;
}

SampleReader::~SampleReader()
{
    close();
}

void SampleReader::close()
{
    closeToolInput(input_);
}

std::string SampleReader::open(const std::string& path, const ChannelChoice& channel)
{
    close();
    path_ = path;
    channel_ = channel;
    position_ = 0;
    if (std::string failure = openToolInput(path, channel, input_); !failure.empty())
        return failure;
    // With levels set, positions count from the first converted byte; otherwise they are file
    // offsets, and the samples begin after the header.
    dataStart_ = input_.levels != nullptr ? 0 : input_.wav.input.position();
    dataBytes_ = input_.wav.dataBounded ? static_cast<long long>(input_.wav.dataBytesLeft) : -1;
    return {};
}

BeepSamples SampleReader::read(std::int64_t first, std::int64_t count)
{
    BeepSamples out;
    first = std::max<std::int64_t>(first, 0);
    out.first = first;
    if (!input_.wav.input.isOpen())
        return out;
    const int width = sampleBytes(input_.wav);
    long long bytes = count * width;
    // Cuts the range at the end of the data: with 1000 bytes of 2-byte samples, 20 samples from
    // 490 leave 1000 - 980 = 20 bytes, or 10 samples. A start past the end gives 0.
    if (dataBytes_ >= 0)
        bytes = std::clamp<long long>(dataBytes_ - first * width, 0, bytes);
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    if (bytes == 0)
        return out;
    const long long target = dataStart_ + first * width;
    if (input_.levels == nullptr) {
        if (fseeko(input_.wav.input.file(), target, SEEK_SET) != 0)
            return out;
    } else {
        // Forward by reading; back by starting again.
        if (target < position_ && !open(path_, channel_).empty())
            return out;
        std::vector<unsigned char> skipped(1 << 16);
        while (position_ < target) {
            const auto step = static_cast<std::size_t>(std::min<long long>(target - position_, 1 << 16));
            const std::size_t got = input_.wav.input.read(skipped.data(), step);
            position_ += static_cast<long long>(got);
            if (got < step)
                return out;
        }
    }
    // Fewer bytes than asked for shrink the buffer, so no zeros left from its creation pass for
    // samples.
    raw.resize(input_.wav.input.read(raw.data(), raw.size()));
    position_ += static_cast<long long>(raw.size());
    out.levels = levelsOf(raw.data(), raw.size(), width);
    return out;
}
