// The fine frequency of a beep: exact tones between two bins, and passes
// from the synthesiser against the temperatures it put in, with and
// without noise.
#include "beacon_pass.h"
#include "beep_frequency.h"
#include "exact_dft.h"
#include "instruction_sets.h"
#include "beep_pass.h"
#include "beep_refiner.h"
#include "pass_beeps.h"
#include "pass_rows.h"
#include "run_program.h"
#include "temperature.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The coarse search's transform against the definition, for every size
// up to 1024: long double sums of std::cos and std::sin, to within a few
// units of the data's norm times the stages.
TEST(ExactDft, EverySizeAgainstTheDefinition)
{
    std::uint64_t state = 99;
    const auto uniform = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (std::size_t size = 1; size <= 1024; size *= 2) {
        std::vector<exactdft::Complex> data(size);
        long double norm = 0;
        for (exactdft::Complex& z : data) {
            z = {uniform(), uniform()};
            norm += static_cast<long double>(z.re) * z.re + static_cast<long double>(z.im) * z.im;
        }
        const std::vector<exactdft::Complex> input = data;
        exactdft::transform(data);
        const double tolerance =
            1e-15 * (std::log2(static_cast<double>(size)) + 1) * std::sqrt(static_cast<double>(norm));
        for (std::size_t m = 0; m < size; m++) {
            long double re = 0, im = 0;
            for (std::size_t k = 0; k < size; k++) {
                const long double angle = 6.283185307179586476925L * static_cast<long double>((m * k) % size) / size;
                re += input[k].re * std::cos(angle) + input[k].im * std::sin(angle);
                im += input[k].im * std::cos(angle) - input[k].re * std::sin(angle);
            }
            EXPECT_NEAR(data[m].re, static_cast<double>(re), tolerance) << "size " << size << ", bin " << m;
            EXPECT_NEAR(data[m].im, static_cast<double>(im), tolerance) << "size " << size << ", bin " << m;
        }
    }
}

// A noiseless tone of `seconds` starting at sample `start`, in a stretch of
// silence, with the 2 ms ramps the beacon's beeps have.
BeepSamples toneAt(double frequency, std::int32_t rate, std::int64_t start, double seconds, std::int64_t total)
{
    BeepSamples s;
    s.levels.assign(static_cast<std::size_t>(total), 0.0);
    const auto length = static_cast<std::int64_t>(seconds * rate);
    const double ramp = 0.002 * rate;
    for (std::int64_t i = 0; i < length; i++) {
        const double edge = static_cast<double>(std::min(i, length - 1 - i));
        s.levels[static_cast<std::size_t>(start + i)] =
            8000.0 * std::min(1.0, (edge + 1.0) / ramp) * std::sin(6.283185307179586 * frequency * i / rate + 0.3);
    }
    return s;
}

TEST(BeepFrequency, ExactTonesBetweenTwoBins)
{
    // N = 256 at 11025 Hz: bins 43.07 Hz apart; the rough frequency is the
    // nearest bin's, as the report gives it, or a neighbour's (noise can
    // give a beep's strongest row there): the search reaches 1.5 bins.
    const std::int32_t rate = 11025;
    const WordInt n = 256;
    const double bin = static_cast<double>(rate) / n;
    for (double offset : {0.0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9}) {
        const double frequency = (23 + offset) * bin;
        // 70 ms from sample 1000: whole chunks 5 and 6 (samples 1024 to 1535) inside.
        const BeepSamples s = toneAt(frequency, rate, 1000, 0.070, 3000);
        for (int neighbour : {0, -1, 1}) {
            const double rough = (std::round(frequency / bin) + neighbour) * bin;
            if (std::fabs(rough - frequency) > 1.4 * bin)
                continue;
            const BeepEstimate e = estimateBeepFrequency(s, 5, 6, n, rate, rough);
            EXPECT_NEAR(e.frequency, frequency, 0.02) << "offset " << offset << ", neighbour " << neighbour;
            EXPECT_NEAR(static_cast<double>(e.start), 1000.0, 30.0) << "offset " << offset;
            EXPECT_NEAR(static_cast<double>(e.end), 1771.0, 30.0) << "offset " << offset;
        }
    }
}

