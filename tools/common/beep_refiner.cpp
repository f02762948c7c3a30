#include "beep_refiner.h"

#include <algorithm>

void BeepRefiner::handOn(bool atEnd)
{
    while (written_ < beeps_.size()) {
        const std::size_t last = lastOfBeaconBeep(beeps_, written_, n_, rate_);
        // Until nothing can continue it and its samples are in.
        if (!atEnd && chunks_ * n_ < beeps_[last].lastChunk * n_ + samplesAfterBeep(n_, rate_))
            break;
        std::int64_t from = 0;
        std::int64_t count = 0;
        beepSampleSpan(beeps_, written_, last, n_, rate_, from, count);
        if (dataSamples_ >= 0)
            count = std::clamp<std::int64_t>(dataSamples_ - from, 0, count);
        refineBeep(beeps_, written_, last, source_.read(from, count), n_, rate_);
        for (; written_ <= last; written_++)
            done_(beeps_[written_]);
    }
    // What the next beep can still read: from its own span on, or for one
    // not yet begun, from the reach before the next chunk.
    std::int64_t needed = chunks_ * n_ - beepReach(n_, rate_);
    if (written_ < beeps_.size()) {
        std::int64_t from = 0;
        std::int64_t count = 0;
        beepSampleSpan(beeps_, written_, written_, n_, rate_, from, count);
        needed = std::min(needed, from);
    }
    source_.forgetBefore(std::max<std::int64_t>(needed, 0));
    // Written beeps are not needed again.
    if (written_ > 64) {
        beeps_.erase(beeps_.begin(), beeps_.begin() + static_cast<long>(written_));
        written_ = 0;
    }
}
