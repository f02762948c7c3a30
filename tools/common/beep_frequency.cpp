#include "beep_frequency.h"

#include "exact_dft.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

using exactdft::Complex;
using exactdft::phasor;
using exactdft::times;
using exactdft::transform;

// Rotations restart from the exact sine and cosine this often, so that the
// recurrence's error stays far below what matters; the same bits in every
// build.
constexpr std::size_t kRestart = 4096;

// e^(-i 2 pi f k / rate) for k = 0 .. count - 1, by rotation: four
// interleaved chains, each rotating by four steps.
void fillPhasors(double frequency, std::int32_t rate, std::size_t count, std::vector<Complex>& out)
{
    constexpr std::size_t kLanes = 4;
    out.resize(count);
    const double cyclesPerSample = frequency / rate;
    const Complex step = phasor(cyclesPerSample, static_cast<double>(kLanes));
    for (std::size_t k = 0; k < count; k++)
        out[k] = k % kRestart < kLanes ? phasor(cyclesPerSample, static_cast<double>(k)) : times(out[k - kLanes], step);
}

// The periodogram's value and its first two derivatives come from three
// sums over the stretch, with the index counted from its centre c:
// s_j = sum of x[k] (k - c)^j e^(-i w (k - c)).
struct Moments {
    Complex s0, s1, s2;
};

Moments moments(const std::vector<double>& x, std::size_t from, std::size_t to, double frequency, std::int32_t rate)
{
    // Four samples at a time, each lane with its own rotation by four steps
    // and its own sums, added at the end: no long chain of dependent steps,
    // and lanes the compiler may keep side by side (each lane's operations
    // and their order stay the same, so do the bits).
    constexpr std::size_t kLanes = 4;
    const double centre = 0.5 * static_cast<double>(to - from - 1);
    const double cyclesPerSample = frequency / rate;
    const Complex step = phasor(cyclesPerSample, static_cast<double>(kLanes));
    double pr[kLanes] = {}, pi[kLanes] = {};
    double s0r[kLanes] = {}, s0i[kLanes] = {}, s1r[kLanes] = {}, s1i[kLanes] = {}, s2r[kLanes] = {}, s2i[kLanes] = {};
    const std::size_t length = to - from;
    const std::size_t whole = length - length % kLanes;
    const double* samples = x.data() + from;
    for (std::size_t k = 0; k < whole; k += kLanes) {
        if (k % kRestart == 0) {
            for (std::size_t l = 0; l < kLanes; l++) {
                const Complex p = phasor(cyclesPerSample, static_cast<double>(k + l) - centre);
                pr[l] = p.re;
                pi[l] = p.im;
            }
        } else {
            for (std::size_t l = 0; l < kLanes; l++) {
                const double re = pr[l] * step.re - pi[l] * step.im;
                const double im = pr[l] * step.im + pi[l] * step.re;
                pr[l] = re;
                pi[l] = im;
            }
        }
        for (std::size_t l = 0; l < kLanes; l++) {
            const double offset = static_cast<double>(k + l) - centre;
            const double zr = samples[k + l] * pr[l];
            const double zi = samples[k + l] * pi[l];
            s0r[l] += zr;
            s0i[l] += zi;
            const double wr = offset * zr;
            const double wi = offset * zi;
            s1r[l] += wr;
            s1i[l] += wi;
            s2r[l] += offset * wr;
            s2i[l] += offset * wi;
        }
    }
    Moments m;
    for (std::size_t l = 0; l < kLanes; l++) {
        m.s0.re += s0r[l];
        m.s0.im += s0i[l];
        m.s1.re += s1r[l];
        m.s1.im += s1i[l];
        m.s2.re += s2r[l];
        m.s2.im += s2i[l];
    }
    // The last few samples, each from its exact phasor.
    for (std::size_t k = whole; k < length; k++) {
        const double offset = static_cast<double>(k) - centre;
        const Complex p = phasor(cyclesPerSample, offset);
        const double zr = samples[k] * p.re;
        const double zi = samples[k] * p.im;
        m.s0.re += zr;
        m.s0.im += zi;
        m.s1.re += offset * zr;
        m.s1.im += offset * zi;
        m.s2.re += offset * offset * zr;
        m.s2.im += offset * offset * zi;
    }
    return m;
}

// Where in [low, high] the periodogram of [from, to) peaks, to within a
// quarter of its main lobe's half width: the stretch moved down by the
// band's centre, summed in blocks short enough that the band passes almost
// unweakened, and transformed with room for four points per lobe.
double coarsePeak(const std::vector<double>& x, std::size_t from, std::size_t to, std::int32_t rate, double low,
                  double high)
{
    const std::size_t length = to - from;
    const double centre = 0.5 * (low + high);
    const double width = high - low;
    const auto block = static_cast<std::size_t>(
        std::clamp(std::floor(rate / (2.5 * width)), 1.0, std::max(1.0, static_cast<double>(length) / 8.0)));
    const std::size_t blocks = (length + block - 1) / block;
    std::size_t size = 1;
    while (size < 4 * blocks * 1 || static_cast<double>(size) * block < 4.0 * static_cast<double>(length))
        size *= 2;
    static thread_local std::vector<Complex> y;
    y.assign(size, Complex{});
    static thread_local std::vector<Complex> phasors;
    fillPhasors(centre, rate, length, phasors);
    for (std::size_t k = 0; k < length; k++) {
        Complex& sum = y[k / block];
        sum.re += x[from + k] * phasors[k].re;
        sum.im += x[from + k] * phasors[k].im;
    }
    transform(y);
    const double spacing = static_cast<double>(rate) / (static_cast<double>(block) * static_cast<double>(size));
    const auto reach = static_cast<std::ptrdiff_t>(std::floor(0.5 * width / spacing));
    std::ptrdiff_t best = 0;
    double bestPower = -1.0;
    for (std::ptrdiff_t m = -reach; m <= reach; m++) {
        const Complex& v =
            y[static_cast<std::size_t>((m + static_cast<std::ptrdiff_t>(size)) % static_cast<std::ptrdiff_t>(size))];
        if (const double pw = v.re * v.re + v.im * v.im; pw > bestPower) {
            bestPower = pw;
            best = m;
        }
    }
    return centre + static_cast<double>(best) * spacing;
}