// |sum of x[k] e^(-i 2 pi f k / rate)|^2 over [from, to), straight from
// the definition (std::cos and std::sin, long double sums).
double periodogram(const std::vector<double>& x, std::size_t from, std::size_t to, double f, std::int32_t rate)
{
    long double re = 0;
    long double im = 0;
    for (std::size_t k = from; k < to; k++) {
        const double angle = 6.283185307179586 * f * static_cast<double>(k - from) / rate;
        re += x[k] * std::cos(angle);
        im -= x[k] * std::sin(angle);
    }
    return static_cast<double>(re * re + im * im);
}

TEST(BeepFrequency, TheEstimateIsThePeriodogramsHighestPeak)
{
    // Beeps in noise at every rate, N and SNR: over the stretch the estimate
    // settled on, no frequency within two lobes of it (and so within the
    // band the search covered) has a higher periodogram, on a grid of a
    // 250th of a lobe; the estimate is that grid's best to within it.
    struct Case {
        std::int32_t rate;
        WordInt n;
        double seconds;
        double sigma;
    };
    const Case cases[] = {{8000, 128, 0.070, 500}, {11025, 256, 0.070, 4000},  {22050, 512, 0.3, 8000},
                          {48000, 256, 0.3, 6000}, {48000, 1024, 0.12, 12000}, {16000, 2048, 0.5, 3000}};
    std::uint64_t state = 12345;
    const auto uniform = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (const Case& c : cases) {
        for (int trial = 0; trial < 3; trial++) {
            const double frequency = 600 + 800 * uniform();
            const auto start = static_cast<std::int64_t>(c.n) * 3 + static_cast<std::int64_t>(uniform() * c.n);
            const std::int64_t total = start + static_cast<std::int64_t>(c.seconds * c.rate) + 4 * c.n + c.rate / 5;
            BeepSamples s = toneAt(frequency, c.rate, start + c.rate / 10, c.seconds, total + c.rate / 10);
            for (double& v : s.levels) {
                // Gaussian noise by Box and Muller.
                v += c.sigma * std::sqrt(-2 * std::log(1 - uniform())) * std::cos(6.283185307179586 * uniform());
            }
            const std::int64_t beepStart = start + c.rate / 10;
            const std::int64_t firstChunk = (beepStart + c.n - 1) / c.n + 1;
            const std::int64_t lastChunk = (beepStart + static_cast<std::int64_t>(c.seconds * c.rate)) / c.n;
            if (lastChunk < firstChunk)
                continue;
            const double bin = static_cast<double>(c.rate) / c.n;
            const BeepEstimate e =
                estimateBeepFrequency(s, firstChunk, lastChunk, c.n, c.rate, std::round(frequency / bin) * bin);
            std::vector<double> x = s.levels;
            double mean = 0;
            for (double v : x)
                mean += v;
            mean /= static_cast<double>(x.size());
            for (double& v : x)
                v -= mean;
            const auto from = static_cast<std::size_t>(e.start - s.first);
            const auto to = static_cast<std::size_t>(e.end - s.first);
            const double lobe = static_cast<double>(c.rate) / static_cast<double>(to - from);
            const double at = periodogram(x, from, to, e.frequency, c.rate);
            double best = e.frequency;
            double bestPower = at;
            for (double f = e.frequency - 2 * lobe; f <= e.frequency + 2 * lobe; f += lobe / 250) {
                if (const double p = periodogram(x, from, to, f, c.rate); p > bestPower) {
                    bestPower = p;
                    best = f;
                }
            }
            EXPECT_NEAR(e.frequency, best, lobe / 250) << c.rate << " Hz, N = " << c.n << ", trial " << trial;
            EXPECT_GE(at, bestPower * (1 - 1e-6)) << c.rate << " Hz, N = " << c.n << ", trial " << trial;
            EXPECT_NEAR(e.frequency, frequency, 3 * lobe) << c.rate << " Hz, N = " << c.n;
        }
    }
}

