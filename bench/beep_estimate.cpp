// beep_estimate: the fine estimate of one beep's frequency, its time per
// beep and its accuracy against the Cramer-Rao bound.
//   beep_estimate speed  [Google Benchmark options]: the time to estimate a
//       300 ms beep in noise at 8000, 11025, 22050 and 48000 Hz, N = 256 and
//       1024, as satbeep-csv --beeps does for each beep.
//   beep_estimate bound [TRIALS]: on beeps of known length in white Gaussian
//       noise, the RMS error of the estimate over TRIALS beeps (default 400)
//       against the bound for one tone, 12 fs^2 / ((2 pi)^2 eta L (L^2 - 1)),
//       eta = A^2 / (2 sigma^2), at each rate: their ratio is what matters.
#include "beep_frequency.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct Beep {
    BeepSamples samples;
    std::int64_t firstChunk = 0;
    std::int64_t lastChunk = 0;
    double rough = 0.0;
    double frequency = 0.0;
};

// A beep of `seconds` from sample `start` in a stretch of `total` samples,
// amplitude A, over white Gaussian noise of deviation sigma; the chunks
// wholly inside it and the bin frequency nearest the tone, as the report
// would give them.
Beep makeBeep(std::int32_t rate, WordInt n, double frequency, double seconds, double amplitude, double sigma,
              std::mt19937_64& random)
{
    Beep beep;
    const auto length = static_cast<std::int64_t>(std::llround(seconds * rate));
    const std::int64_t reach = beepReach(n, rate);
    const std::int64_t start = 3 * n + reach + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
    const std::int64_t total = start + length + reach + 3 * n;
    std::normal_distribution<double> noise(0.0, sigma);
    std::uniform_real_distribution<double> phase(0.0, 2 * kPi);
    const double phi = phase(random);
    beep.samples.first = 0;
    beep.samples.levels.resize(static_cast<std::size_t>(total));
    for (std::int64_t k = 0; k < total; k++) {
        const double tone =
            k >= start && k < start + length ? amplitude * std::cos(2 * kPi * frequency * k / rate + phi) : 0.0;
        beep.samples.levels[static_cast<std::size_t>(k)] = tone + noise(random);
    }
    beep.firstChunk = (start + n - 1) / n + 1;
    beep.lastChunk = (start + length) / n;
    const double bin = static_cast<double>(rate) / n;
    beep.rough = std::round(frequency / bin) * bin;
    beep.frequency = frequency;
    return beep;
}

void estimateSpeed(benchmark::State& state)
{
    const auto rate = static_cast<std::int32_t>(state.range(0));
    const auto n = static_cast<WordInt>(state.range(1));
    std::mt19937_64 random(static_cast<std::uint64_t>(rate + n));
    std::vector<Beep> beeps;
    for (int i = 0; i < 16; i++)
        beeps.push_back(makeBeep(rate, n, 700.0 + 37.3 * i, 0.300, 3000.0, 1500.0, random));
    std::size_t i = 0;
    for (auto _ : state) {
        const Beep& b = beeps[i++ % beeps.size()];
        benchmark::DoNotOptimize(estimateBeepFrequency(b.samples, b.firstChunk, b.lastChunk, n, rate, b.rough));
    }
    state.SetLabel("one 300 ms beep");
}
BENCHMARK(estimateSpeed)
    ->ArgsProduct({{8000, 11025, 22050, 48000}, {256, 1024}})
    ->ArgNames({"rate", "N"})
    ->Unit(benchmark::kMicrosecond);

int bound(int trials)
{
    std::printf("%8s %6s %10s %12s %12s %7s\n", "rate", "L", "eta", "rms_hz", "crb_rms_hz", "ratio");
    for (const std::int32_t rate : {8000, 11025, 22050, 48000}) {
        const WordInt n = 256;
        const double seconds = 0.300;
        const double amplitude = 2000.0;
        const double sigma = 2000.0;  // eta = 1/2: -3 dB per sample
        std::mt19937_64 random(static_cast<std::uint64_t>(rate));
        double squares = 0.0;
        for (int t = 0; t < trials; t++) {
            const double frequency = 600.0 + 800.0 * (t + 0.5) / trials;
            const Beep b = makeBeep(rate, n, frequency, seconds, amplitude, sigma, random);
            const BeepEstimate e = estimateBeepFrequency(b.samples, b.firstChunk, b.lastChunk, n, rate, b.rough);
            squares += (e.frequency - frequency) * (e.frequency - frequency);
        }
        const double length = std::llround(seconds * rate);
        const double eta = amplitude * amplitude / (2 * sigma * sigma);
        const double crb = 12.0 * rate * rate / (4 * kPi * kPi * eta * length * (length * length - 1));
        const double rms = std::sqrt(squares / trials);
        std::printf("%8d %6.0f %10.3f %12.6f %12.6f %7.3f\n", rate, length, eta, rms, std::sqrt(crb),
                    rms / std::sqrt(crb));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "bound") == 0)
        return bound(argc >= 3 ? std::atoi(argv[2]) : 400);
    if (argc >= 2 && std::strcmp(argv[1], "speed") == 0) {
        argv[1] = argv[0];
        argc--;
        argv++;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
