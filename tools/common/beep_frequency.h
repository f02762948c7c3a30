// The tone frequency of a whole beep, finer than the FFT's bins: the
// report's rows give a beep's pitch in steps of one bin (43 Hz at 11025 Hz
// and N = 256); the beep's own samples, from its start to its end, pin it
// down to a fraction of a hertz.
#pragma once

#include "target.h"

#include <cstdint>
#include <vector>

struct BeepSamples {
    std::vector<double> levels;  // centred sample levels
    std::int64_t first = 0;      // the recording's sample number of levels[0]
    // Every level a whole number within 16 bits, as a recording's samples
    // are: their sum is then exact in any order.
    bool whole = false;
};

struct BeepEstimate {
    double frequency = 0.0;  // Hz
    std::int64_t start = 0;  // the tone's first sample, as found
    std::int64_t end = 0;    // one past its last
};

// How far beyond its tone chunks a beep's tone may reach: a chunk, or
// 100 ms (longer than a beep) if that is more.
std::int64_t beepReach(WordInt n, std::int32_t sampleRate);

// The chunks a beep's rows name (firstChunk .. lastChunk, 1-based, of n
// samples) and the samples around them: beepReach() on either side, as far
// as the recording has them. roughFrequency is the rows' bin frequency.
//
// The estimate maximises the periodogram of the beep's samples (the
// maximum-likelihood estimate of one tone's frequency in noise that is
// locally white), over the stretch where the tone is: its start and end are
// found as the stretch whose coherent power at the tone's frequency stands
// highest above what its length alone would give.
BeepEstimate estimateBeepFrequency(const BeepSamples& samples, std::int64_t firstChunk, std::int64_t lastChunk,
                                   WordInt n, std::int32_t sampleRate, double roughFrequency);