// Two tones in the search's reach, many lobes apart: the periodogram's
// highest peak is the stronger one's, whichever side of the rough
// frequency it stands, however close the weaker one comes to it in power.
TEST(BeepFrequency, TheStrongerOfTwoTones)
{
    struct Case {
        std::int32_t rate;
        WordInt n;
        double seconds;
    };
    std::uint64_t state = 777;
    const auto uniform = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (const Case& c : {Case{11025, 256, 0.3}, Case{48000, 1024, 0.2}, Case{8000, 64, 0.5}}) {
        const double bin = static_cast<double>(c.rate) / c.n;
        const double lobe = 1.0 / c.seconds;
        for (int trial = 0; trial < 40; trial++) {
            const double rough = std::round((700 + 600 * uniform()) / bin) * bin;
            // Apart by at least eight lobes, both within 1.4 bins of the rough frequency.
            double strong = 0, weak = 0;
            do {
                strong = rough + (2.8 * uniform() - 1.4) * bin;
                weak = rough + (2.8 * uniform() - 1.4) * bin;
            } while (std::fabs(strong - weak) < 8 * lobe);
            const std::int64_t total = static_cast<std::int64_t>((c.seconds + 0.4) * c.rate);
            BeepSamples s = toneAt(strong, c.rate, c.rate / 5, c.seconds, total);
            const BeepSamples other = toneAt(weak, c.rate, c.rate / 5, c.seconds, total);
            const double share = 0.8 + 0.12 * uniform();
            for (std::size_t i = 0; i < s.levels.size(); i++)
                s.levels[i] += share * other.levels[i];
            const std::int64_t firstChunk = (c.rate / 5 + c.n - 1) / c.n + 1;
            const std::int64_t lastChunk = (c.rate / 5 + static_cast<std::int64_t>(c.seconds * c.rate)) / c.n;
            const BeepEstimate e = estimateBeepFrequency(s, firstChunk, lastChunk, c.n, c.rate, rough);
            EXPECT_NEAR(e.frequency, strong, lobe / 10)
                << c.rate << " Hz, N = " << c.n << ": " << strong << " Hz beside " << weak << " Hz at " << share;
        }
    }
}

// A beacon's beep that the report splits in two, one part a weak row whose
// pitch is four bins off (noise took its peak): the search starts from the
// strongest row's pitch, whichever part comes first.
TEST(BeepFrequency, TheSearchStartsFromTheStrongestRow)
{
    const std::int32_t rate = 11025;
    const WordInt n = 256;
    const double bin = static_cast<double>(rate) / n;
    const double tone = 1003.7;
    const BeepSamples s = toneAt(tone, rate, 9 * 256, (17.0 - 9.0) * 256 / rate, 30 * 256);
    for (bool strongFirst : {true, false}) {
        PassBeep strong, weak;
        strong.snrDb = 21.0f;
        strong.binFrequency = static_cast<float>(std::round(tone / bin) * bin);
        weak.snrDb = 9.5f;
        weak.binFrequency = static_cast<float>(strong.binFrequency + 4 * bin);
        strong.firstChunk = strongFirst ? 10 : 14, strong.lastChunk = strongFirst ? 15 : 17;
        weak.firstChunk = strongFirst ? 17 : 10, weak.lastChunk = strongFirst ? 17 : 12;
        std::vector<PassBeep> beeps = strongFirst ? std::vector{strong, weak} : std::vector{weak, strong};
        refineBeep(beeps, 0, 1, s, n, rate);
        EXPECT_NEAR(beeps[0].frequency, tone, 0.05) << (strongFirst ? "strong first" : "weak first");
        EXPECT_EQ(beeps[1].frequency, beeps[0].frequency);
    }
}

TEST(BeepFrequency, ABeepShorterThanItsChunk)
{
    // 70 ms at 8000 Hz is 560 samples, inside one chunk of 1024.
    const BeepSamples s = toneAt(1234.5, 8000, 1300, 0.070, 4096);
    const BeepEstimate e = estimateBeepFrequency(s, 2, 2, 1024, 8000, 1234.375);
    EXPECT_NEAR(e.frequency, 1234.5, 0.05);
}

