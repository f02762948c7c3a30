#include "chunk_screen.h"

#include "exact_log10.h"
#include "heap.h"
#include "realfftf.h"
#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFloatUnit = 0x1p-24;
constexpr double kDoubleUnit = 0x1p-53;
// Every bound the screen derives in double is widened outward by this
// relative margin, far more than the few roundings of its own arithmetic.
constexpr double kUp = 1.0 + 0x1p-40;
constexpr double kDown = 1.0 - 0x1p-40;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The run times of every build have a square root, not all the rest of
// <cmath>: what the screen needs besides, written out.
bool isPowerOfTwo(double x)
{
    if (!(x > 0.0 && x < kInfinity))
        return false;
    while (x >= 2.0)
        x /= 2.0;
    while (x < 1.0)
        x *= 2.0;
    return x == 1.0;
}

// floor(x) for |x| < 2^62.
double wholeBelow(double x)
{
    const auto whole = static_cast<double>(static_cast<long long>(x));
    return whole > x ? whole - 1.0 : whole;
}

double gamma(double k, double unit)
{
    return k * unit / (1.0 - k * unit);
}

// eps of the bound: the transform's normwise relative error in the given
// unit, with the samples' relative rounding before it.
double transformError(WordInt n, double unit, double sampleRounding)
{
    double stages = 1.0;
    for (WordInt size = n; size > 1; size = static_cast<WordInt>(size / 2))
        stages += 1.0;
    const double mu = 1.5 * unit;
    const double eta = mu + gamma(6.0, unit) * (std::sqrt(2.0) + mu);
    const double le = stages * eta;
    return std::sqrt(2.0) * le / (1.0 - le) + std::sqrt(2.0) * sampleRounding;
}

// A ratio whose SNR is not above the threshold, found with the decoder's
// own log10 to within a factor of 1 + 2^-40: by decades, then by ever
// smaller factors 10^(2^-k). Infinite where no SNR can be above the
// threshold (a NaN, or beyond what a float peak over a float noise can
// reach); 0 where every SNR may be (below what they can reach).
double ratioLimit(float threshold)
{
    if (!(threshold < 1700.0f))
        return kInfinity;
    if (!(threshold > -1700.0f))
        return 0.0;
    double q = 1.0;
    while (!(snrOfRatio(q) <= threshold))
        q /= 10.0;
    while (snrOfRatio(q * 10.0) <= threshold)
        q *= 10.0;
    for (double factor = std::sqrt(10.0); factor > 1.0 + 0x1p-40; factor = std::sqrt(factor)) {
        if (snrOfRatio(q * factor) <= threshold)
            q *= factor;
    }
    return q;
}

}  // namespace

ChunkScreenLimits chunkScreenLimits(WordInt n, const ToneTracker& tracker, std::int32_t sampleRate)
{
    ChunkScreenLimits limits;
    limits.bins = static_cast<WordInt>(n / 2);
    // The band's bins by the decoder's own single-precision test; the bin
    // frequencies rise with the bin, so they are one run.
    ChunkMeasurement some;
    some.noiseRms = 1.0f;
    for (WordInt k = 0; k < limits.bins; k++) {
        if (!isInBand(tracker, some, binFrequency(k, sampleRate, n)))
            continue;
        if (limits.bandLast < limits.bandFirst)
            limits.bandFirst = k;
        limits.bandLast = k;
    }

    const double u = kFloatUnit, v = kDoubleUnit;
    const double exact = transformError(n, v, v);
    const double fast = transformError(n, u, 2.0 * u + u * u);
    const double perTrueNorm = exact + 3.0 * v * (1.0 + exact) + fast + 1.1 * u * (1.0 + fast);
    limits.boundPerNorm = 2.0 * perTrueNorm / ((1.0 - 1.1 * u) * (1.0 - fast));
    limits.boundFloor = 0x1p-140 * static_cast<double>(n);
    limits.sumSlack = gamma(static_cast<double>(limits.bins), u);
    // (1 - v)^2 (1 - u) per step, to the power n/2, is at least this.
    const double steps = static_cast<double>(limits.bins) * (2.0 * v + u);
    limits.chainKeep = (1.0 - steps) * kDown;
    // (1 + v)^2 (1 + u) to the same power is at most 1 / (1 - steps); 0 where
    // that says nothing.
    limits.chainGrow = steps < 0.5 ? kUp / (1.0 - steps) : 0.0;
    limits.snrRatioLimit = ratioLimit(tracker.snrThreshold);
    return limits;
}

