// Peak, noise and SNR of one spectrum, and the beep bookkeeping of a run.
#include "tone_analysis.h"

#include "chunk_measure.h"
#include "realfftf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The measurement works on the magnitudes of bins 0 .. n/2 - 1.
class ToneAnalysis : public ::testing::Test {
protected:
    // The tables are those of the last InitializeFFT, so each test sets them up for its own 16
    // points before it measures.
    void SetUp() override { InitializeFFT(n); }
    void TearDown() override { EndFFT(); }

    // Alone, and as the first chunk of a batch measured side by side.
    ChunkMeasurement measure(const std::vector<double>& magnitudes)
    {
        ChunkMeasurement alone, inBatch;
        // Four chunks lie interleaved, so bin k of the first is at 4 * k: bin 3 is element 12 of
        // 32. The other three chunks stay zero.
        std::vector<double> batch(n / 2 * 4, 0.0);
        for (int k = 0; k < n / 2; k++)
            batch[static_cast<std::size_t>(4 * k)] = magnitudes[static_cast<std::size_t>(k)];
        std::vector<double> single = magnitudes;
        measureBatch(1, n, {single.data(), 1}, &alone);
        measureBatch(1, n, {batch.data(), 4}, &inBatch);
        // The two layouts must agree exactly, not nearly. A NaN would fail here too, since it
        // equals nothing, so the SNR of silence has to be an ordinary number.
        EXPECT_EQ(alone.peakBin, inBatch.peakBin);
        EXPECT_EQ(alone.peakMag, inBatch.peakMag);
        EXPECT_EQ(alone.noiseRms, inBatch.noiseRms);
        EXPECT_EQ(alone.snrDb, inBatch.snrDb);
        return alone;
    }

    static constexpr WordInt n = 16;  // 8 bins
};

TEST_F(ToneAnalysis, NoiseIsTheRmsOfTheOtherBinsOverAllBins)
{
    // Bins 1 and 3 hold 1.0 and the peak 4.0 is in bin 2: the sum 2 is
    // divided by the 8 bins, not by the 6 terms.
    ChunkMeasurement m = measure({0, 1, 4, 1, 0, 0, 0, 0});
    EXPECT_EQ(m.peakBin, 2);
    EXPECT_EQ(m.peakMag, 4.0f);
    EXPECT_EQ(m.noiseRms, 0.5f);
    // The noise is sqrt(2 / 8) = 0.5, and the peak 4.0 over it gives the ratio 8.
    EXPECT_EQ(m.snrDb, static_cast<float>(20 * std::log10(8.0)));
}

