// The chunk screen against the exact engine: its bound holds the exact
// magnitudes, its decisions never drop a row, for chunks built to sit on the
// threshold, on a band edge's bin and on a tie between two peak bins, at
// every N from 2 to 4096 and both sample widths; and a screen that used only
// half its bound would drop rows these tests build.
#include "chunk_loop.h"
#include "chunk_screen.h"
#include "chunk_window.h"
#include "realfftf.h"
#include "tone_analysis.h"
#include "wav_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t kRate = 8000;
constexpr int kChunks = 32;

// The instruction sets with a screen engine on this processor; the tests
// run each (the exact engine then takes the same set's kernels).
std::vector<InstructionSet> screenSetsHere()
{
    std::vector<InstructionSet> sets;
    for (InstructionSet set : kInstructionSets) {
        if (screenEngine(set).lanes > 0)
            sets.push_back(set);
    }
    return sets;
}

// Runs the rest of a test on one instruction set's kernels.
struct ActiveSet {
    explicit ActiveSet(InstructionSet set) { useInstructionSet(set); }
    ~ActiveSet() { useWidestInstructionSet(); }
};

bool isRow(const ToneTracker& tracker, const ChunkMeasurement& measured, WordInt n)
{
    ToneTracker copy = tracker;
    return takeChunk(copy, measured, kRate, n).has_value();
}

bool sameMeasurement(const ChunkMeasurement& a, const ChunkMeasurement& b)
{
    return a.peakBin == b.peakBin && std::memcmp(&a.peakMag, &b.peakMag, sizeof a.peakMag) == 0 &&
           std::memcmp(&a.noiseRms, &b.noiseRms, sizeof a.noiseRms) == 0 &&
           std::memcmp(&a.snrDb, &b.snrDb, sizeof a.snrDb) == 0 && a.screened == b.screened;
}

ToneTracker trackerAt(float threshold)
{
    ToneTracker tracker;
    tracker.snrThreshold = threshold;
    return tracker;
}

// Every chunk of a file as the decoder measures it, with or without the
// screen in front.
std::vector<ChunkMeasurement> analyse(const wavimage::Bytes& file, int n, const ToneTracker& tracker, bool screened)
{
    WavInput wav;
    wav.input = InputStream(fmemopen(const_cast<unsigned char*>(file.data()), file.size(), "rb"));
    EXPECT_EQ(readWavHeader(wav), nullptr);
    InitializeFFT(n);
    const int capacity = chunkBatchCapacity(n);
    std::vector<double> chunk(chunkBufferDoubles(n, capacity)), window(static_cast<std::size_t>(n));
    std::vector<double> magnitudes(magnitudeBufferDoubles(n, capacity));
    std::vector<unsigned char> samples(sampleBufferBytes(n, capacity, wav.bitsPerSample / 8));
    fillWindow(window.data(), n);
    ChunkScreen screen;
    if (screened)
        prepareChunkScreen(screen, n, capacity, window.data(), tracker, wav.sampleRate);
    const ChunkBuffers buffers = {chunk.data(),
                                  window.data(),
                                  magnitudes.data(),
                                  samples.data(),
                                  capacity,
                                  SnrWanted{&tracker, wav.sampleRate},
                                  screened ? &screen : nullptr};
    std::vector<ChunkMeasurement> out;
    for (;;) {
        ChunkBatch batch;
        analyseNextChunks(wav, n, buffers, batch);
        out.insert(out.end(), batch.measured, batch.measured + batch.whole);
        if (batch.last != ChunkOutcome::Whole)
            break;
    }
    // The screen's count, which the benchmarks report, is of the chunks it spared.
    const auto spared =
        std::count_if(out.begin(), out.end(), [](const ChunkMeasurement& m) { return m.screened != Screened::No; });
    EXPECT_EQ(screen.screenedChunks, spared);
    releaseChunkScreen(screen);
    EndFFT();
    std::fclose(wav.input.file());
    return out;
}