// A tone that lies almost wholly outside the one chunk its row names (here
// chunk 5, samples 1024 to 1280) is another beep's: the stretch keeps at
// least a quarter of the rows' chunks, on either side, however the tone
// beyond would pull it.
TEST(BeepFrequency, TheStretchKeepsAQuarterOfTheRowsChunks)
{
    const std::int32_t rate = 11025;
    const WordInt n = 256;
    const std::int64_t shortest = n / 4;
    const double tone = 1033.59375;  // bin 24
    const auto length = static_cast<std::int64_t>(0.070 * rate);
    // Ten samples inside the chunk, the rest after it; then ten inside, the rest before it.
    const BeepSamples after = toneAt(tone, rate, 5 * n - 10, 0.070, 12 * n);
    const BeepEstimate late = estimateBeepFrequency(after, 5, 5, n, rate, tone);
    EXPECT_LE(late.start, 5 * n - shortest);
    EXPECT_GT(late.end, 5 * n + length / 2);
    const BeepSamples before = toneAt(tone, rate, 4 * n + 10 - length, 0.070, 12 * n);
    const BeepEstimate early = estimateBeepFrequency(before, 5, 5, n, rate, tone);
    EXPECT_GE(early.end, 4 * n + shortest);
    EXPECT_LT(early.start, 4 * n - length / 2);
}

// Decodes a synthesised pass as satbeep-csv --beeps does and returns the
// largest error of the beeps' temperatures against the synthesised ones.
double largestError(const PassPlan& plan, WordInt n, float threshold, std::size_t& beepsFound)
{
    TempDirectory dir;
    const std::string path = dir.file("pass.wav");
    const GeneratedPass pass = synthesisePass(plan);
    EXPECT_EQ(writeWav(path, pass.samples, plan.sampleRate, plan.bitsPerSample, {}), "");
    Recording recording;
    EXPECT_EQ(recording.open(path, n), "");
    std::vector<PassBeep> beeps;
    EXPECT_EQ(decodeRowsAndBeeps(recording, threshold, beeps), "");
    double largest = 0.0;
    beepsFound = 0;
    for (const PassBeep& beep : beeps) {
        const BeepRecord* truth = beepOverlapping(pass, (beep.firstChunk - 1) * n, beep.lastChunk * n);
        if (truth == nullptr)
            continue;  // a chunk of noise that passed the threshold
        beepsFound++;
        largest = std::max(largest, std::fabs(beep.temperature - truth->temperature));
    }
    return largest;
}

TEST(BeepFrequency, NoiselessPassesReadTheirTemperatures)
{
    for (const auto& [rate, bits, n] :
         {std::tuple{8000, 16, 256}, std::tuple{22050, 16, 512}, std::tuple{48000, 16, 1024}}) {
        PassPlan plan;
        plan.sampleRate = rate;
        plan.bitsPerSample = bits;
        plan.noiseLevel = 0.0002;
        plan.snrDb = 60;
        plan.temperatures = driftingTemperatures(-40, 130, 15);  // all inside the band at every N
        std::size_t found = 0;
        EXPECT_LT(largestError(plan, static_cast<WordInt>(n), 12, found), 0.01) << rate;
        EXPECT_EQ(found, 15u) << rate;
    }
}

// The tolerance the accuracy measurement (bench/beep_accuracy) justifies:
// at the synthesiser's default SNR no beep was off by more than 0.22 deg C
// over every rate, width and N from 128 to 1024.
TEST(BeepFrequency, NoisyPassesAtTheDefaultSnr)
{
    for (const auto& [rate, bits, n] : {std::tuple{8000, 8, 128}, std::tuple{11025, 8, 256},
                                        std::tuple{16000, 16, 1024}, std::tuple{44100, 16, 256}}) {
        PassPlan plan;
        plan.sampleRate = rate;
        plan.bitsPerSample = bits;
        plan.temperatures = driftingTemperatures(-40, 140, 30);
        plan.seed = static_cast<std::uint64_t>(rate + n);
        std::size_t found = 0;
        EXPECT_LE(largestError(plan, static_cast<WordInt>(n), 10, found), 0.3) << rate << " Hz N " << n;
        EXPECT_GE(found, 27u) << rate << " Hz N " << n;
    }
}

