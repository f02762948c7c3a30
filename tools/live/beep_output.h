// satbeep-live --beeps: each beep of the beacon refined from the samples
// kept around it, and its record written once nothing can continue it.
#pragma once

#include "level_rule.h"
#include "live_input.h"
#include "pass_beeps.h"
#include "record_formats.h"
#include "recording.h"
#include "standard_output.h"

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

// Beeps whose records go out when their samples are in.
class BeepOutput {
public:
    BeepOutput(LiveInput& input, const Recording& recording, long long dataStart, const StreamLayout& layout,
               const RecordContext& context, const std::function<void(const PassBeep&)>& publish)
        : input_(input), n_(recording.n()), rate_(recording.sampleRate()), width_(layout.frameBytes),
          dataStart_(dataStart), dataBytes_(recording.dataBytes()), layout_(layout), context_(context),
          publish_(publish)
    {
    }

    // After each whole chunk; false once the records can go out no more.
    bool afterChunk(const ToneRow* row, RecordOutput& out)
    {
        chunks_++;
        if (row != nullptr)
            addRow(beeps_, *row);
        return writeDone(false, out);
    }

    // At the end of the stream: every beep still waiting, with what there is.
    void finish(RecordOutput& out) { writeDone(true, out); }

private:
    bool writeDone(bool atEnd, RecordOutput& out);

    LiveInput& input_;
    WordInt n_;
    std::int32_t rate_;
    long long width_;
    long long dataStart_;
    long long dataBytes_;
    const StreamLayout& layout_;
    const RecordContext& context_;
    const std::function<void(const PassBeep&)>& publish_;
    std::int64_t chunks_ = 0;
    std::vector<PassBeep> beeps_;
    std::size_t written_ = 0;  // beeps whose records are out
};