double screenBound(const ChunkScreenLimits& limits, const ScreenSummary& summary)
{
    const double norm2 = (summary.dc + summary.restSum / (1.0 - limits.sumSlack)) * kUp;
    return (limits.boundPerNorm * std::sqrt(norm2) + limits.boundFloor) * kUp;
}

ScreenBounds screenBounds(const ChunkScreenLimits& limits, const ScreenSummary& summary, bool bothSides)
{
    const double u = kFloatUnit, v = kDoubleUnit;
    ScreenBounds bounds;
    // No bin of the band can hold the peak.
    if (limits.bandLast < limits.bandFirst) {
        bounds.outOfBand = true;
        return bounds;
    }
    const double bound = screenBound(limits, summary);
    const double largest = std::sqrt(static_cast<double>(std::max(summary.inBandMax, summary.outBandMax)));
    const double peakHigh = (largest + bound) * kUp;
    const double peakLow = std::max(0.0, largest * kDown - bound);
    // Every bin that can be the peak holds at least this.
    const double candidateLow = peakLow * (1.0 - u) / (1.0 + u) * kDown;
    const double inBandHigh = (std::sqrt(static_cast<double>(summary.inBandMax)) + bound) * kUp;
    const double outBandHigh = (std::sqrt(static_cast<double>(summary.outBandMax)) + bound) * kUp;
    bounds.outOfBand = inBandHigh < candidateLow;
    if (bounds.outOfBand)
        return bounds;

    // The noise chain's sum, from below and from above.
    const double restLow = std::sqrt(summary.restSum / (1.0 + limits.sumSlack)) * kDown - bound;
    if (restLow <= 0.0)
        return bounds;
    const double noiseLow = (restLow * restLow * kDown - peakHigh * peakHigh * kUp) * kDown;
    if (noiseLow <= 0.0)
        return bounds;
    const double meanLow = noiseLow * limits.chainKeep / limits.bins * (1.0 - v) * (1.0 - u) * kDown;
    const double rmsLow = std::sqrt(meanLow) * (1.0 - v) * (1.0 - u) * kDown;
    const double peakMagHigh = peakHigh * (1.0 + u) * kUp;
    bounds.ratioHigh = peakMagHigh * (1.0 + v) * kUp / rmsLow * kUp;
    if (!bothSides)
        return bounds;

    const double restHigh = (std::sqrt(summary.restSum / (1.0 - limits.sumSlack)) * kUp + bound) * kUp;
    const double noiseHigh = (restHigh * restHigh * kUp - candidateLow * candidateLow * kDown) * kUp;
    const double meanHigh = noiseHigh * limits.chainGrow / limits.bins * (1.0 + v) * (1.0 + u) * kUp;
    const double rmsHigh = std::sqrt(meanHigh) * (1.0 + v) * (1.0 + u) * kUp;
    const double peakMagLow = candidateLow * (1.0 - u) * kDown;
    if (rmsHigh > 0.0 && limits.chainGrow > 0.0)
        bounds.ratioLow = peakMagLow * (1.0 - v) * kDown / rmsHigh * kDown;
    // Surely in the band, with noise to measure against: no bin outside it
    // (DC included) can be the peak.
    bounds.inBand = outBandHigh < candidateLow && rmsLow > 1e-30;
    return bounds;
}

bool screensOut(const ChunkScreenLimits& limits, const ScreenSummary& summary)
{
    if (limits.snrRatioLimit == kInfinity)
        return true;
    const ScreenBounds bounds = screenBounds(limits, summary, false);
    return bounds.outOfBand || bounds.ratioHigh <= limits.snrRatioLimit;
}

float snrOfRatio(double ratio)
{
    return static_cast<float>(20.0 * exactLog10(ratio));
}

void surveyWithScreen(ChunkScreen& screen, double binDb)
{
    screen.survey = true;
    screen.surveyBinDb = isPowerOfTwo(binDb) ? binDb : 0.0;
    screen.surveyHighest = -std::numeric_limits<float>::infinity();
}