// Chunks on the decisions' edges: noise alone at several levels, tones on
// the first and last bins of the band and just outside them, tones halfway
// across a band edge (two bins within a few ulps of each other), two equal
// tones one in and one out of the band, a strong tone outside the band,
// digital silence.
wavimage::Bytes edgeChunks(int n, int bits)
{
    const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
    const bool band = limits.bandFirst <= limits.bandLast;
    const double first = band ? limits.bandFirst : 1;
    const double last = band ? limits.bandLast : n / 2 - 1;
    const double scale = bits == 16 ? 100.0 : 2.0;
    std::mt19937 random(static_cast<unsigned>(n * 7 + bits));
    std::normal_distribution<double> gauss(0.0, 1.0);
    wavimage::Bytes samples;
    const auto add = [&](std::vector<wavimage::Tone> tones, double noise, double offset = 0.0) {
        wavimage::Bytes body;
        wavimage::appendSamples(body, bits, static_cast<std::size_t>(n), n, tones, offset);
        for (std::size_t i = 0; i < body.size(); i += static_cast<std::size_t>(bits / 8)) {
            const long delta = std::lround(noise * scale * gauss(random));
            if (bits == 8) {
                body[i] = static_cast<unsigned char>(std::clamp<long>(body[i] + delta, 0, 255));
            } else {
                const auto word = static_cast<std::int16_t>(body[i] | body[i + 1] << 8);
                const auto level = static_cast<std::uint16_t>(std::clamp<long>(word + delta, -32768, 32767));
                body[i] = static_cast<unsigned char>(level & 0xff);
                body[i + 1] = static_cast<unsigned char>(level >> 8);
            }
        }
        samples.insert(samples.end(), body.begin(), body.end());
    };
    for (double noise : {1.0, 3.0, 0.3})
        add({}, noise);
    for (double amplitude : {4.0, 8.0, 16.0}) {
        for (double bin : {first, first - 1, last, last + 1, last + 0.5, first - 0.5, last + 0.5 + 1e-6})
            add({{bin, amplitude * scale}}, 1.0);
    }
    add({{first, 8.0 * scale}, {last + 1, 8.0 * scale}}, 1.0);
    add({{last, 8.0 * scale}, {last + 2, 8.0 * scale}}, 0.5);
    add({{1, 20.0 * scale}, {first, 4.0 * scale}}, 1.0);
    add({}, 0.0);
    add({{first, 6.0 * scale}}, 1.0, bits == 16 ? 3000.0 : 30.0);
    while (samples.size() < static_cast<std::size_t>(kChunks * n * bits / 8))
        add({{first + 1, 5.0 * scale}}, 1.0);
    wavimage::Format format;
    format.sampleRate = kRate;
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    return wavimage::simpleWav(samples, format);
}

class ScreenAtEveryLength : public testing::TestWithParam<std::tuple<int, int>> {};

// One run of the edge cases on one screen engine; returns the chunks it
// ruled out.
int edgeRun(int n, int bits)
{
    const wavimage::Bytes file = edgeChunks(n, bits);
    const std::vector<ChunkMeasurement> all = analyse(file, n, trackerAt(-1000.0f), false);
    std::vector<float> thresholds = {12.0f, -1000.0f};
    for (const ChunkMeasurement& m : all) {
        if (m.snrDb == 0.0f)
            continue;
        float below = m.snrDb;
        for (int step = 0; step < 4; step++) {
            thresholds.push_back(below);
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
        }
        thresholds.push_back(std::nextafter(m.snrDb, std::numeric_limits<float>::infinity()));
    }
    int screenedOut = 0, rows = 0;
    for (float threshold : thresholds) {
        const ToneTracker tracker = trackerAt(threshold);
        const std::vector<ChunkMeasurement> exact = analyse(file, n, tracker, false);
        const std::vector<ChunkMeasurement> screened = analyse(file, n, tracker, true);
        EXPECT_EQ(exact.size(), screened.size());
        for (std::size_t c = 0; c < exact.size() && c < screened.size(); c++) {
            const bool row = isRow(tracker, exact[c], n);
            rows += row ? 1 : 0;
            screenedOut += screened[c].screened != Screened::No ? 1 : 0;
            if (screened[c].screened != Screened::No)
                EXPECT_FALSE(row) << "threshold " << threshold << ", chunk " << c;
            else
                EXPECT_TRUE(sameMeasurement(exact[c], screened[c])) << "threshold " << threshold << ", chunk " << c;
        }
    }
    if (n >= 16) {
        EXPECT_GT(rows, 0);
    }
    return screenedOut;
}