// The periodogram's peak near `guess`, within [low, high] and half a lobe
// of the guess: Newton's steps on its derivative, kept inside a bracket
// that halves whenever a step would leave it.
double refinePeak(const std::vector<double>& x, std::size_t from, std::size_t to, std::int32_t rate, double guess,
                  double low, double high)
{
    const double resolution = static_cast<double>(rate) / static_cast<double>(to - from);
    double f = guess;
    double a = std::max(low, f - resolution / 2);
    double b = std::min(high, f + resolution / 2);
    const double perHz = kTwoPi / rate;
    for (int iteration = 0; iteration < 40; iteration++) {
        const Moments m = moments(x, from, to, f, rate);
        // P = |s0|^2; dP/dw = 2 Im(conj(s0) s1); d2P/dw2 = 2 (|s1|^2 - Re(conj(s0) s2)).
        const double slope = 2 * (m.s0.re * m.s1.im - m.s0.im * m.s1.re) * perHz;
        const double curve =
            2 * (m.s1.re * m.s1.re + m.s1.im * m.s1.im - (m.s0.re * m.s2.re + m.s0.im * m.s2.im)) * perHz * perHz;
        if (slope > 0)
            a = f;
        else
            b = f;
        double next = curve < 0 ? f - slope / curve : 0.5 * (a + b);
        if (!(next > a && next < b))
            next = 0.5 * (a + b);
        // Newton's error squares with each step: a step this small leaves
        // far less than the millionth of a lobe the estimate is given to.
        const bool settled = std::fabs(next - f) < resolution * 1e-4 || b - a < resolution * 1e-7;
        f = next;
        if (settled)
            break;
    }
    return f;
}

// The frequency within [low, high] where the periodogram of [from, to) peaks.
double peakFrequency(const std::vector<double>& x, std::size_t from, std::size_t to, std::int32_t rate, double low,
                     double high)
{
    return refinePeak(x, from, to, rate, coarsePeak(x, from, to, rate, low, high), low, high);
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
    // Kept from one call to the next: a large buffer that comes back to the
    // system after each beep costs its pages' faults again for the next.
    static thread_local std::vector<Complex> prefix;
    prefix.resize(x.size() + 1);
    prefix[0] = {};
    for (std::size_t k = 0; k < x.size(); k++)
        prefix[k + 1] = {prefix[k].re + x[k] * phasors[k].re, prefix[k].im + x[k] * phasors[k].im};
    // |sum|^2 / length, compared without dividing: a / m > b / n when a n > b m.
    const auto power = [&](std::size_t s, std::size_t e) {
        const double re = prefix[e].re - prefix[s].re;
        const double im = prefix[e].im - prefix[s].im;
        return re * re + im * im;
    };
    for (int round = 0; round < 3; round++) {
        const std::size_t roundStart = start;
        const std::size_t roundEnd = end;
        double best = -1.0;
        double bestLength = 1.0;
        const std::size_t lastStart = std::min(startHigh, end - shortest);
        for (std::size_t s = startLow; s <= lastStart; s++) {
            const double v = power(s, end);
            const auto length = static_cast<double>(end - s);
            if (v * bestLength > best * length) {
                best = v;
                bestLength = length;
                start = s;
            }
        }
        best = -1.0;
        bestLength = 1.0;
        for (std::size_t e = std::max(endLow, start + shortest); e <= endHigh; e++) {
            const double v = power(start, e);
            const auto length = static_cast<double>(e - start);
            if (v * bestLength > best * length) {
                best = v;
                bestLength = length;
                end = e;
            }
        }
        if (start == roundStart && end == roundEnd)
            break;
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
    static thread_local std::vector<double> x;
    x = samples.levels;
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= x.empty() ? 1.0 : static_cast<double>(x.size());
    for (double& v : x)
        v -= mean;

    const auto local = [&](std::int64_t sample) {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(sample - samples.first, 0, static_cast<std::int64_t>(x.size())));
    };
    // The whole chunks of the rows hold the tone throughout.
    const std::size_t innerStart = local((firstChunk - 1) * n);
    const std::size_t innerEnd = local(lastChunk * n);
    if (innerEnd <= innerStart + 4)
        return {roughFrequency, (firstChunk - 1) * n, lastChunk * n};

    static thread_local std::vector<Complex> phasors;
    const double bin = static_cast<double>(sampleRate) / n;
    double frequency =
        peakFrequency(x, innerStart, innerEnd, sampleRate, roughFrequency - 1.5 * bin, roughFrequency + 1.5 * bin);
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
        // The frequency already belongs to a stretch that holds.
        if (round > 0 && start == lastStart && end == lastEnd)
            break;
        // The new stretch's peak lies within its lobe of the last frequency.
        const double resolution = static_cast<double>(sampleRate) / static_cast<double>(end - start);
        frequency =
            refinePeak(x, start, end, sampleRate, frequency, frequency - 2 * resolution, frequency + 2 * resolution);
    }
    return {frequency, samples.first + static_cast<std::int64_t>(start),
            samples.first + static_cast<std::int64_t>(end)};
}