// Beeps of 25 ms, far shorter than a chunk of 1024: the stretch the fine
// frequency is measured over must shrink to the tone alone. Measured here
// (mean and largest error in Hz): 0.84 and 2.26 at 8000 Hz, 0.55 and 1.21
// at 11025, 0.32 and 0.95 at 22050, 0.21 and 0.58 at 48000; a stretch that
// cannot shrink below half the chunk gives 3.05 and 10.6 at 8000 Hz.
TEST(BeepFrequency, BeepsFarShorterThanAChunk)
{
    const struct {
        std::int32_t rate;
        int bits;
        int found;       // beeps decoded of 40
        double mean;     // bound on the mean error, Hz
        double largest;  // bound on the largest error, Hz
    } cases[] = {
        {8000, 16, 25, 1.0, 2.7},
        {11025, 8, 29, 0.65, 1.5},
        {22050, 16, 38, 0.4, 1.15},
        {48000, 16, 38, 0.25, 0.7},
    };
    for (const auto& c : cases) {
        PassPlan plan;
        plan.sampleRate = c.rate;
        plan.bitsPerSample = c.bits;
        plan.beepSeconds = 0.025;
        plan.snrDb = 6;
        plan.temperatures = driftingTemperatures(-40, 140, 40);
        plan.seed = static_cast<std::uint64_t>(c.rate);
        TempDirectory dir;
        const std::string path = dir.file("pass.wav");
        const GeneratedPass pass = synthesisePass(plan);
        ASSERT_EQ(writeWav(path, pass.samples, c.rate, c.bits, {}), "");
        Recording recording;
        ASSERT_EQ(recording.open(path, 1024), "");
        std::vector<PassBeep> beeps;
        ASSERT_EQ(decodeRowsAndBeeps(recording, 9, beeps), "");
        double sum = 0.0;
        double largest = 0.0;
        int found = 0;
        for (const PassBeep& beep : beeps) {
            const BeepRecord* truth = beepOverlapping(pass, (beep.firstChunk - 1) * 1024, beep.lastChunk * 1024);
            if (truth == nullptr)
                continue;
            found++;
            sum += std::fabs(beep.frequency - truth->frequency);
            largest = std::max(largest, std::fabs(beep.frequency - truth->frequency));
        }
        EXPECT_GE(found, c.found) << c.rate << " Hz";
        EXPECT_LE(sum / std::max(found, 1), c.mean) << c.rate << " Hz";
        EXPECT_LE(largest, c.largest) << c.rate << " Hz";
    }
}

// Beeps of the report at most 50 ms apart are one beep of the beacon, split
// by a chunk that missed the threshold; further apart, they are two.
TEST(BeepFrequency, OnlyBeepsCloseTogetherAreOne)
{
    // At 11025 Hz 50 ms are 551 samples: gaps of two chunks of 256, not three.
    PassBeep before;
    before.firstChunk = 10;
    before.lastChunk = 12;
    for (const auto& [firstChunk, continues] : {std::pair{13, true}, {15, true}, {16, false}, {40, false}}) {
        PassBeep after;
        after.firstChunk = firstChunk;
        after.lastChunk = firstChunk + 2;
        EXPECT_EQ(continuesBeep(before, after, 256, 11025), continues) << firstChunk;
    }
    // Three beeps of the beacon 80 ms apart, each measured on its own.
    TempDirectory dir;
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--temps", "-10,30,-10", "--gap", "80", "--lead-in", "0.5", "--tail", "0.5",
                          "--snr", "10", "three.wav"},
                         dir.path())
                  .status,
              0);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "three.wav", "256", "9"}, dir.path()).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("three-beeps.csv")),
              "beep,start_s,end_s,start_utc,end_utc,chunks,frequency_hz,temperature_c,snr_db\r\n"
              "1,0.487619,0.580499,,,4,1047.15,-10.01,20.8\r\n"
              "2,0.650159,0.719819,,,3,1289.81,29.98,21.6\r\n"
              "3,0.789478,0.882358,,,4,1047.14,-10.01,21.0\r\n");
}

// The quick start's sample pass: each beep's fine frequency, to the last
// digit written. Every step of the estimate (the stretch's reach beyond the
// rows, the rounds of refinement) leaves its mark on some of these 120.
TEST(BeepFrequency, TheSamplePassKeepsItsValues)
{
    TempDirectory dir;
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "52", "pass1.wav"}, dir.path()).status, 0);
    const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "pass1.wav", "300", "12"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "pass1-beeps.csv: 120 beeps\n");
    EXPECT_EQ(readWholeFile(dir.file("pass1-beeps.csv")),
              readWholeFile(std::string(SATBEEP_TEST_REFERENCE_DIR) + "/pass1-beeps.csv"));
}

}  // namespace

