// A synthetic beacon pass: beeps whose pitch encodes temperatures, over
// noise shaped like an FM demodulator's, as integer sample levels.
#pragma once

#include <cstdint>
#include <vector>

struct PassPlan {
    std::int32_t sampleRate = 11025;
    int bitsPerSample = 8;
    double leadInSeconds = 2.0;
    double beepSeconds = 0.07;
    double gapSeconds = 0.93;
    double tailSeconds = 2.0;
    std::vector<double> temperatures;  // one beep each; none: noise only
    double noiseOnlySeconds = 60.0;    // the length of a recording without beeps
    double snrDb = 3.0;                // tone RMS over noise RMS, whole band
    double noiseLevel = 0.05;          // noise RMS as a fraction of full scale
    double dopplerHz = 0.0;            // pitch offset: +d at the start, -d at the end
    double dcLevel = 0.0;              // DC offset as a fraction of full scale
    std::uint64_t seed = 1;
};

struct BeepRecord {
    double temperature;
    double frequency;          // before Doppler
    std::int64_t firstSample;  // first sample of the beep
    std::int64_t endSample;    // one past its last sample
};

struct GeneratedPass {
    std::vector<std::int32_t> samples;  // centred levels: -128..127 or -32768..32767
    std::vector<BeepRecord> beeps;
};

// The same plan (seed included) gives the same samples every time: exact
// IEEE arithmetic, the project's correctly rounded sine, and one library
// pow for the tone's amplitude.
GeneratedPass synthesisePass(const PassPlan& plan);

// The tone frequency that the decoder's cubic turns into `temperature`.
double frequencyForTemperature(double temperature);

// Temperatures from `start`, changing evenly by `drift` in all over `count` beeps.
std::vector<double> driftingTemperatures(double start, double drift, int count);

// The synthesised beep that overlaps samples [first, end) most, or nullptr
// when none does: what a decoded beep is compared with.
const BeepRecord* beepOverlapping(const GeneratedPass& pass, std::int64_t first, std::int64_t end);
