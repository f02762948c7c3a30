// Synthesised passes decoded by the program: every beep found once, where it
// was sent, with its pitch within half a bin; and the threshold procedure on
// noise alone.
#include "beacon_pass.h"
#include "noise_survey.h"
#include "report_rows.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RoundTrip {
    std::int32_t rate;
    int bits;
    int n;
    double noiseLevel;
    double toneSnrDb;
};

void PrintTo(const RoundTrip& c, std::ostream* out)
{
    *out << c.rate << " Hz " << c.bits << "-bit N=" << c.n << " noise " << c.noiseLevel << " SNR " << c.toneSnrDb;
}

std::string thresholdText(float threshold)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(threshold));
    return text;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {
protected:
    PassPlan plan() const
    {
        const RoundTrip& c = GetParam();
        PassPlan p;
        p.sampleRate = c.rate;
        p.bitsPerSample = c.bits;
        const double chunk = static_cast<double>(c.n) / c.rate;
        p.leadInSeconds = 3 * chunk;
        p.beepSeconds = 4 * chunk;
        p.gapSeconds = 6 * chunk;
        p.tailSeconds = 3 * chunk;
        p.noiseLevel = c.noiseLevel;
        p.snrDb = c.toneSnrDb;
        // Only pitches whose nearest bin lies inside the band can be heard:
        // at 48000 Hz and N = 256 the bins are 187.5 Hz apart and 1500 Hz,
        // the nearest to 85 deg C, is the band's own edge.
        const double binWidth = static_cast<double>(c.rate) / c.n;
        for (double t : {-30.0, -12.0, 5.0, 30.0, 60.0, 85.0}) {
            const double bin = std::round(frequencyForTemperature(t) / binWidth) * binWidth;
            if (bin > 500.0 && bin < 1500.0)
                p.temperatures.push_back(t);
        }
        return p;
    }

    // Writes the recording and returns the path.
    std::string write(const std::string& name, const PassPlan& p) const
    {
        const std::string path = dir.file(name + ".wav");
        EXPECT_EQ(writeWav(path, synthesisePass(p).samples, p.sampleRate, p.bitsPerSample, {}), "");
        return path;
    }

    // The least threshold with no row for a noise recording, by the survey.
    std::optional<float> calibrate(const std::string& path) const
    {
        Recording recording;
        EXPECT_EQ(recording.open(path, static_cast<WordInt>(GetParam().n)), "");
        NoiseSurvey survey;
        EXPECT_EQ(surveyNoise(recording, survey), "");
        return survey.leastQuietThreshold();
    }

    std::vector<ReportRow> decode(const std::string& name, const std::string& threshold) const
    {
        const ProgramRun r = runProgram(SATBEEP_PROGRAM, {name, std::to_string(GetParam().n), threshold}, dir.path());
        EXPECT_EQ(r.status, 0) << r.output;
        return reportRows(readWholeFile(dir.file(name + ".tlm")));
    }

    TempDirectory dir;
};

TEST_P(RoundTripTest, EveryBeepIsFoundOnceAtItsPitch)
{
    const RoundTrip& c = GetParam();
    PassPlan noise = plan();
    noise.temperatures.clear();
    noise.noiseOnlySeconds = 30.0;
    noise.seed = 99;
    const std::optional<float> quiet = calibrate(write("noise", noise));
    const float noiseThreshold = quiet.value_or(0.0f);
    // The procedure's promise: at the threshold it finds, noise alone gives no row.
    EXPECT_TRUE(decode("noise", thresholdText(noiseThreshold)).empty());

    const PassPlan pass = plan();
    write("pass", pass);
    const std::vector<ReportRow> rows = decode("pass", thresholdText(noiseThreshold + 1.0f));
    const GeneratedPass sent = synthesisePass(pass);
    const double binWidth = static_cast<double>(c.rate) / c.n;

    ASSERT_GE(sent.beeps.size(), 4u);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().beep, static_cast<int>(sent.beeps.size()));
    for (const ReportRow& row : rows) {
        ASSERT_GE(row.beep, 1);
        ASSERT_LE(row.beep, static_cast<int>(sent.beeps.size()));
        const BeepRecord& beep = sent.beeps[static_cast<std::size_t>(row.beep - 1)];
        // The chunk overlaps the beep: it starts before the beep ends and ends after it starts.
        const long chunkStart = (row.chunk - 1) * c.n;
        EXPECT_LT(chunkStart, beep.endSample) << "beep " << row.beep << " chunk " << row.chunk;
        EXPECT_GT(chunkStart + c.n, beep.firstSample) << "beep " << row.beep << " chunk " << row.chunk;
        EXPECT_LE(std::fabs(row.frequency - beep.frequency), binWidth / 2 + 0.05)
            << "beep " << row.beep << " sent at " << beep.frequency << " Hz";
    }
    // Each beep's whole chunks are all found.
    for (std::size_t b = 0; b < sent.beeps.size(); b++) {
        const long first = (sent.beeps[b].firstSample + c.n - 1) / c.n + 1;
        const long last = sent.beeps[b].endSample / c.n;
        for (long chunk = first; chunk <= last; chunk++) {
            bool found = false;
            for (const ReportRow& row : rows)
                found = found || (row.chunk == chunk && row.beep == static_cast<int>(b + 1));
            EXPECT_TRUE(found) << "beep " << b + 1 << " chunk " << chunk;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, RoundTripTest,
                         ::testing::Values(RoundTrip{8000, 8, 128, 0.05, 6}, RoundTrip{11025, 8, 256, 0.05, 3},
                                           RoundTrip{16000, 8, 1024, 0.2, 0}, RoundTrip{22050, 16, 512, 0.02, 3},
                                           RoundTrip{44100, 16, 1024, 0.01, 0}, RoundTrip{48000, 16, 256, 0.1, 6},
                                           RoundTrip{8000, 16, 1024, 0.3, -3}));

}  // namespace