namespace {

// The periodogram of levels[from, to) at frequency f, summed in long double.
long double periodogram(const std::vector<double>& levels, std::size_t from, std::size_t to, double f, double rate)
{
    long double re = 0.0L, im = 0.0L;
    for (std::size_t k = from; k < to; k++) {
        const long double phase =
            -2.0L * 3.14159265358979323846264338327950288L * f * static_cast<long double>(k - from) / rate;
        re += levels[k] * std::cos(phase);
        im += levels[k] * std::sin(phase);
    }
    return re * re + im * im;
}

}  // namespace

// The estimate is the periodogram's own peak over the stretch it found, to
// 50 millionths of a hertz: found by a golden-section search here, in long
// double, with no Newton step in it.
TEST(BeepFrequency, AnIndependentSearchFindsTheSamePeak)
{
    const double rate = 11025;
    const int n = 256;
    for (const double tone : {1000.0, 1033.3, 1211.7, 777.77}) {
        // A clean tone over chunks 3 to 10, silence around it.
        std::vector<double> levels(14 * n, 0.0);
        for (std::size_t k = 2 * n; k < 10 * n; k++)
            levels[k] = 60.0 * std::sin(2 * 3.141592653589793 * tone * static_cast<double>(k) / rate + 0.3);
        BeepSamples samples;
        samples.levels = levels;
        const BeepEstimate estimate = estimateBeepFrequency(samples, 3, 10, n, static_cast<std::int32_t>(rate),
                                                            std::round(tone * n / rate) * rate / n);
        // Its stretch is the tone's, to a few samples.
        ASSERT_NEAR(static_cast<double>(estimate.start), 2 * n, 8) << tone;
        ASSERT_NEAR(static_cast<double>(estimate.end), 10 * n, 8) << tone;
        const auto from = static_cast<std::size_t>(estimate.start), to = static_cast<std::size_t>(estimate.end);
        double low = estimate.frequency - 0.5, high = estimate.frequency + 0.5;
        const double ratio = (std::sqrt(5.0) - 1) / 2;
        for (int step = 0; step < 60; step++) {
            const double a = high - ratio * (high - low), b = low + ratio * (high - low);
            if (periodogram(levels, from, to, a, rate) > periodogram(levels, from, to, b, rate))
                high = b;
            else
                low = a;
        }
        EXPECT_NEAR(estimate.frequency, (low + high) / 2, 5e-5) << tone;
    }
}

// A constant added to whole-number levels changes nothing: the mean taken
// off is exact, so the estimate keeps its bits.
TEST(BeepFrequency, AnOffsetOfWholeLevelsKeepsTheEstimatesBits)
{
    const double rate = 11025;
    const int n = 256;
    std::vector<double> levels(14 * n, 0.0);
    for (std::size_t k = 2 * n; k < 10 * n; k++)
        levels[k] = std::round(60.0 * std::sin(2 * 3.141592653589793 * 1033.3 * static_cast<double>(k) / rate));
    BeepSamples plain;
    plain.levels = levels;
    plain.whole = true;
    BeepSamples offset = plain;
    for (double& v : offset.levels)
        v += 1000.0;
    const BeepEstimate a = estimateBeepFrequency(plain, 3, 10, n, static_cast<std::int32_t>(rate), 1033.0);
    const BeepEstimate b = estimateBeepFrequency(offset, 3, 10, n, static_cast<std::int32_t>(rate), 1033.0);
    EXPECT_EQ(a.frequency, b.frequency);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
}

// Rows too short for a stretch give the rows' bin and their chunks.
TEST(BeepFrequency, RowsTooShortKeepTheirChunks)
{
    BeepSamples samples;
    samples.levels.assign(40, 1.0);
    const BeepEstimate estimate = estimateBeepFrequency(samples, 3, 3, 4, 8000, 1000.0);
    EXPECT_EQ(estimate.frequency, 1000.0);
    EXPECT_EQ(estimate.start, 8);
    EXPECT_EQ(estimate.end, 12);
}

namespace {

// A refiner's samples that remember what they were told to forget: a read
// of a sample before that is a read of what is gone.
class ForgettingSamples final : public BeepSampleSource {
public:
    BeepSamples read(std::int64_t first, std::int64_t count) override
    {
        EXPECT_GE(first, forgotten) << "a read of forgotten samples";
        reads++;
        BeepSamples samples;
        samples.first = first;
        samples.levels.assign(static_cast<std::size_t>(count), 0.0);
        return samples;
    }
    void forgetBefore(std::int64_t first) override
    {
        EXPECT_GE(first, forgotten) << "forgetting goes back";
        forgotten = first;
    }