// With the threshold on each in-band chunk's own SNR, one float and a few
// floats below it and one above, the rows are the exact engine's, and the
// chunks the screen lets through are measured to the same bits.
TEST_P(ScreenAtEveryLength, NeverDropsARowOnTheEdges)
{
    const std::vector<InstructionSet> sets = screenSetsHere();
    if (sets.empty())
        GTEST_SKIP() << "no screen engine on this processor";
    const auto [n, bits] = GetParam();
    for (InstructionSet set : sets) {
        SCOPED_TRACE(instructionSetName(set));
        const ActiveSet active(set);
        const int screenedOut = edgeRun(n, bits);
        if (n >= 16) {
            EXPECT_GT(screenedOut, 0) << "the cases never reach the screen's decisions";
        }
    }
}

std::vector<std::tuple<int, int>> everyLengthAndWidth()
{
    std::vector<std::tuple<int, int>> cases;
    for (int n = 2; n <= 4096; n *= 2) {
        cases.emplace_back(n, 8);
        cases.emplace_back(n, 16);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenAtEveryLength, testing::ValuesIn(everyLengthAndWidth()), [](const auto& info) {
    char name[32];
    std::snprintf(name, sizeof name, "N%d_%dbit", std::get<0>(info.param), std::get<1>(info.param));
    return std::string(name);
});

// The raw samples of a whole screen call, lanes chunks of n: full-scale
// noise, square waves, an impulse, the largest DC, the Nyquist pattern and
// quiet noise beside a full-scale tone.
std::vector<unsigned char> extremeChunks(int n, int bits, int lanes)
{
    std::mt19937 random(static_cast<unsigned>(n + bits));
    const int top = bits == 16 ? 32767 : 127;
    std::vector<unsigned char> raw;
    for (int c = 0; c < lanes; c++) {
        for (int i = 0; i < n; i++) {
            int level = 0;
            switch (c % 8) {
            case 0:
                level = std::uniform_int_distribution<int>(-top - 1, top)(random);
                break;
            case 1:
                level = (i / 2) % 2 == 0 ? top : -top - 1;
                break;
            case 2:
                level = i == n / 3 ? top : 0;
                break;
            case 3:
                level = top;
                break;
            case 4:
                level = i % 2 == 0 ? top : -top - 1;
                break;
            case 5:
                level = static_cast<int>(std::lround(top * std::cos(2.0 * M_PI * 3.3 * i / n))) +
                        std::uniform_int_distribution<int>(-1, 1)(random);
                level = std::clamp(level, -top - 1, top);
                break;
            case 6:
                level = (i * 7919) % (2 * top) - top;
                break;
            default:
                level = std::uniform_int_distribution<int>(-2, 2)(random);
                break;
            }
            if (bits == 8) {
                raw.push_back(static_cast<unsigned char>(level + 128));
            } else {
                const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(level));
                raw.push_back(static_cast<unsigned char>(word & 0xff));
                raw.push_back(static_cast<unsigned char>(word >> 8));
            }
        }
    }
    return raw;
}

// ||M - m|| <= D: the exact engine's moduli lie within the bound of the
// screen's, on the chunks that stress a transform most.
TEST(ChunkScreenBound, HoldsTheExactMagnitudes)
{
    const std::vector<InstructionSet> sets = screenSetsHere();
    if (sets.empty())
        GTEST_SKIP() << "no screen engine on this processor";
    double loosest = 0.0;
    for (InstructionSet set : sets) {
        const ActiveSet active(set);
        for (int n = 8; n <= 4096; n *= 2) {
            for (int bits : {8, 16}) {
                InitializeFFT(n);
                std::vector<double> window(static_cast<std::size_t>(n)), chunk(static_cast<std::size_t>(n));
                std::vector<double> magnitudes(static_cast<std::size_t>(n));
                fillWindow(window.data(), n);
                ChunkScreen screen;
                ASSERT_TRUE(prepareChunkScreen(screen, n, kMaxChunkBatch, window.data(), ToneTracker{}, kRate));
                const int lanes = screen.engine.lanes;
                const std::vector<unsigned char> raw = extremeChunks(n, bits, lanes);
                ScreenSummary summaries[kMaxChunkBatch];
                screen.engine.transform(raw.data(), bits / 8, screen.window, screen.sinTable, screen.work,
                                        screen.powers, n, screen.limits.bandFirst, screen.limits.bandLast, summaries);
                const std::ptrdiff_t chunkBytes = static_cast<std::ptrdiff_t>(n) * (bits / 8);
                for (int c = 0; c < lanes; c++) {
                    windowChunk(raw.data() + c * chunkBytes, bits / 8, window.data(), chunk.data(), n);
                    RealFFTWithMagnitudes(chunk.data(), magnitudes.data(), 1);
                    long double distance = 0.0L;
                    for (int k = 0; k < n / 2; k++) {
                        const long double fast = std::sqrt(static_cast<long double>(screen.powers[k * lanes + c]));
                        const long double d = magnitudes[static_cast<std::size_t>(k)] - fast;
                        distance += d * d;
                    }
                    const double bound = screenBound(screen.limits, summaries[c]);
                    EXPECT_LE(static_cast<double>(std::sqrt(distance)), bound)
                        << instructionSetName(set) << ", N " << n << ", " << bits << " bits, chunk " << c;
                    if (bound > 0.0)
                        loosest = std::max(loosest, static_cast<double>(std::sqrt(distance)) / bound);
                }
                releaseChunkScreen(screen);
                EndFFT();
            }
        }
    }
    RecordProperty("largest_share_of_the_bound", std::to_string(loosest));
}