bool surelyNotAtDc(const ChunkScreenLimits& limits, const ScreenSummary& summary)
{
    const double u = kFloatUnit;
    // The largest float power of a bin other than 0: the out-of-band
    // largest only where it is not bin 0's own.
    const float other =
        summary.outBandMax > summary.dc ? std::max(summary.inBandMax, summary.outBandMax) : summary.inBandMax;
    const double bound = screenBound(limits, summary);
    const double otherLow = std::sqrt(static_cast<double>(other)) * kDown - bound;
    const double dcHigh = (std::sqrt(static_cast<double>(summary.dc)) + bound) * kUp;
    // That bin's modulus exceeds bin 0's single-precision peak value.
    return otherLow * kDown > dcHigh * (1.0 + u) * kUp;
}

Screened screenVerdict(const ChunkScreen& screen, const ScreenSummary& summary, float& snrDb)
{
    // A chunk that makes no row, unless a tool counting the 0 Hz peaks may
    // find its peak there: that one is measured exactly.
    const auto notARow = [&] {
        return !screen.dcPeaks || surelyNotAtDc(screen.limits, summary) ? Screened::NotARow : Screened::No;
    };
    if (!screen.survey)
        return screensOut(screen.limits, summary) ? notARow() : Screened::No;
    const ScreenBounds bounds = screenBounds(screen.limits, summary);
    if (bounds.outOfBand)
        return notARow();
    if (!bounds.inBand || !(bounds.ratioLow > 0.0) || !(bounds.ratioHigh < kInfinity) || screen.surveyBinDb == 0.0)
        return Screened::No;
    const float low = snrOfRatio(bounds.ratioLow), high = snrOfRatio(bounds.ratioHigh);
    // The histogram's bin of an SNR is floor(snr / bin), exactly for a bin
    // that is a power of two.
    const double bin = wholeBelow(low / screen.surveyBinDb);
    if (!(high < screen.surveyHighest) || !(high < (bin + 1.0) * screen.surveyBinDb))
        return Screened::No;
    snrDb = low;
    return Screened::InBand;
}

void noteMeasured(ChunkScreen& screen, const ChunkMeasurement& measured)
{
    if (screen.survey && measured.noiseRms != 0.0f && measured.peakBin >= screen.limits.bandFirst &&
        measured.peakBin <= screen.limits.bandLast && measured.snrDb > screen.surveyHighest)
        screen.surveyHighest = measured.snrDb;
}

bool prepareChunkScreen(ChunkScreen& screen, WordInt n, int capacity, const double* window, const ToneTracker& tracker,
                        std::int32_t sampleRate)
{
    releaseChunkScreen(screen);
#ifdef SATBEEP_NO_CHUNK_SCREEN
    // The benchmarks' decoder without the screen.
    (void)n, (void)capacity, (void)window, (void)tracker, (void)sampleRate;
    return false;
#endif
    // The widest engine up to the active set's whose lanes the batch fills.
    ScreenEngine engine = {"none", 0, nullptr};
    for (InstructionSet set : kInstructionSets) {
        const ScreenEngine candidate = screenEngine(set);
        if (static_cast<int>(set) <= static_cast<int>(activeInstructionSet()) && candidate.lanes > 0 &&
            candidate.lanes <= capacity)
            engine = candidate;
    }
    // Chunks under 8 samples never make a row anyway.
    if (engine.lanes == 0 || n < 8)
        return false;
    const auto size = static_cast<std::size_t>(n);
    const auto lanes = static_cast<std::size_t>(engine.lanes);
    screen.window = static_cast<float*>(heapAllocate(size * sizeof(float)));
    screen.sinTable = static_cast<float*>(heapAllocate(size * sizeof(float)));
    screen.work = static_cast<float*>(heapAllocate(lanes * size * sizeof(float)));
    screen.powers = static_cast<float*>(heapAllocate(lanes * (size / 2) * sizeof(float)));
    if (screen.window == nullptr || screen.sinTable == nullptr || screen.work == nullptr || screen.powers == nullptr) {
        releaseChunkScreen(screen);
        return false;
    }
    for (std::size_t i = 0; i < size; i++) {
        screen.window[i] = static_cast<float>(window[i]);
        screen.sinTable[i] = static_cast<float>(SinTable[i]);
    }
    screen.engine = engine;
    screen.limits = chunkScreenLimits(n, tracker, sampleRate);
    screen.restingBatches = 0;
    screen.nextRest = 1;
    screen.survey = false;
    return true;
}

void releaseChunkScreen(ChunkScreen& screen)
{
    for (float** buffer : {&screen.window, &screen.sinTable, &screen.work, &screen.powers}) {
        if (*buffer != nullptr)
            heapRelease(*buffer);
        *buffer = nullptr;
    }
    screen.engine = {"none", 0, nullptr};
}