    std::int64_t forgotten = 0;
    int reads = 0;
};

}  // namespace

// The refiner lets its samples go only where no beep still waiting, nor
// one yet to begin, can read them: a beep of rows over 4000 chunks, then
// two short ones, each read from its own span on.
TEST(BeepRefiner, ForgetsOnlyWhatNoBeepStillWants)
{
    const WordInt n = 256;
    const std::int32_t rate = 11025;
    ForgettingSamples samples;
    std::vector<PassBeep> done;
    const std::function<void(const PassBeep&)> handOn = [&](const PassBeep& beep) { done.push_back(beep); };
    BeepRefiner refiner(n, rate, -1, samples, handOn);
    const auto rowAt = [](std::int64_t chunk, std::int64_t beep, bool starts) {
        ToneRow row;
        row.toneFreq = 1033.6f;
        row.chunk = chunk;
        row.beep = beep;
        row.startsBeep = starts;
        return row;
    };
    std::int64_t beep = 0;
    for (std::int64_t chunk = 1; chunk <= 6000; chunk++) {
        const bool inLong = chunk >= 100 && chunk < 4100;
        const bool inShort = chunk == 4500 || chunk == 5500;
        if (inLong || inShort) {
            const bool starts = chunk == 100 || inShort;
            beep += starts ? 1 : 0;
            const ToneRow row = rowAt(chunk, beep, starts);
            refiner.afterChunk(&row);
        } else {
            refiner.afterChunk(nullptr);
        }
    }
    refiner.finish();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(samples.reads, 3);
    // Past the last beep, what is before the last chunk's reach goes.
    EXPECT_GT(samples.forgotten, 5500 * n);
}

namespace {

// Noisy beeps at 48 kHz of lengths that leave a few samples over each four,
// over a span beyond the rotations' restart: each beep's estimate as bits.
std::vector<std::uint64_t> noisyBeepEstimates()
{
    std::uint64_t state = 20270104;
    const auto uniform = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    std::vector<std::uint64_t> bits;
    const std::int32_t rate = 48000;
    const WordInt n = 1024;
    for (int beep = 0; beep < 40; beep++) {
        const double tone = 900.0 + 11.3 * beep;
        BeepSamples s;
        s.first = 7000 + beep;
        s.levels.resize(13311 + static_cast<std::size_t>(beep % 4));
        for (std::size_t k = 0; k < s.levels.size(); k++) {
            const bool on = k >= 4800 + static_cast<std::size_t>(beep) && k < 8160;
            s.levels[k] = 3000.0 * uniform() + 100.0 +
                          (on ? 2500.0 * std::sin(6.283185307179586 * tone * static_cast<double>(k) / rate) : 0.0);
        }
        const std::int64_t firstChunk = (s.first + 4800 + 1023) / 1024 + 1;
        const BeepEstimate e =
            estimateBeepFrequency(s, firstChunk, firstChunk + 1, n, rate, std::round(tone * n / rate) * rate / n);
        std::uint64_t f = 0;
        std::memcpy(&f, &e.frequency, sizeof f);
        bits.push_back(f);
        bits.push_back(static_cast<std::uint64_t>(e.start));
        bits.push_back(static_cast<std::uint64_t>(e.end));
    }
    return bits;
}

}  // namespace

// The same bits from every instruction set the processor has, and the
// bits the estimate has always given (a digest of them: a change to how
// it searches that moved any beep by one ulp or one sample shows here).
TEST(BeepFrequency, EveryKernelGivesTheEstimatesBits)
{
    useInstructionSet(InstructionSet::Plain);
    const std::vector<std::uint64_t> plain = noisyBeepEstimates();
    useWidestInstructionSet();
    EXPECT_EQ(noisyBeepEstimates(), plain);
    std::uint64_t digest = 1469598103934665603ULL;
    for (const std::uint64_t b : plain)
        digest = (digest ^ b) * 1099511628211ULL;
    EXPECT_EQ(digest, 1093623606003109525ULL);
}