// One chunk's fast squared moduli and their summary, as the lanes sum
// them up.
struct FastChunk {
    std::vector<float> powers;
    ScreenSummary summary;
};

FastChunk summarised(std::vector<float> powers, const ChunkScreenLimits& limits)
{
    FastChunk fast{std::move(powers), {}};
    fast.summary.dc = fast.powers[0];
    fast.summary.outBandMax = fast.powers[0];
    for (std::size_t k = 1; k < fast.powers.size(); k++) {
        const float p = fast.powers[k];
        fast.summary.restSum += p;
        const bool in = static_cast<WordInt>(k) >= limits.bandFirst && static_cast<WordInt>(k) <= limits.bandLast;
        float& largest = in ? fast.summary.inBandMax : fast.summary.outBandMax;
        largest = std::max(largest, p);
    }
    return fast;
}

// The bound as the screen's header states it, worked out here on its own:
// the exact engine's moduli may lie anywhere within it of the fast ones.
double statedBound(int n, const ScreenSummary& summary)
{
    const long double u = 0x1p-24L, v = 0x1p-53L, root2 = std::sqrt(2.0L);
    const auto gamma = [](long double k, long double w) { return k * w / (1 - k * w); };
    const auto eps = [&](long double w, long double rounding) {
        const long double stages = std::log2(static_cast<long double>(n)) + 1;
        const long double mu = 1.5L * w;
        const long double le = stages * (mu + gamma(6, w) * (root2 + mu));
        return root2 * le / (1 - le) + root2 * rounding;
    };
    const long double exact = eps(v, v), fast = eps(u, 2 * u + u * u);
    const long double k =
        2 * (exact + 3 * v * (1 + exact) + fast + 1.1L * u * (1 + fast)) / ((1 - 1.1L * u) * (1 - fast));
    const long double norm2 = summary.dc + summary.restSum / (1 - gamma(n / 2, u));
    return static_cast<double>(k * std::sqrt(norm2) + 0x1p-140L * n);
}

// The exact engine's measurement of moduli placed where the bound allows.
ChunkMeasurement measuredExactly(const std::vector<double>& moduli, int n)
{
    std::vector<double> layout(static_cast<std::size_t>(n), 0.0);
    std::copy(moduli.begin(), moduli.end(), layout.begin());
    ChunkMeasurement measured;
    measureBatch(1, n, {layout.data(), 1}, &measured);
    return measured;
}

struct Verdicts {
    int rows = 0;
    int dropped = 0;        // rows the screen ruled out with its bound
    int droppedHalved = 0;  // the same with half of it
};

void judge(const ChunkMeasurement& exact, const FastChunk& fast, const ToneTracker& tracker, int n, Verdicts& verdicts)
{
    if (!isRow(tracker, exact, n))
        return;
    verdicts.rows++;
    ChunkScreenLimits limits = chunkScreenLimits(n, tracker, kRate);
    verdicts.dropped += screensOut(limits, fast.summary) ? 1 : 0;
    limits.boundPerNorm /= 2.0;
    limits.boundFloor /= 2.0;
    verdicts.droppedHalved += screensOut(limits, fast.summary) ? 1 : 0;
}

