// The beeps of a decoder run, one record each: the report's rows grouped as
// the report groups them, with the tone's fine frequency and temperature
// from the beep's own samples.
#pragma once

#include "beep_frequency.h"
#include "start_time.h"
#include "level_rule.h"
#include "tone_analysis.h"

#include <cstdint>
#include <string>
#include <vector>

struct PassBeep {
    std::int64_t beep = 0;        // the report's beep number
    std::int64_t firstChunk = 0;  // its first and last tone chunk
    std::int64_t lastChunk = 0;
    float snrDb = 0.0f;         // the best SNR of its rows
    float binFrequency = 0.0f;  // the frequency of that row, as the report gives it
    double frequency = 0.0;     // the fine estimate, Hz
    double temperature = 0.0;   // by the beacon's cubic from the fine frequency
};

// A report row into the beeps: it starts a new beep or extends the last.
void addRow(std::vector<PassBeep>& beeps, const ToneRow& row);

// Whether a beep of the report continues the beacon's beep of the one
// before it: a chunk below the threshold splits one beep of the beacon into
// two of the report, at most 50 ms apart; the beacon's own beeps are far
// further apart.
bool continuesBeep(const PassBeep& before, const PassBeep& after, WordInt n, std::int32_t sampleRate);

// The last of the report's beeps from `first` on that make one beep of the
// beacon with it (of those found so far).
std::size_t lastOfBeaconBeep(const std::vector<PassBeep>& beeps, std::size_t first, WordInt n, std::int32_t sampleRate);

// Which samples the fine estimate of the beacon's beep made of beeps
// [first, last] of the report reads: [from, from + count).
void beepSampleSpan(const std::vector<PassBeep>& beeps, std::size_t first, std::size_t last, WordInt n,
                    std::int32_t sampleRate, std::int64_t& from, std::int64_t& count);

// The fine frequency and its temperature of that beep of the beacon, from
// those samples, given to each of the report's beeps it is made of.
void refineBeep(std::vector<PassBeep>& beeps, std::size_t first, std::size_t last, const BeepSamples& samples,
                WordInt n, std::int32_t sampleRate);

// How long after its last tone chunk a beep's record can be written: by
// then no continuation can start and its samples have arrived.
std::int64_t samplesAfterBeep(WordInt n, std::int32_t sampleRate);
