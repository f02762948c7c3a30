#include "beep_frequency.h"

#include "exact_trig.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// e^(-i 2 pi f k / rate) for k = 0 .. count - 1: a rotation recurrence,
// restarted from the exact sine and cosine every 64 steps so that its error
// stays far below what matters; the same bits in every build.
void fillPhasors(double frequency, std::int32_t rate, std::size_t count, std::vector<Complex>& out)
{
    out.resize(count);
    const double cyclesPerSample = frequency / rate;
    const auto exactAt = [&](std::size_t k) {
        const double cycles = cyclesPerSample * static_cast<double>(k);
        const double angle = kTwoPi * (cycles - std::floor(cycles));
        return Complex{exactCos(angle), -exactSin(angle)};
    };
    const Complex step = exactAt(1);
    for (std::size_t k = 0; k < count; k++) {
        if (k % 64 == 0) {
            out[k] = exactAt(k);
        } else {
            const Complex& p = out[k - 1];
            out[k] = {p.re * step.re - p.im * step.im, p.re * step.im + p.im * step.re};
        }
    }
}

// |sum of x[k] e^(-i w k)|^2 over [from, to) of the levels.
double power(const std::vector<double>& x, std::size_t from, std::size_t to, double frequency, std::int32_t rate,
             std::vector<Complex>& phasors)
{
    fillPhasors(frequency, rate, to - from, phasors);
    double re = 0.0;
    double im = 0.0;
    for (std::size_t k = from; k < to; k++) {
        re += x[k] * phasors[k - from].re;
        im += x[k] * phasors[k - from].im;
    }
    return re * re + im * im;
}

// The frequency within [low, high] where the periodogram of [from, to)
// peaks: a grid of a quarter of its main lobe's half width, then a
// golden-section search around the best point.
double peakFrequency(const std::vector<double>& x, std::size_t from, std::size_t to, std::int32_t rate, double low,
                     double high, std::vector<Complex>& phasors)
{
    const double resolution = static_cast<double>(rate) / static_cast<double>(to - from);
    const double step = resolution / 4.0;
    double best = low;
    double bestPower = -1.0;
    for (double f = low; f <= high; f += step) {
        const double p = power(x, from, to, f, rate, phasors);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    constexpr double kGolden = 0.6180339887498949;
    double a = best - step;
    double b = best + step;
    double c = b - kGolden * (b - a);
    double d = a + kGolden * (b - a);
    double pc = power(x, from, to, c, rate, phasors);
    double pd = power(x, from, to, d, rate, phasors);
    while (b - a > resolution * 1e-6) {
        if (pc > pd) {
            b = d;
            d = c;
            pd = pc;
            c = b - kGolden * (b - a);
            pc = power(x, from, to, c, rate, phasors);
        } else {
            a = c;
            c = d;
            pc = pd;
            d = a + kGolden * (b - a);
            pd = power(x, from, to, d, rate, phasors);
        }
    }
    return 0.5 * (a + b);
}

// The stretch [start, end) with start in [startLow, startHigh] and end in
// [endLow, endHigh] whose coherent power at the frequency, |sum z|^2 / length,
// is highest: alternately best start for the end and best end for the start.
void findStretch(const std::vector<double>& x, double frequency, std::int32_t rate, std::size_t startLow,
                 std::size_t startHigh, std::size_t endLow, std::size_t endHigh, std::size_t shortest,
                 std::size_t& start, std::size_t& end, std::vector<Complex>& phasors)
{
    fillPhasors(frequency, rate, x.size(), phasors);
    // Prefix sums of the demodulated samples.
    std::vector<Complex> prefix(x.size() + 1);
    for (std::size_t k = 0; k < x.size(); k++)
        prefix[k + 1] = {prefix[k].re + x[k] * phasors[k].re, prefix[k].im + x[k] * phasors[k].im};
    const auto score = [&](std::size_t s, std::size_t e) {
        const double re = prefix[e].re - prefix[s].re;
        const double im = prefix[e].im - prefix[s].im;
        return (re * re + im * im) / static_cast<double>(e - s);
    };
    for (int round = 0; round < 3; round++) {
        double best = -1.0;
        const std::size_t lastStart = std::min(startHigh, end - shortest);
        for (std::size_t s = startLow; s <= lastStart; s++) {
            if (const double v = score(s, end); v > best) {
                best = v;
                start = s;
            }
        }
        best = -1.0;
        for (std::size_t e = std::max(endLow, start + shortest); e <= endHigh; e++) {
            if (const double v = score(start, e); v > best) {
                best = v;
                end = e;
            }
        }
    }
}

}  // namespace

std::int64_t beepReach(WordInt n, std::int32_t sampleRate)
{
    return std::max<std::int64_t>(n, sampleRate / 10);
}

BeepEstimate estimateBeepFrequency(const BeepSamples& samples, std::int64_t firstChunk, std::int64_t lastChunk,
                                   WordInt n, std::int32_t sampleRate, double roughFrequency)
{
    // Without its own mean, so that DC leaks nothing into the tone.
    std::vector<double> x = samples.levels;
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= x.empty() ? 1.0 : static_cast<double>(x.size());
    for (double& v : x)
        v -= mean;

    const auto local = [&](std::int64_t sample) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(sample - samples.first, 0,
                                                                  static_cast<std::int64_t>(x.size())));
    };
    // The whole chunks of the rows hold the tone throughout.
    const std::size_t innerStart = local((firstChunk - 1) * n);
    const std::size_t innerEnd = local(lastChunk * n);
    if (innerEnd <= innerStart + 4)
        return {roughFrequency, (firstChunk - 1) * n, lastChunk * n};

    std::vector<Complex> phasors;
    const double bin = static_cast<double>(sampleRate) / n;
    double frequency = peakFrequency(x, innerStart, innerEnd, sampleRate, roughFrequency - 1.5 * bin,
                                     roughFrequency + 1.5 * bin, phasors);
    // The tone reaches into the chunks on either side (all of a beep may lie
    // there when only its first or last chunk made a row), and a beep shorter
    // than a chunk fills only part of its chunk: the stretch may grow by the
    // reach on either side, or shrink to a quarter of the rows' chunks. Each
    // round's frequency sharpens the next round's stretch, until it holds.
    const std::int64_t margin = beepReach(n, sampleRate);
    const std::size_t shortest = std::max<std::size_t>((innerEnd - innerStart) / 4, 8);
    const std::size_t startLow = local((firstChunk - 1) * n - margin);
    const std::size_t endHigh = local(lastChunk * n + margin);
    std::size_t start = innerStart;
    std::size_t end = innerEnd;
    for (int round = 0; round < 8; round++) {
        const std::size_t lastStart = start;
        const std::size_t lastEnd = end;
        findStretch(x, frequency, sampleRate, startLow, innerEnd - shortest, innerStart + shortest, endHigh, shortest,
                    start, end, phasors);
        const double resolution = static_cast<double>(sampleRate) / static_cast<double>(end - start);
        frequency = peakFrequency(x, start, end, sampleRate, frequency - 2 * resolution, frequency + 2 * resolution,
                                  phasors);
        if (round > 0 && start == lastStart && end == lastEnd)
            break;
    }
    return {frequency, samples.first + static_cast<std::int64_t>(start), samples.first + static_cast<std::int64_t>(end)};
}
