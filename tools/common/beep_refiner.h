// The beeps of a pass refined as the pass goes: each beep of the beacon
// (the report's beeps that make it) is measured over its own samples and
// some on either side once nothing can continue it and those samples are
// in, then handed on. The one refiner of every tool: the file tools take
// the samples from what the decoder's pass read, satbeep-live from what
// its input keeps.
#pragma once

#include "pass_beeps.h"
#include "tone_analysis.h"

#include <cstdint>
#include <functional>
#include <vector>

// Where a refiner finds the samples it measures.
class BeepSampleSource {
public:
    // Samples first .. first + count - 1 as levels, as far as they are kept.
    virtual BeepSamples read(std::int64_t first, std::int64_t count) = 0;
    // Samples before `first` are not needed again.
    virtual void forgetBefore(std::int64_t first) { (void)first; }

protected:
    ~BeepSampleSource() = default;
};

class BeepRefiner {
public:
    // `dataSamples`: how many samples the data chunk states, or -1 where it
    // runs to the end; no sample past it is read, as in a file.
    BeepRefiner(WordInt n, std::int32_t sampleRate, std::int64_t dataSamples, BeepSampleSource& source,
                const std::function<void(const PassBeep&)>& done)
        : n_(n), rate_(sampleRate), dataSamples_(dataSamples), source_(source), done_(done)
    {
    }

    // After each whole chunk, with its row if it has one.
    void afterChunk(const ToneRow* row)
    {
        chunks_++;
        if (row != nullptr)
            addRow(beeps_, *row);
        handOn(false);
    }

    // At the end of the pass: every beep still waiting, with what there is.
    void finish() { handOn(true); }

private:
    void handOn(bool atEnd);

    WordInt n_;
    std::int32_t rate_;
    std::int64_t dataSamples_;
    BeepSampleSource& source_;
    const std::function<void(const PassBeep&)>& done_;
    std::int64_t chunks_ = 0;
    std::vector<PassBeep> beeps_;
    std::size_t written_ = 0;  // beeps handed on
};
