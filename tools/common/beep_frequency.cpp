#include "beep_frequency.h"

#include "exact_dft.h"
#include "instruction_sets.h"
#include "simd.h"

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

// The samples' sizes are summed in blocks of this many, which bound the
// ratios of the candidates within them.
constexpr std::size_t kSizeBlock = 64;

// e^(-i 2 pi f k / rate) for k = 0 .. count - 1, by rotation, each given to
// take(k, phasor) in order: four interleaved chains, each rotating by four
// steps, kept in registers (through memory each step would wait on the
// store of the one before).
template <class Take>
void eachPhasor(double frequency, std::int32_t rate, std::size_t count, const Take& take)
{
    constexpr std::size_t kLanes = 4;
    const double cyclesPerSample = frequency / rate;
    const Complex step = phasor(cyclesPerSample, static_cast<double>(kLanes));
    Complex lanes[kLanes];
    std::size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        for (std::size_t l = 0; l < kLanes; l++) {
            lanes[l] = k % kRestart == 0 ? phasor(cyclesPerSample, static_cast<double>(k + l)) : times(lanes[l], step);
            take(k + l, lanes[l]);
        }
    }
    for (; k < count; k++) {
        Complex& p = lanes[k % kLanes];
        p = k % kRestart < kLanes ? phasor(cyclesPerSample, static_cast<double>(k)) : times(p, step);
        take(k, p);
    }
}

void fillPhasors(double frequency, std::int32_t rate, std::size_t count, std::vector<Complex>& out)
{
    out.resize(count);
    eachPhasor(frequency, rate, count, [&](std::size_t k, const Complex& p) { out[k] = p; });
}

// The periodogram's value and its first two derivatives come from three
// sums over the stretch, with the index counted from its centre c:
// s_j = sum of x[k] (k - c)^j e^(-i w (k - c)).
struct Moments {
    Complex s0, s1, s2;
};

#ifdef SATBEEP_X86
// The four lanes below in one AVX register each: the same operations on
// each lane in the same order (no FMA), so the same bits; the scalar lanes'
// 32 running values do not fit the SSE2 registers.
__attribute__((target("avx"))) void momentLanesAvx(const double* samples, std::size_t whole, double centre,
                                                   double cyclesPerSample, const Complex& step, double* out)
{
    constexpr std::size_t kLanes = 4;
    const __m256d stepRe = _mm256_set1_pd(step.re);
    const __m256d stepIm = _mm256_set1_pd(step.im);
    const __m256d four = _mm256_set1_pd(static_cast<double>(kLanes));
    __m256d pr = _mm256_setzero_pd(), pi = _mm256_setzero_pd();
    __m256d s0r = pr, s0i = pr, s1r = pr, s1i = pr, s2r = pr, s2i = pr;
    __m256d offset = _mm256_sub_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(centre));
    for (std::size_t k = 0; k < whole; k += kLanes) {
        if (k % kRestart == 0) {
            alignas(32) double re[kLanes], im[kLanes];
            for (std::size_t l = 0; l < kLanes; l++) {
                const Complex p = phasor(cyclesPerSample, static_cast<double>(k + l) - centre);
                re[l] = p.re;
                im[l] = p.im;
            }
            pr = _mm256_load_pd(re);
            pi = _mm256_load_pd(im);
        } else {
            const __m256d re = _mm256_sub_pd(_mm256_mul_pd(pr, stepRe), _mm256_mul_pd(pi, stepIm));
            const __m256d im = _mm256_add_pd(_mm256_mul_pd(pr, stepIm), _mm256_mul_pd(pi, stepRe));
            pr = re;
            pi = im;
        }
        const __m256d level = _mm256_loadu_pd(samples + k);
        const __m256d zr = _mm256_mul_pd(level, pr);
        const __m256d zi = _mm256_mul_pd(level, pi);
        s0r = _mm256_add_pd(s0r, zr);
        s0i = _mm256_add_pd(s0i, zi);
        const __m256d wr = _mm256_mul_pd(offset, zr);
        const __m256d wi = _mm256_mul_pd(offset, zi);
        s1r = _mm256_add_pd(s1r, wr);
        s1i = _mm256_add_pd(s1i, wi);
        s2r = _mm256_add_pd(s2r, _mm256_mul_pd(offset, wr));
        s2i = _mm256_add_pd(s2i, _mm256_mul_pd(offset, wi));
        offset = _mm256_add_pd(offset, four);
    }
    _mm256_storeu_pd(out + 0, s0r);
    _mm256_storeu_pd(out + 4, s0i);
    _mm256_storeu_pd(out + 8, s1r);
    _mm256_storeu_pd(out + 12, s1i);
    _mm256_storeu_pd(out + 16, s2r);
    _mm256_storeu_pd(out + 20, s2i);
}
#endif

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
    const bool avxLanes = activeInstructionSet() >= InstructionSet::Avx;
    const double* samples = x.data() + from;