// The exact moduli placed at the stated bound's edge, in the direction that makes a
// row of a chunk the screen might take for none: the peak raised by the
// whole bound, with the threshold one float below the SNR that gives; and
// an in-band bin raised and the out-of-band peak beside it lowered until the
// peak moves into the band.
// A screen prepared again, for another length, holds that length's tables
// alone: what it held before is given back (the leak checker of the
// sanitized build sees the rest).
TEST(ChunkScreenBound, PreparedAgainForAnotherLength)
{
    if (screenSetsHere().empty())
        GTEST_SKIP() << "no screen engine on this processor";
    ChunkScreen screen;
    for (int n : {256, 1024}) {
        InitializeFFT(n);
        std::vector<double> window(static_cast<std::size_t>(n));
        fillWindow(window.data(), n);
        ASSERT_TRUE(prepareChunkScreen(screen, n, kMaxChunkBatch, window.data(), ToneTracker{}, kRate)) << n;
        EXPECT_EQ(screen.limits.bins, n / 2);
        EXPECT_EQ(screen.limits.bandLast, chunkScreenLimits(n, ToneTracker{}, kRate).bandLast) << n;
        EndFFT();
    }
    releaseChunkScreen(screen);
}

// The band's bins at a rate whose half lies inside the band: the last bin
// below half the rate is the band's last.
TEST(ChunkScreenBound, TheBandEndsBelowHalfTheRate)
{
    for (int n : {8, 64, 256}) {
        const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, 2000);
        EXPECT_EQ(limits.bandLast, n / 2 - 1) << n;
        EXPECT_EQ(limits.bins, n / 2);
    }
}

