// satbeep-live's samples as the beeps' refiner reads them: from the bytes
// its input keeps around the latest beeps, through the stream's layout.
#pragma once

#include "beep_refiner.h"
#include "level_rule.h"
#include "live_input.h"

#include <cstdint>
#include <vector>

// How the stream's bytes become the decoder's samples: as they are (a mono
// WAV stream, mono 8- or 16-bit raw audio), or frames through the level rule.
struct StreamLayout {
    long long frameBytes = 2;
    bool converted = false;
    int bits = 16;
    LevelRule rule;

    std::vector<double> levels(const std::vector<unsigned char>& bytes) const;
};

// The samples of frames from `dataStart` on, as far as the input keeps them.
class LiveSamples final : public BeepSampleSource {
public:
    LiveSamples(const LiveInput& input, long long dataStart, const StreamLayout& layout)
        : input_(input), dataStart_(dataStart), layout_(layout)
    {
    }
    BeepSamples read(std::int64_t first, std::int64_t count) override;

private:
    const LiveInput& input_;
    long long dataStart_;
    const StreamLayout& layout_;
};
