// satbeep-live --beeps: each beep of the beacon refined from the samples
// kept around it, and its record written once nothing can continue it.
#pragma once

#include "level_rule.h"
#include "live_input.h"
#include "pass_beeps.h"
#include "recording.h"

#include <cstdint>
#include <functional>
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

// Beeps handed on (to `done`) once their samples are in.
class BeepOutput {
public:
    BeepOutput(LiveInput& input, const Recording& recording, long long dataStart, const StreamLayout& layout,
               const std::function<void(const PassBeep&)>& done)
        : input_(input), n_(recording.n()), rate_(recording.sampleRate()), width_(layout.frameBytes),
          dataStart_(dataStart), dataBytes_(recording.dataBytes()), layout_(layout), done_(done)
    {
    }

    // After each whole chunk.
    void afterChunk(const ToneRow* row)
    {
        chunks_++;
        if (row != nullptr)
            addRow(beeps_, *row);
        handOn(false);
    }

    // At the end of the stream: every beep still waiting, with what there is.
    void finish() { handOn(true); }

private:
    void handOn(bool atEnd);

    LiveInput& input_;
    WordInt n_;
    std::int32_t rate_;
    long long width_;
    long long dataStart_;
    long long dataBytes_;
    const StreamLayout& layout_;
    const std::function<void(const PassBeep&)>& done_;
    std::int64_t chunks_ = 0;
    std::vector<PassBeep> beeps_;
    std::size_t written_ = 0;  // beeps handed on
};