// A survey's histogram bins must be powers of two for the screen to prove a
// chunk's bin; any other width (0, negative, not a number) proves none.
TEST(ChunkScreenDecision, SurveyBinsThatAreNoPowerOfTwoProveNone)
{
    ChunkScreen screen;
    for (double bin :
         {0.0, -0.5, 0.3, 3.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        surveyWithScreen(screen, bin);
        EXPECT_EQ(screen.surveyBinDb, 0.0) << bin;
    }
    for (double bin : {0.5, 0.25, 1.0, 4.0}) {
        surveyWithScreen(screen, bin);
        EXPECT_EQ(screen.surveyBinDb, bin);
    }
}

TEST(ChunkScreenDecision, UsesItsWholeBound)
{
    Verdicts threshold, band;
    std::mt19937 random(23);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    for (int n = 8; n <= 4096; n *= 2) {
        const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
        const int bins = n / 2;
        for (double peakOverNoise : {3.0, 4.0, 6.0, 30.0}) {
            std::vector<float> powers(static_cast<std::size_t>(bins));
            for (int k = 0; k < bins; k++)
                powers[static_cast<std::size_t>(k)] = static_cast<float>(100.0 * spread(random));
            powers[static_cast<std::size_t>(limits.bandFirst)] =
                static_cast<float>(100.0 * peakOverNoise * peakOverNoise);
            FastChunk fast = summarised(powers, limits);
            // The screen's bound is the stated one, widened by its outward margins alone.
            const double stated = statedBound(n, fast.summary);
            EXPECT_GE(screenBound(limits, fast.summary), stated) << n;
            EXPECT_LE(screenBound(limits, fast.summary), stated * (1.0 + 0x1p-36)) << n;
            const double bound = stated * (1.0 - 1e-9);
            std::vector<double> moduli(powers.begin(), powers.end());
            for (double& m : moduli)
                m = std::sqrt(m);
            moduli[static_cast<std::size_t>(limits.bandFirst)] += bound;
            const ChunkMeasurement exact = measuredExactly(moduli, n);
            judge(exact, fast, trackerAt(std::nextafter(exact.snrDb, -1000.0f)), n, threshold);

            // The band: the out-of-band bin just above it holds the fast
            // peak, 1.2 bounds above the band's last bin.
            if (limits.bandLast + 1 >= bins)
                continue;
            const auto in = static_cast<std::size_t>(limits.bandLast), out = in + 1;
            powers[static_cast<std::size_t>(limits.bandFirst)] = powers[0];
            const double top = 10.0 * peakOverNoise * 10.0;
            powers[out] = static_cast<float>(top * top);
            for (int pass = 0; pass < 2; pass++) {
                const double gap = 1.2 * statedBound(n, summarised(powers, limits).summary);
                powers[in] = static_cast<float>((std::sqrt(static_cast<double>(powers[out])) - gap) *
                                                (std::sqrt(static_cast<double>(powers[out])) - gap));
            }
            fast = summarised(powers, limits);
            const double shift = statedBound(n, fast.summary) / std::sqrt(2.0) * (1.0 - 1e-9);
            std::vector<double> placed(powers.begin(), powers.end());
            for (double& m : placed)
                m = std::sqrt(m);
            placed[in] += shift;
            placed[out] -= shift;
            judge(measuredExactly(placed, n), fast, trackerAt(-1000.0f), n, band);
        }
    }
    EXPECT_GT(threshold.rows, 0);
    EXPECT_GT(band.rows, 0);
    EXPECT_EQ(threshold.dropped, 0);
    EXPECT_EQ(band.dropped, 0);
    // Aimed at the bound: with half of it, the screen would drop rows.
    EXPECT_GT(threshold.droppedHalved, 0);
    EXPECT_GT(band.droppedHalved, 0);
}

// The proof that a chunk's peak is not bin 0, for the tools' count of DC
// peaks: never wrong with the exact moduli anywhere within the stated bound
// (the other bin lowered and bin 0 raised by it), yet made as soon as the
// gap passes two bounds, from an in-band bin or an out-of-band one, and never from bin 0's
// own share of the out-of-band largest.
TEST(ChunkScreenDecision, ProvesAPeakAwayFromDcWithinItsBound)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    int proved = 0;
    for (int n = 8; n <= 4096; n *= 2) {
        const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
        const int bins = n / 2;
        std::vector<WordInt> others = {limits.bandFirst};
        if (limits.bandLast + 1 < bins)
            others.push_back(static_cast<WordInt>(bins - 1));
        for (const WordInt other : others) {
            for (double gapInBounds : {0.5, 1.5, 2.5, 3.0}) {
                std::vector<float> powers(static_cast<std::size_t>(bins));
                for (int k = 1; k < bins; k++)
                    powers[static_cast<std::size_t>(k)] = static_cast<float>(100.0 * spread(random));
                powers[0] = 1e6f;
                const auto o = static_cast<std::size_t>(other);
                for (int pass = 0; pass < 2; pass++) {
                    const double gap = gapInBounds * statedBound(n, summarised(powers, limits).summary);
                    powers[o] = static_cast<float>((1e3 + gap) * (1e3 + gap));
                }
                const FastChunk fast = summarised(powers, limits);
                const bool away = surelyNotAtDc(limits, fast.summary);
                EXPECT_EQ(away, gapInBounds > 2.0) << n << " " << other;
                const double shift = statedBound(n, fast.summary) / std::sqrt(2.0) * (1.0 - 1e-9);
                std::vector<double> moduli(powers.begin(), powers.end());
                for (double& m : moduli)
                    m = std::sqrt(m);
                moduli[0] += shift;
                moduli[o] -= shift;
                if (away) {
                    EXPECT_NE(measuredExactly(moduli, n).peakBin, 0) << n << " " << other;
                }
                proved += away ? 1 : 0;

                // Bin 0 the largest: nothing to prove it by.
                powers[o] = 1e5f;
                EXPECT_FALSE(surelyNotAtDc(limits, summarised(powers, limits).summary)) << n;
            }
        }
    }
    EXPECT_GT(proved, 10);
}

// The bound shared between the peak and the noise: the peak raised and
// every other line lowered, each by half the bound's square, so that the
// exact ratio comes nearer the screen's highest one than with the peak
// alone (the noise 64 times the peak's power, up to 2^18 points): the row
// is kept.
TEST(ChunkScreenDecision, KeepsARowWithTheNoiseAtTheBoundsEdge)
{
    Verdicts verdicts;
    std::mt19937 random(41);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    for (int n = 256; n <= 262144; n *= 4) {
        const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
        const int bins = n / 2;
        std::vector<float> powers(static_cast<std::size_t>(bins));
        double rest = 0.0;
        for (int k = 1; k < bins; k++) {
            powers[static_cast<std::size_t>(k)] = static_cast<float>(100.0 * spread(random));
            rest += powers[static_cast<std::size_t>(k)];
        }
        const auto peak = static_cast<std::size_t>(limits.bandFirst);
        rest -= powers[peak];
        powers[peak] = static_cast<float>(rest / 64.0);
        powers[0] = powers[1];
        const FastChunk fast = summarised(powers, limits);
        const double half = statedBound(n, fast.summary) / std::sqrt(2.0) * (1.0 - 1e-9);
        std::vector<double> moduli(powers.begin(), powers.end());
        double restNorm = 0.0;
        for (std::size_t k = 0; k < moduli.size(); k++)
            restNorm += k == peak ? 0.0 : moduli[k];
        restNorm = std::sqrt(restNorm);
        for (std::size_t k = 0; k < moduli.size(); k++)
            moduli[k] = k == peak ? std::sqrt(moduli[k]) + half : std::sqrt(moduli[k]) * (1.0 - half / restNorm);
        const ChunkMeasurement exact = measuredExactly(moduli, n);
        judge(exact, fast, trackerAt(std::nextafter(exact.snrDb, -1000.0f)), n, verdicts);
    }
    EXPECT_EQ(verdicts.rows, 6);
    EXPECT_EQ(verdicts.dropped, 0);
}

