/*
 * Walks the queued beeps from written_ on, a run at a time: each run, ending at last, waits for
 * enough chunks, is refined from the input's kept bytes, and goes to done_ entry by entry.
 */
#include "beep_output.h"

#include "raw_frames.h"
#include "sample_reader.h"

#include <algorithm>

std::vector<double> StreamLayout::levels(const std::vector<unsigned char>& bytes) const
{
    return converted ? levelsOfFrames(bytes.data(), bytes.size(), bits, rule)
                     : levelsOf(bytes.data(), bytes.size(), static_cast<int>(frameBytes));
}

void BeepOutput::handOn(bool atEnd)
{
    while (written_ < beeps_.size()) {
        const std::size_t last = lastOfBeaconBeep(beeps_, written_, n_, rate_);
        // Until nothing can continue it and its samples are in.
        if (!atEnd && chunks_ * n_ < beeps_[last].lastChunk * n_ + samplesAfterBeep(n_, rate_))
            return;
        std::int64_t from = 0;
        std::int64_t count = 0;
        beepSampleSpan(beeps_, written_, last, n_, rate_, from, count);
        // No further than the data chunk's stated length, as in a file.
        if (dataBytes_ >= 0)
            count = std::clamp<std::int64_t>(dataBytes_ / width_ - from, 0, count);
        long long start = 0;
        const std::vector<unsigned char> bytes =
            input_.kept(dataStart_ + from * width_, static_cast<std::size_t>(count * width_), &start);
        BeepSamples samples;
        // The oldest bytes asked for may be forgotten already, so the first sample's number comes
        // from where the kept ones start.
        samples.first = (start - dataStart_) / width_;
        samples.levels = layout_.levels(bytes);
        refineBeep(beeps_, written_, last, samples, n_, rate_);
        for (; written_ <= last; written_++)
            done_(beeps_[written_]);
    }
    // Written beeps are not needed again.
    if (written_ > 64) {
        // Erasing only past 64 entries spares moving the rest of the vector for each beep;
        // written_ returns to 0 because the indexes shift.
        beeps_.erase(beeps_.begin(), beeps_.begin() + static_cast<long>(written_));
        written_ = 0;
    }
}
