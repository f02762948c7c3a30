// satbeep-calibrate's survey with the chunk screen in front: the same count
// of in-band chunks, the same histogram and the same largest SNR as the
// survey that measures every chunk exactly, over noise and passes of
// several rates, widths and lengths.
#include "beacon_pass.h"
#include "noise_survey.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SurveyCase {
    const char* name;
    std::int32_t rate;
    int bits;
    int n;
    bool beeps;
    double dc = 0.0;  // an offset near the noise's lines: 0 Hz peaks some chunks, not all
    double seconds = 40.0;
};

NoiseSurvey surveyOf(const std::string& path, int n, SurveyScreen screen)
{
    Recording recording;
    EXPECT_EQ(recording.open(path, static_cast<WordInt>(n)), "");
    NoiseSurvey survey;
    EXPECT_EQ(surveyNoise(recording, survey, nullptr, screen), "");
    return survey;
}

TEST(NoiseSurvey, TheScreenKeepsTheHistogramAndTheLargest)
{
    // The noise rises with frequency, so that at 8000 Hz many of its peaks
    // lie in the band and at 48000 Hz none; the passes' beeps are long
    // enough for whole chunks of 4096 samples.
    const SurveyCase cases[] = {{"noise8k", 8000, 8, 256, false},
                                {"noise8k16", 8000, 16, 64, false},
                                {"noise8k1024", 8000, 16, 1024, false},
                                {"noise48k", 48000, 16, 256, false},
                                {"pass11k", 11025, 8, 256, true},
                                {"pass48k", 48000, 16, 1024, true},
                                {"pass22k", 22050, 16, 4096, true},
                                {"dc8k", 8000, 16, 256, false, 0.012},
                                {"dc48k", 48000, 16, 1024, false, 0.004},
                                // In-band chunks enough for the false tone chunks' tail.
                                {"noise8k16tail", 8000, 16, 64, false, 0.0, 120.0}};
    TempDirectory dir;
    int representatives = 0;
    for (const SurveyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PassPlan plan;
        plan.sampleRate = c.rate;
        plan.bitsPerSample = c.bits;
        plan.noiseOnlySeconds = c.seconds;
        plan.seed = 17;
        plan.dcLevel = c.dc;
        if (c.beeps) {
            plan.temperatures = {-20.0, -10.0, 0.0, 10.0, 20.0, 30.0};
            plan.beepSeconds = 0.6;
            plan.gapSeconds = 1.4;
        }
        const std::string path = dir.file(std::string(c.name) + ".wav");
        ASSERT_EQ(writeWav(path, synthesisePass(plan).samples, plan.sampleRate, plan.bitsPerSample, {}), "");
        const NoiseSurvey exact = surveyOf(path, c.n, SurveyScreen::Off);
        const NoiseSurvey screened = surveyOf(path, c.n, SurveyScreen::On);
        EXPECT_EQ(screened.chunks, exact.chunks);
        // The chunks that peak at 0 Hz are the exact engine's, screen or not.
        EXPECT_EQ(screened.dcPeaks, exact.dcPeaks);
        EXPECT_EQ(screened.silent, exact.silent);
        if (c.dc > 0.0) {
            EXPECT_GT(exact.dcPeaks, exact.chunks / 20);
            EXPECT_LT(exact.dcPeaks, exact.chunks - exact.chunks / 20);
        }
        ASSERT_EQ(screened.inBandSnrs.size(), exact.inBandSnrs.size());
        ASSERT_EQ(screened.leastQuietThreshold().has_value(), exact.leastQuietThreshold().has_value());
        if (exact.leastQuietThreshold()) {
            const float largest = *exact.leastQuietThreshold();
            const float screenedLargest = *screened.leastQuietThreshold();
            EXPECT_EQ(std::memcmp(&largest, &screenedLargest, sizeof largest), 0);
        }
        EXPECT_EQ(snrHistogram(screened.inBandSnrs, kSnrHistogramBinDb, 40),
                  snrHistogram(exact.inBandSnrs, kSnrHistogramBinDb, 40));
        // The false tone chunks it promises, whether the screen ran or not.
        const FalseToneEstimate exactTail = falseToneChunks(exact, 14.0);
        const FalseToneEstimate screenedTail = falseToneChunks(screened, 14.0);
        EXPECT_EQ(screenedTail.known, exactTail.known);
        EXPECT_EQ(screenedTail.tail, exactTail.tail);
        EXPECT_EQ(screenedTail.perChunk, exactTail.perChunk);
        if (c.seconds > 40.0) {
            EXPECT_TRUE(exactTail.known);
        }
        for (std::size_t i = 0; i < exact.inBandSnrs.size(); i++)
            representatives += exact.inBandSnrs[i] != screened.inBandSnrs[i] ? 1 : 0;
    }
    // Where the processor has a screen, it spared in-band chunks too.
    if (screenEngine(widestInstructionSet()).lanes > 0) {
        EXPECT_GT(representatives, 0);
    }
}

// The false tone chunks a survey promises, from its tail: known from 250
// in-band SNRs on (a tail of 25), at the survey's own rate above the tail's
// floor, falling by e for each tail scale above it.
TEST(NoiseSurvey, FalseToneChunksFromTheTail)
{
    NoiseSurvey survey;
    survey.chunks = 10000;
    survey.inBandSnrs.assign(249, 5.0f);
    EXPECT_FALSE(falseToneChunks(survey, 12.0).known);
    // 250: a tail of 25, but a flat one, with nothing to extrapolate.
    survey.inBandSnrs.push_back(5.0f);
    EXPECT_FALSE(falseToneChunks(survey, 12.0).known);
    for (int i = 0; i < 25; i++)
        survey.inBandSnrs[static_cast<std::size_t>(i)] = 10.0f + static_cast<float>(i % 5);  // 10 .. 14 dB
    const FalseToneEstimate estimate = falseToneChunks(survey, 16.0);
    ASSERT_TRUE(estimate.known);
    EXPECT_EQ(estimate.tail, 25);
    // Each SNR at the middle of its 0.5 dB bin: the floor is 5.25 dB, the
    // excesses 5 .. 9 dB, a scale of 7 dB.
    EXPECT_DOUBLE_EQ(estimate.perChunk, 25.0 / 10000.0 * std::exp(-10.75 / 7.0));
    EXPECT_DOUBLE_EQ(falseToneChunks(survey, 5.25).perChunk, 25.0 / 10000.0);
    // Anywhere in a bin, an SNR counts the same.
    std::vector<float> within = survey.inBandSnrs;
    for (float& snr : survey.inBandSnrs)
        snr += 0.4f;
    EXPECT_DOUBLE_EQ(falseToneChunks(survey, 16.0).perChunk, estimate.perChunk);
    survey.inBandSnrs = within;
    // The tail is a tenth of the in-band SNRs, 1000 at most.
    survey.inBandSnrs.assign(20000, 1.0f);
    survey.inBandSnrs[0] = 2.0f;
    EXPECT_EQ(falseToneChunks(survey, 3.0).tail, 1000);
    survey.chunks = 0;
    EXPECT_FALSE(falseToneChunks(survey, 3.0).known);
}

}  // namespace