TEST_F(ToneAnalysis, DcIsACandidateAndLeftOutOfTheNoise)
{
    // Bin 0 wins the peak with 5, and the seven ones left sum to 7, again divided by all 8 bins.
    ChunkMeasurement m = measure({5, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(m.peakBin, 0);
    EXPECT_EQ(m.noiseRms, static_cast<float>(std::sqrt(7.0 / 8)));

    m = measure({100, 1, 3, 1, 1, 1, 1, 1});  // a DC offset does not count as noise
    EXPECT_EQ(m.peakBin, 0);
}

TEST_F(ToneAnalysis, EqualPeaksGoToTheLowerBinUnlessSinglePrecisionRoundedDown)
{
    // 2.5 is exact in single precision, so bin 5 only equals the held peak and does not replace
    // it.
    EXPECT_EQ(measure({0, 0, 0, 2.5, 0, 2.5, 0, 0}).peakBin, 3);
    // 1 + 2^-30 rounds down to 1.0f, so the second copy exceeds the held peak.
    const double m = 1.0 + std::ldexp(1.0, -30);
    EXPECT_EQ(measure({0, 0, 0, m, 0, m, 0, 0}).peakBin, 5);
}

TEST_F(ToneAnalysis, SilenceHasNoNoise)
{
    EXPECT_EQ(measure({0, 0, 0, 0, 0, 0, 0, 0}).noiseRms, 0.0f);
    // The peak is left out of the sum, so a lone line in an empty spectrum leaves zero noise just
    // as silence does.
    EXPECT_EQ(measure({0, 0, 0, 7, 0, 0, 0, 0}).noiseRms, 0.0f);
}

// Runs recordChunk over a sequence of chunks and returns the report text.
struct Chunk {
    WordInt peakBin;
    float snrDb;
    // Nonzero by default, because a chunk with zero noise is never taken for a tone.
    float noiseRms = 1.0f;
};

std::string reportOf(const std::vector<Chunk>& chunks, float threshold, std::int32_t sampleRate = 8000, WordInt n = 256,
                     ToneTracker* finalState = nullptr)
{
    // A fresh tracker for each report makes chunk and beep numbers start at 1.
    ToneTracker tracker;
    tracker.snrThreshold = threshold;
    std::FILE* report = std::tmpfile();
    for (const Chunk& c : chunks) {
        ChunkMeasurement m;
        m.peakBin = c.peakBin;
        m.snrDb = c.snrDb;
        m.noiseRms = c.noiseRms;
        recordChunk(tracker, m, sampleRate, n, report);
    }
    // After the last write the position is the report's length, which is 0 when no row was
    // written. The rewind is also what C requires between writing a stream and reading it.
    std::string text(static_cast<std::size_t>(std::ftell(report)), '\0');
    std::rewind(report);
    text.resize(std::fread(text.data(), 1, text.size(), report));
    std::fclose(report);
    if (finalState)
        *finalState = tracker;
    return text;
}

// Bin 32 at 8000 Hz and N = 256 is exactly 1000 Hz.
const Chunk kTone{32, 20.0f};
// Same bin as kTone, so only its SNR, below the threshold of 12, keeps it out of the report.
const Chunk kQuiet{32, 5.0f};

TEST(BeepBookkeeping, BeepsAreRunsOfToneChunks)
{
    ToneTracker state;
    const std::string report =
        reportOf({kQuiet, kQuiet, kQuiet, kQuiet, kTone, kTone, kTone, kQuiet, kTone}, 12.0f, 8000, 256, &state);
    // Rows carry the chunk's place among all chunks, quiet ones included: the first tone is #5,
    // and the quiet chunk 8 closes the beep without leaving a line.
    EXPECT_EQ(report, "\nBeep #1\n"
                      "\t1000.0\t\t-14.20\t\t20.0\t\t#5\n"
                      "\t1000.0\t\t-14.20\t\t20.0\t\t#6\n"
                      "\t1000.0\t\t-14.20\t\t20.0\t\t#7\n"
                      "\nBeep #2\n"
                      "\t1000.0\t\t-14.20\t\t20.0\t\t#9\n");
    EXPECT_EQ(state.chunkCount, 9);
    EXPECT_EQ(state.lastToneChunk, 9);
    // Two beeps were opened, so 3 is the number the next one would get.
    EXPECT_EQ(state.nextBeep, 3);
}

TEST(BeepBookkeeping, FirstChunkToneStartsBeepOne)
{
    // No chunk comes before this one, so the starting state must not look like a beep already
    // running, or the heading would be missing.
    EXPECT_EQ(reportOf({kTone}, 12.0f), "\nBeep #1\n\t1000.0\t\t-14.20\t\t20.0\t\t#1\n");
}

TEST(BeepBookkeeping, ToneChunkTests)
{
    struct TestCase {
        const char* name;
        Chunk chunk;
        bool isTone;
    };
    // Bins are 8000 / 256 = 31.25 Hz apart, so 16 and 48 fall exactly on 500 and 1500 Hz. Both
    // edges and the threshold itself are excluded; bins 17 and 47 are the nearest ones inside.
    const TestCase cases[] = {
        {"SNR equal to the threshold", {32, 12.0f}, false},
        {"SNR just above", {32, std::nextafter(12.0f, 20.0f)}, true},
        {"exactly 500 Hz", {16, 30.0f}, false},
        {"exactly 1500 Hz", {48, 30.0f}, false},
        {"531.25 Hz", {17, 30.0f}, true},
        {"1468.75 Hz", {47, 30.0f}, true},
        {"DC", {0, 30.0f}, false},
        {"no noise to measure against", {32, 30.0f, 0.0f}, false},
    };
    for (const TestCase& c : cases) {
        ToneTracker state;
        const bool written = !reportOf({c.chunk}, 12.0f, 8000, 256, &state).empty();
        EXPECT_EQ(written, c.isTone) << c.name;
        // A rejected chunk is counted too, which keeps later row numbers true to their place in
        // the recording.
        EXPECT_EQ(state.chunkCount, 1) << c.name;
    }
}

TEST(BeepBookkeeping, AChunkOutsideTheBandSplitsABeep)
{
    // Bin 60 is 1875 Hz, above the band, so its 30 dB do not help it: chunk 2 ends the first beep
    // and chunk 3 opens another.
    const std::string report = reportOf({kTone, {60, 30.0f}, kTone}, 12.0f);
    EXPECT_NE(report.find("Beep #2\n\t1000.0\t\t-14.20\t\t20.0\t\t#3\n"), std::string::npos) << report;
}

// Bins are about 43.07 Hz apart here, so bin 23 gives 990.5 Hz. The pitch moves from chunk to
// chunk, yet all three rows stay under one heading: only a chunk that is no tone ends a beep.
TEST(BeepBookkeeping, RowsCarryTheBinFrequencyAndItsTemperature)
{
    // 11025 Hz and N = 256: bins 23, 24 and 22.
    EXPECT_EQ(reportOf({{23, 21.7f}, {24, 18.4f}, {22, 22.8f}}, 12.0f, 11025), "\nBeep #1\n"
                                                                               "\t990.5\t\t-14.94\t\t21.7\t\t#1\n"
                                                                               "\t1033.6\t\t-11.30\t\t18.4\t\t#2\n"
                                                                               "\t947.5\t\t-17.98\t\t22.8\t\t#3\n");
}

}  // namespace
