/*
 * Fetches the bytes the input still keeps for a range of frames and turns them into levels.
 */
#include "live_samples.h"

#include "raw_frames.h"
#include "sample_levels.h"

std::vector<double> StreamLayout::levels(const std::vector<unsigned char>& bytes) const
{
    return converted ? levelsOfFrames(bytes.data(), bytes.size(), bits, rule)
                     : levelsOf(bytes.data(), bytes.size(), static_cast<int>(frameBytes));
}

BeepSamples LiveSamples::read(std::int64_t first, std::int64_t count)
{
    const long long width = layout_.frameBytes;
    long long start = 0;
    const std::vector<unsigned char> bytes =
        input_.kept(dataStart_ + first * width, static_cast<std::size_t>(count * width), &start);
    BeepSamples samples;
    samples.whole = true;
    // The kept bytes may begin later than asked: with dataStart_ 44, 2-byte frames and start 1044,
    // first is 500.
    samples.first = (start - dataStart_) / width;
    samples.levels = layout_.levels(bytes);
    return samples;
}
