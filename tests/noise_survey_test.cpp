// satbeep-calibrate's survey with the chunk screen in front: the same count
// of in-band chunks, the same histogram and the same largest SNR as the
// survey that measures every chunk exactly, over noise and passes of
// several rates, widths and lengths.
#include "beacon_pass.h"
#include "noise_survey.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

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
    const SurveyCase cases[] = {{"noise8k", 8000, 8, 256, false},       {"noise8k16", 8000, 16, 64, false},
                                {"noise8k1024", 8000, 16, 1024, false}, {"noise48k", 48000, 16, 256, false},
                                {"pass11k", 11025, 8, 256, true},       {"pass48k", 48000, 16, 1024, true},
                                {"pass22k", 22050, 16, 4096, true}};
    TempDirectory dir;
    int representatives = 0;
    for (const SurveyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PassPlan plan;
        plan.sampleRate = c.rate;
        plan.bitsPerSample = c.bits;
        plan.noiseOnlySeconds = 40.0;
        plan.seed = 17;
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
        ASSERT_EQ(screened.inBandSnrs.size(), exact.inBandSnrs.size());
        ASSERT_EQ(screened.leastQuietThreshold().has_value(), exact.leastQuietThreshold().has_value());
        if (exact.leastQuietThreshold()) {
            const float largest = *exact.leastQuietThreshold();
            const float screenedLargest = *screened.leastQuietThreshold();
            EXPECT_EQ(std::memcmp(&largest, &screenedLargest, sizeof largest), 0);
        }
        EXPECT_EQ(snrHistogram(screened.inBandSnrs, kSnrHistogramBinDb, 40),
                  snrHistogram(exact.inBandSnrs, kSnrHistogramBinDb, 40));
        for (std::size_t i = 0; i < exact.inBandSnrs.size(); i++)
            representatives += exact.inBandSnrs[i] != screened.inBandSnrs[i] ? 1 : 0;
    }
    // Where the processor has a screen, it spared in-band chunks too.
    if (screenEngine(widestInstructionSet()).lanes > 0) {
        EXPECT_GT(representatives, 0);
    }
}

}  // namespace
