/*
 * Keeps a sliding stretch of the sample bytes the decoder reads. The input's tap calls took(),
 * which appends; KeptSamples asks for a range in samples and gets levels back. Positions count
 * from the first byte followed, and first_ moves up as old bytes are dropped.
 */
#include "sample_keeper.h"

#include "sample_levels.h"

#include <algorithm>

void SampleKeeper::took(void* self, const unsigned char* bytes, std::size_t count)
{
    auto& keeper = *static_cast<SampleKeeper*>(self);
    keeper.bytes_.insert(keeper.bytes_.end(), bytes, bytes + count);
}

std::vector<unsigned char> SampleKeeper::kept(long long from, std::size_t count, long long* start) const
{
    const long long end = first_ + static_cast<long long>(bytes_.size());
    // Both ends are clamped to what is held. With positions 100 to 150 kept, 30 bytes from 90 give
    // the 20 from 100 to 120, and *start is 100.
    const long long begin = std::clamp(from, first_, end);
    *start = begin;
    const long long last = std::clamp(from + static_cast<long long>(count), begin, end);
    return std::vector<unsigned char>(bytes_.begin() + (begin - first_), bytes_.begin() + (last - first_));
}

BeepSamples KeptSamples::read(std::int64_t first, std::int64_t count)
{
    long long start = 0;
    const std::vector<unsigned char> bytes =
        keeper_.kept(first * width_, static_cast<std::size_t>(count * width_), &start);
    BeepSamples samples;
    samples.whole = true;
    samples.first = start / width_;
    samples.levels = levelsOf(bytes.data(), bytes.size(), width_);
    return samples;
}

void SampleKeeper::forgetBefore(long long position)
{
    const long long dead = std::min(position, first_ + static_cast<long long>(bytes_.size())) - first_;
    // Only once the dead part is large and most of the buffer: each byte is
    // moved a bounded number of times.
    if (dead < (1 << 20) || static_cast<std::size_t>(dead) < bytes_.size() / 2)
        return;
    bytes_.erase(bytes_.begin(), bytes_.begin() + dead);
    first_ += dead;
}