#ifdef SATBEEP_X86
    if (avxLanes) {
        double lanes[6 * kLanes];
        momentLanesAvx(samples, whole, centre, cyclesPerSample, step, lanes);
        for (std::size_t l = 0; l < kLanes; l++) {
            s0r[l] = lanes[l];
            s0i[l] = lanes[kLanes + l];
            s1r[l] = lanes[2 * kLanes + l];
            s1i[l] = lanes[3 * kLanes + l];
            s2r[l] = lanes[4 * kLanes + l];
            s2i[l] = lanes[5 * kLanes + l];
        }
    }
#endif
    for (std::size_t k = 0; k < (avxLanes ? 0 : whole); k += kLanes) {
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
    // Each block's sum in registers, in the order of its samples.
    for (std::size_t b = 0; b * block < length; b++) {
        Complex sum;
        for (std::size_t k = b * block; k < std::min(length, (b + 1) * block); k++) {
            sum.re += x[from + k] * phasors[k].re;
            sum.im += x[from + k] * phasors[k].im;
        }
        y[b] = sum;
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

// 1 / k for k = 0 .. most (the first unused), kept for the run.
const double* reciprocalsUpTo(std::size_t most)
{
    static thread_local std::vector<double> table;
    if (most >= table.size()) {
        const std::size_t from = table.size();
        table.resize(std::max(most + 1, 2 * from));
        for (std::size_t k = from; k < table.size(); k++)
            table[k] = 1.0 / static_cast<double>(k);
    }
    return table.data();
}

// The candidate in [first, last] whose power over its length is highest,
// the first of equals: what a scan in order finds that keeps the best so
// far and takes a candidate when power * best length > best power * length.
// That scan is one long chain of dependent steps, and most candidates lie
// far from the tone's edge. This one measures the ratios only in blocks
// whose bound (`bound`, over a block of candidates) reaches near the ratio
// of `seed`, and runs the scan's own comparisons only over the candidates
// near the highest ratio. Those alone decide the scan's outcome: a
// candidate far below the cut can never take over from one above it, nor
// keep its place against one (each product is within 2^-53 of its exact
// value), so the scan's best is a far candidate only until the first near
// one comes. Where a ratio lies too close to the cut for that to hold,
// every candidate is scanned.
template <class Power, class Length, class Bound>
std::size_t bestStretchEnd(std::size_t first, std::size_t last, std::size_t seed, const Power& power,
                           const Length& length, const Bound& bound)
{
    static thread_local std::vector<double> ratioStore;
    static thread_local std::vector<std::size_t> nearStore;
    const std::size_t count = last - first + 1;
    ratioStore.resize(count);
    nearStore.resize(count);
    double* const ratios = ratioStore.data();
    std::size_t* const near = nearStore.data();
    const double* reciprocal = reciprocalsUpTo(std::max(length(first), length(last)));
    const auto ratio = [&](std::size_t c) { return power(c) * reciprocal[length(c)]; };
    // A block whose bound stays below this holds no candidate near the
    // highest ratio, which is at least the seed's.
    const double floor = ratio(std::clamp(seed, first, last)) * (1 - 2e-9);
    // Four maxima side by side: no chain through one of them. The lengths'
    // reciprocals from a table: a division a candidate would cost more than
    // all the rest (the ratio is then within two roundings, not one).
    double most[4] = {};
    static thread_local std::vector<std::size_t> keptStore;  // the blocks measured, from and to
    keptStore.clear();
    // Blocks of candidates within the blocks of the sizes.
    for (std::size_t from = 0, to = 0; from < count; from = to) {
        to = std::min(count, (first + from) / kSizeBlock * kSizeBlock + kSizeBlock - first);
        if (bound(first + from, first + to - 1) < floor)
            continue;
        keptStore.push_back(from);
        keptStore.push_back(to);
        for (std::size_t i = from; i < to; i++) {
            const double r = ratio(first + i);
            ratios[i] = r;
            most[i % 4] = std::max(most[i % 4], r);
        }
    }
    const double highest = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
    const double cut = highest * (1 - 1e-9);
    const double below = cut * (1 - 0x1p-48);
    const double above = cut * (1 + 0x1p-48);
    std::size_t nearCount = 0;
    bool clear = highest > 0;
    for (std::size_t b = 0; b < keptStore.size(); b += 2) {
        for (std::size_t i = keptStore[b]; i < keptStore[b + 1]; i++) {
            if (ratios[i] >= below) {
                clear = clear && ratios[i] > above;
                near[nearCount++] = first + i;
            }
        }
    }
    std::size_t at = first;
    double best = -1.0;
    double bestLength = 1.0;
    const auto consider = [&](std::size_t c) {
        const double v = power(c);
        const auto l = static_cast<double>(length(c));
        if (v * bestLength > best * l) {
            best = v;
            bestLength = l;
            at = c;
        }
    };
    if (clear) {
        for (std::size_t i = 0; i < nearCount; i++)
            consider(near[i]);
    } else {
        for (std::size_t c = first; c <= last; c++)
            consider(c);
    }
    return at;
}

// The stretch [start, end) with start in [startLow, startHigh] and end in
// [endLow, endHigh] whose coherent power at the frequency, |sum z|^2 / length,
// is highest: alternately best start for the end and best end for the start.
void findStretch(const std::vector<double>& x, const std::vector<double>& blockSizes, double frequency,
                 std::int32_t rate, std::size_t startLow, std::size_t startHigh, std::size_t endLow,
                 std::size_t endHigh, std::size_t shortest, std::size_t& start, std::size_t& end)
{
    // Prefix sums of the demodulated samples.
    // Kept from one call to the next: a large buffer that comes back to the
    // system after each beep costs its pages' faults again for the next.
    static thread_local std::vector<Complex> prefix;
    prefix.resize(x.size() + 1);
    prefix[0] = {};
    Complex sum;
    eachPhasor(frequency, rate, x.size(), [&](std::size_t k, const Complex& p) {
        sum = {sum.re + x[k] * p.re, sum.im + x[k] * p.im};
        prefix[k + 1] = sum;
    });
    // |sum|^2 / length, compared without dividing: a / m > b / n when a n > b m.
    const auto power = [&](std::size_t s, std::size_t e) {
        const double re = prefix[e].re - prefix[s].re;
        const double im = prefix[e].im - prefix[s].im;
        return re * re + im * im;
    };
    // A bound of |sum| over [s, e) for every s in [a, b] (or every e), by
    // the triangle inequality: |sum over [a, e)| plus the samples' sizes
    // over [a, b] ([a, b] lies within one block of the sizes), with room for
    // every rounding of the sums, none of which is larger than the sizes'
    // total.
    double total = 0.0;
    for (const double size : blockSizes)
        total += size;
    const double slack = static_cast<double>(x.size()) * 0x1p-49 * total;
    const auto reach = [&](std::size_t from, std::size_t to, std::size_t a) {
        return std::sqrt(power(from, to)) + blockSizes[a / kSizeBlock] * (1 + 1e-9) + slack;
    };
    for (int round = 0; round < 3; round++) {
        const std::size_t roundStart = start;
        const std::size_t roundEnd = end;
        const std::size_t lastStart = std::min(startHigh, end - shortest);
        if (startLow <= lastStart)
            start = bestStretchEnd(
                startLow, lastStart, start, [&](std::size_t s) { return power(s, end); },
                [&](std::size_t s) { return end - s; },
                [&](std::size_t a, std::size_t b) {
                    const double most = reach(a, end, a);
                    return most * most / static_cast<double>(end - b) * (1 + 1e-6);
                });
        const std::size_t firstEnd = std::max(endLow, start + shortest);
        if (firstEnd <= endHigh)
            end = bestStretchEnd(
                firstEnd, endHigh, end, [&](std::size_t e) { return power(start, e); },
                [&](std::size_t e) { return e - start; },
                [&](std::size_t a, std::size_t) {
                    const double most = reach(start, a, a);
                    return most * most / static_cast<double>(a - start) * (1 + 1e-6);
                });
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
    double mean = 0.0;
    const std::vector<double>& levels = samples.levels;
    if (samples.whole && levels.size() < (std::size_t{1} << 36)) {
        // Every partial sum a whole number below 2^53, so exact: four side
        // by side give the bits of one in order, without its long chain.
        double parts[4] = {};
        std::size_t k = 0;
        for (; k + 4 <= levels.size(); k += 4) {
            parts[0] += levels[k];
            parts[1] += levels[k + 1];
            parts[2] += levels[k + 2];
            parts[3] += levels[k + 3];
        }
        for (; k < levels.size(); k++)
            parts[0] += levels[k];
        mean = (parts[0] + parts[1]) + (parts[2] + parts[3]);
    } else {
        for (const double v : levels)
            mean += v;
    }
    mean /= levels.empty() ? 1.0 : static_cast<double>(levels.size());
    x.resize(samples.levels.size());
    for (std::size_t k = 0; k < x.size(); k++)
        x[k] = samples.levels[k] - mean;

    const auto local = [&](std::int64_t sample) {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(sample - samples.first, 0, static_cast<std::int64_t>(x.size())));
    };
    // The whole chunks of the rows hold the tone throughout.
    const std::size_t innerStart = local((firstChunk - 1) * n);
    const std::size_t innerEnd = local(lastChunk * n);
    if (innerEnd <= innerStart + 4)
        return {roughFrequency, (firstChunk - 1) * n, lastChunk * n};

    // The samples' sizes summed in blocks, which bound every stretch's sum
    // (in four parts each: no long chain of additions).
    static thread_local std::vector<double> blockSizes;
    blockSizes.resize(x.size() / kSizeBlock + 1);
    for (std::size_t b = 0; b < blockSizes.size(); b++) {
        double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
        std::size_t k = b * kSizeBlock;
        const std::size_t to = std::min(x.size(), k + kSizeBlock);
        for (; k + 4 <= to; k += 4) {
            p0 += std::fabs(x[k]);
            p1 += std::fabs(x[k + 1]);
            p2 += std::fabs(x[k + 2]);
            p3 += std::fabs(x[k + 3]);
        }
        for (; k < to; k++)
            p0 += std::fabs(x[k]);
        blockSizes[b] = (p0 + p1) + (p2 + p3);
    }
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
        findStretch(x, blockSizes, frequency, sampleRate, startLow, innerEnd - shortest, innerStart + shortest, endHigh,
                    shortest, start, end);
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
