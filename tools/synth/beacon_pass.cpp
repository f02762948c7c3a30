#include "beacon_pass.h"

#include "exact_trig.h"
#include "temperature.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Irwin-Hall: twelve uniforms make a unit normal closely enough, with
    // nothing but additions (no library log or cos to differ by machine).
    double normal()
    {
        double sum = 0.0;
        for (int i = 0; i < 12; i++)
            sum += uniform();
        return sum - 6.0;
    }
};

// A sine of any phase through the exact sine, which takes [0, 4*pi).
double sineOfPhase(double cycles)
{
    return exactSin(kTwoPi * (cycles - std::floor(cycles)));
}

}  // namespace

double frequencyForTemperature(double temperature)
{
    // The cubic rises everywhere (its derivative has no real root).
    double low = 0.0, high = 5000.0;
    for (int i = 0; i < 200; i++) {
        const double mid = 0.5 * (low + high);
        (temperatureCubic(mid) < temperature ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

std::vector<double> driftingTemperatures(double start, double drift, int count)
{
    std::vector<double> temperatures;
    for (int i = 0; i < count; i++)
        temperatures.push_back(count > 1 ? start + drift * i / (count - 1) : start);
    return temperatures;
}

GeneratedPass synthesisePass(const PassPlan& plan)
{
    const double rate = plan.sampleRate;
    const double fullScale = plan.bitsPerSample == 8 ? 127.0 : 32767.0;
    const double noiseRms = plan.noiseLevel * fullScale;
    const double toneAmplitude = std::sqrt(2.0) * noiseRms * std::pow(10.0, plan.snrDb / 20.0);

    GeneratedPass pass;
    std::int64_t at = std::llround(plan.leadInSeconds * rate);
    const std::int64_t beepSamples = std::llround(plan.beepSeconds * rate);
    const std::int64_t gapSamples = std::llround(plan.gapSeconds * rate);
    for (double t : plan.temperatures) {
        pass.beeps.push_back({t, frequencyForTemperature(t), at, at + beepSamples});
        at += beepSamples + gapSamples;
    }
    const std::int64_t total = plan.temperatures.empty() ? std::llround(plan.noiseOnlySeconds * rate)
                                                         : at - gapSamples + std::llround(plan.tailSeconds * rate);

    Random random{plan.seed};
    pass.samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)));
    // A demodulator's noise rises with frequency (the receiver's de-emphasis
    // keeps it from rising much): 1.5 w[i] - 0.5 w[i-1] of white noise w has
    // an amplitude spectrum rising from 1 at DC to 2 at half the sample rate,
    // and an RMS of sqrt(2.5) times that of w.
    double previousWhite = random.normal();
    const double ramp = 0.002 * rate;  // 2 ms rise and fall: no clicks
    std::size_t beep = 0;
    double cycles = 0.0;
    for (std::int64_t i = 0; i < total; i++) {
        const double white = random.normal();
        double v = (1.5 * white - 0.5 * previousWhite) / std::sqrt(2.5) * noiseRms + plan.dcLevel * fullScale;
        previousWhite = white;

        while (beep < pass.beeps.size() && i >= pass.beeps[beep].endSample)
            beep++;
        if (beep < pass.beeps.size() && i >= pass.beeps[beep].firstSample) {
            const BeepRecord& b = pass.beeps[beep];
            const double progress = total > 1 ? static_cast<double>(i) / static_cast<double>(total - 1) : 0.0;
            const double frequency = b.frequency + plan.dopplerHz * (1.0 - 2.0 * progress);
            cycles += frequency / rate;
            const double edge = static_cast<double>(std::min(i - b.firstSample, b.endSample - 1 - i));
            const double envelope = std::min(1.0, (edge + 1.0) / ramp);
            v += toneAmplitude * envelope * sineOfPhase(cycles);
        }
        const double level = std::clamp(std::nearbyint(v), -fullScale - 1.0, fullScale);
        pass.samples[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(level);
    }
    return pass;
}

const BeepRecord* beepOverlapping(const GeneratedPass& pass, std::int64_t first, std::int64_t end)
{
    const BeepRecord* best = nullptr;
    std::int64_t most = 0;
    for (const BeepRecord& b : pass.beeps) {
        const std::int64_t overlap = std::min(b.endSample, end) - std::max(b.firstSample, first);
        if (overlap > most) {
            most = overlap;
            best = &b;
        }
    }
    return best;
}