// The survey's bounds: the exact SNR lies within the ratio's bounds and the
// exact peak inside the band where the bounds say so, with the exact moduli
// at the stated bound's edge both ways (the peak raised, or lowered with the
// noise raised).
TEST(ChunkScreenDecision, SurveyBoundsHoldTheExactSnr)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(0.5, 1.5);
    int checked = 0;
    for (int n = 8; n <= 4096; n *= 2) {
        const int bins = n / 2;
        const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
        for (double peakOverNoise : {2.0, 5.0, 40.0}) {
            std::vector<float> powers(static_cast<std::size_t>(bins));
            for (float& p : powers)
                p = static_cast<float>(100.0 * spread(random));
            const auto peak = static_cast<std::size_t>(limits.bandFirst);
            powers[peak] = static_cast<float>(100.0 * peakOverNoise * peakOverNoise * bins);
            const FastChunk fast = summarised(powers, limits);
            const ScreenBounds bounds = screenBounds(limits, fast.summary);
            ASSERT_TRUE(bounds.inBand) << n;
            const double bound = statedBound(n, fast.summary) * (1.0 - 1e-9);
            for (int direction : {1, -1}) {
                std::vector<double> moduli(powers.begin(), powers.end());
                for (double& m : moduli)
                    m = std::sqrt(m);
                if (direction > 0) {
                    moduli[peak] += bound;
                } else {
                    // Half the bound's square off the peak, half spread
                    // over the noise.
                    moduli[peak] -= bound / std::sqrt(2.0);
                    const double each = bound / std::sqrt(2.0) / std::sqrt(static_cast<double>(bins - 1));
                    for (std::size_t k = 1; k < moduli.size(); k++) {
                        if (k != peak)
                            moduli[k] += each;
                    }
                }
                const ChunkMeasurement exact = measuredExactly(moduli, n);
                EXPECT_EQ(exact.peakBin, limits.bandFirst);
                EXPECT_LE(snrOfRatio(bounds.ratioLow), exact.snrDb) << n;
                EXPECT_GE(snrOfRatio(bounds.ratioHigh), exact.snrDb) << n;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The survey spares a chunk only where its SNR interval lies in one bin of
// the histogram and below the largest SNR measured: intervals across a
// bin's edge, or reaching the largest, go to the exact engine.
TEST(ChunkScreenDecision, SurveySparesOnlyWithinOneBinBelowTheLargest)
{
    const int n = 64;
    ChunkScreen screen;
    screen.limits = chunkScreenLimits(n, ToneTracker{}, kRate);
    surveyWithScreen(screen, 0.5);
    int inside = 0, across = 0, reaching = 0;
    for (double peak = 20.0; peak < 60.0; peak += 0.01) {
        std::vector<float> powers(static_cast<std::size_t>(n / 2), 100.0f);
        powers[static_cast<std::size_t>(screen.limits.bandFirst)] = static_cast<float>(peak * peak);
        const FastChunk fast = summarised(powers, screen.limits);
        const ScreenBounds bounds = screenBounds(screen.limits, fast.summary);
        ASSERT_TRUE(bounds.inBand);
        const float low = snrOfRatio(bounds.ratioLow), high = snrOfRatio(bounds.ratioHigh);
        const bool oneBin = std::floor(2.0 * low) == std::floor(2.0 * high);
        float snr = 0.0f;
        screen.surveyHighest = std::numeric_limits<float>::infinity();
        const Screened verdict = screenVerdict(screen, fast.summary, snr);
        if (oneBin) {
            inside++;
            EXPECT_EQ(verdict, Screened::InBand) << peak;
            EXPECT_EQ(std::floor(2.0 * snr), std::floor(2.0 * low));
        } else {
            across++;
            EXPECT_EQ(verdict, Screened::No) << peak;
        }
        screen.surveyHighest = high;
        reaching++;
        EXPECT_EQ(screenVerdict(screen, fast.summary, snr), Screened::No) << peak;
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(across, 0);
    EXPECT_GT(reaching, 0);
}

// The largest a survey has measured is of in-band chunks with noise only,
// and only ever grows: a chunk the screen spares lies below an exact one.
TEST(ChunkScreenDecision, TheSurveysLargestIsInBandAndOnlyGrows)
{
    ChunkScreen screen;
    screen.limits = chunkScreenLimits(64, ToneTracker{}, kRate);
    const float none = screen.surveyHighest;
    ChunkMeasurement m;
    m.peakBin = screen.limits.bandFirst;
    m.noiseRms = 3.0f;
    m.snrDb = 20.0f;
    noteMeasured(screen, m);
    EXPECT_EQ(screen.surveyHighest, none);  // not a survey
    surveyWithScreen(screen, 0.5);
    const struct {
        WordInt peakBin;
        float noiseRms;
        float snrDb;
        float largest;  // after it
    } chunks[] = {
        {screen.limits.bandFirst, 3.0f, 12.0f, 12.0f},
        {screen.limits.bandLast, 3.0f, 14.0f, 14.0f},
        {screen.limits.bandFirst, 3.0f, 13.0f, 14.0f},                            // lower
        {static_cast<WordInt>(screen.limits.bandFirst - 1), 3.0f, 30.0f, 14.0f},  // below the band
        {static_cast<WordInt>(screen.limits.bandLast + 1), 3.0f, 30.0f, 14.0f},   // above it
        {screen.limits.bandFirst, 0.0f, 30.0f, 14.0f},                            // no noise
    };
    for (const auto& c : chunks) {
        m.peakBin = c.peakBin;
        m.noiseRms = c.noiseRms;
        m.snrDb = c.snrDb;
        noteMeasured(screen, m);
        EXPECT_EQ(screen.surveyHighest, c.largest) << c.snrDb << " at bin " << c.peakBin;
    }
}

// The ratio limit is the threshold's own: no larger ratio, by more than the
// margin of its search, keeps the decoder's SNR at or below the threshold,
// for thresholds that are themselves SNRs the decoder computes and others.
TEST(ChunkScreenDecision, RatioLimitIsTheThresholdsOwn)
{
    std::vector<float> thresholds = {12.0f, 12.7f, 0.0f, -3.5f, 40.0f, 1e-30f, -1e-30f, 300.0f, -300.0f};
    std::mt19937 random(8);
    std::uniform_real_distribution<double> ratio(0.5, 40.0);
    for (int i = 0; i < 40; i++)
        thresholds.push_back(snrOfRatio(ratio(random)));
    for (float threshold : thresholds) {
        const double limit = chunkScreenLimits(256, trackerAt(threshold), kRate).snrRatioLimit;
        EXPECT_LE(snrOfRatio(limit), threshold) << threshold;
        EXPECT_GT(snrOfRatio(limit * (1.0 + 0x1p-36)), threshold) << threshold;
    }
}

// Thresholds no SNR can pass screen everything; a NaN one too (nothing is
// above a NaN); one no SNR can stay under screens nothing by its SNR.
TEST(ChunkScreenDecision, ThresholdsBeyondEverySnr)
{
    const int n = 256;
    const ChunkScreenLimits limits = chunkScreenLimits(n, ToneTracker{}, kRate);
    std::vector<float> powers(static_cast<std::size_t>(n / 2), 1.0f);
    powers[static_cast<std::size_t>(limits.bandFirst)] = 1e6f;
    const FastChunk fast = summarised(powers, limits);
    for (float threshold : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2000.0f})
        EXPECT_TRUE(screensOut(chunkScreenLimits(n, trackerAt(threshold), kRate), fast.summary)) << threshold;
    for (float threshold : {-std::numeric_limits<float>::infinity(), -2000.0f, 12.0f})
        EXPECT_FALSE(screensOut(chunkScreenLimits(n, trackerAt(threshold), kRate), fast.summary)) << threshold;
}

}  // namespace
