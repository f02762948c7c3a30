// Every build writes the same report bytes for the same recording, line
// ends aside, also for SNRs exactly at the threshold; and the bytes are
// those this suite has always seen, whatever the optimisation level.
#include "beacon_pass.h"
#include "noise_survey.h"
#include "programs.h"
#include "report_rows.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string withoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::uint64_t fnv1a(const std::string& bytes, std::uint64_t hash = 0xcbf29ce484222325ull)
{
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

std::string thresholdText(float threshold)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(threshold));
    return text;
}

struct TestRecording {
    const char* name;
    PassPlan plan;
    int n;
};

std::vector<TestRecording> recordings()
{
    std::vector<TestRecording> list;
    PassPlan base;
    base.temperatures = driftingTemperatures(-30, 100, 12);
    base.beepSeconds = 0.1;
    base.gapSeconds = 0.3;

    PassPlan p = base;
    list.push_back({"plain8", p, 256});
    p = base;
    p.bitsPerSample = 16;
    p.sampleRate = 8000;
    p.dopplerHz = 40;
    p.snrDb = -3;
    list.push_back({"doppler16", p, 128});
    p = base;
    p.sampleRate = 22050;
    p.dcLevel = 0.05;
    p.noiseLevel = 0.15;
    list.push_back({"offset8", p, 512});
    p = base;
    p.bitsPerSample = 16;
    p.sampleRate = 48000;
    p.snrDb = 10;
    p.seed = 4;
    list.push_back({"strong16", p, 1024});
    return list;
}

TEST(BuildsAgree, ReportsAreIdenticalAtAndAroundExactThresholds)
{
    TempDirectory dir;
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (const TestRecording& r : recordings()) {
        const std::string path = dir.file(std::string(r.name) + ".wav");
        const GeneratedPass pass = synthesisePass(r.plan);
        ASSERT_EQ(writeWav(path, pass.samples, r.plan.sampleRate, r.plan.bitsPerSample, {}), "");

        // Thresholds equal to the exact SNRs of some in-band chunks: there
        // the last bit of the arithmetic decides whether a row is written.
        Recording measured;
        ASSERT_EQ(measured.open(path, static_cast<WordInt>(r.n)), "");
        NoiseSurvey survey;
        ASSERT_EQ(surveyNoise(measured, survey), "");
        std::vector<float> snrs = survey.inBandSnrs;
        ASSERT_GE(snrs.size(), 8u) << r.name << " chunks " << survey.chunks << " samples " << pass.samples.size();
        std::sort(snrs.begin(), snrs.end());
        std::vector<std::string> thresholds = {"12"};
        for (std::size_t i : {snrs.size() / 4, snrs.size() / 2, snrs.size() - 1}) {
            thresholds.push_back(thresholdText(snrs[i]));
            thresholds.push_back(thresholdText(std::nextafter(snrs[i], -HUGE_VALF)));
        }

        for (const std::string& threshold : thresholds) {
            std::string reference;
            for (const Program& program : kPrograms) {
                const ProgramRun run = runProgram(program.path, {r.name, std::to_string(r.n), threshold}, dir.path());
                ASSERT_EQ(run.status, 0) << program.name << ' ' << r.name;
                const std::string report =
                    withoutCarriageReturns(readWholeFile(dir.file(std::string(r.name) + ".tlm")));
                if (reference.empty()) {
                    reference = report;
                    digest = fnv1a(report, digest);
                }
                EXPECT_EQ(report, reference) << program.name << ' ' << r.name << " threshold " << threshold;
            }
            // A chunk whose SNR equals the threshold is not written.
            const float t = std::strtof(threshold.c_str(), nullptr);
            const auto rows = reportRows(reference);
            const long above = std::count_if(snrs.begin(), snrs.end(), [t](float s) { return s > t; });
            EXPECT_EQ(static_cast<long>(rows.size()), above) << r.name << " threshold " << threshold;
        }
    }
    // The reports' bytes as every build has written them since this suite
    // began; a change here means a report changed.
    EXPECT_EQ(digest, 0x5fa9a37495658379ull) << std::hex << digest;
}

}  // namespace
