// The companion programs from outside: their manners, and what they promise
// about the decoder's output.
#include "report_rows.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class ToolsCli : public ::testing::Test {
protected:
    ProgramRun synth(std::vector<std::string> args) { return runProgram(SATBEEP_SYNTH_PROGRAM, args, dir.path()); }
    ProgramRun decode(const std::string& name, const std::string& n, const std::string& threshold)
    {
        return runProgram(SATBEEP_PROGRAM, {name, n, threshold}, dir.path());
    }
    std::string file(const std::string& name) const { return readWholeFile(dir.file(name)); }

    TempDirectory dir;
};

TEST_F(ToolsCli, SynthHelpAndRefusals)
{
    const ProgramRun help = synth({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: satbeep-synth"), std::string::npos);

    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--bits", "12", "x.wav"},
        {"--rate", "fast", "x.wav"},
        {"--rate", "8000.5", "x.wav"},
        {"--temps", "-10,,5", "x.wav"},
        {"--temps", "200", "x.wav"},
        {"--snr", "nan", "x.wav"},
        {"--list", "middle", "x.wav"},
        {"--beep"},
        {"--frobnicate", "x.wav"},
        {"a.wav", "b.wav"},
        {"no-such-folder/x.wav"},
    };
    for (const std::vector<std::string>& args : bad) {
        const ProgramRun r = synth(args);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_EQ(r.errors.rfind("satbeep-synth: ", 0), 0u) << r.errors;
    }
}

TEST_F(ToolsCli, SynthIsDeterministicAndReportsItsBeeps)
{
    ASSERT_EQ(synth({"--seed", "5", "--beeps", "3", "a.wav"}).status, 0);
    ASSERT_EQ(synth({"--seed", "5", "--beeps", "3", "b.wav"}).status, 0);
    ASSERT_EQ(synth({"--seed", "6", "--beeps", "3", "c.wav"}).status, 0);
    EXPECT_EQ(file("a.wav"), file("b.wav"));
    EXPECT_NE(file("a.wav"), file("c.wav"));

    const ProgramRun r = synth({"--rate", "8000", "--temps", "-14.2", "--lead-in", "0.256", "--beep", "128", "--fft",
                                "256", "t.wav"});
    EXPECT_EQ(r.output, "t.wav: 8000 Hz, 8-bit, 2.384 s, 1 beeps\n"
                        "beep 1: -14.20 C, 1000.00 Hz, 0.256 s to 0.384 s, chunks 9 to 12 of 256\n");
}

TEST_F(ToolsCli, FileLayoutsDecodeAlike)
{
    // The same samples behind every header variant give the same rows.
    const std::vector<std::vector<std::string>> layouts = {
        {}, {"--format-bytes", "18"}, {"--format-bytes", "40"}, {"--list", "before"}, {"--list", "after"},
        {"--zero-data-length"}};
    std::string first;
    for (const std::vector<std::string>& layout : layouts) {
        std::vector<std::string> args = {"--seed", "8", "--beeps", "5", "--bits", "16"};
        args.insert(args.end(), layout.begin(), layout.end());
        args.push_back("v.wav");
        ASSERT_EQ(synth(args).status, 0);
        ASSERT_EQ(decode("v", "256", "12").status, 0);
        std::string rows;
        for (const ReportRow& row : reportRows(file("v.tlm")))
            rows += std::to_string(row.beep) + " " + std::to_string(row.chunk) + "\n";
        if (first.empty())
            first = rows;
        EXPECT_EQ(rows, first) << (layout.empty() ? "plain" : layout[0]);
    }
    EXPECT_FALSE(first.empty());
}

TEST_F(ToolsCli, CalibrationGivesTheExactLeastThreshold)
{
    ASSERT_EQ(synth({"--noise-only", "20", "--seed", "11", "noise.wav"}).status, 0);
    const ProgramRun r = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"noise.wav", "300"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string key = "least threshold with no row: ";
    const std::size_t at = r.output.find(key);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string threshold = r.output.substr(at + key.size(), r.output.find('\n', at) - at - key.size());
    const float least = std::strtof(threshold.c_str(), nullptr);
    char below[32];
    std::snprintf(below, sizeof below, "%.9g", static_cast<double>(std::nextafter(least, -HUGE_VALF)));

    ASSERT_EQ(decode("noise", "300", threshold).status, 0);
    EXPECT_TRUE(reportRows(file("noise.tlm")).empty()) << threshold;
    ASSERT_EQ(decode("noise", "300", below).status, 0);
    EXPECT_FALSE(reportRows(file("noise.tlm")).empty()) << below;
    EXPECT_NE(r.output.find("suggested threshold: "), std::string::npos);
}

TEST_F(ToolsCli, CalibrationRefusals)
{
    ASSERT_EQ(synth({"--noise-only", "1", "n.wav"}).status, 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "satbeep-calibrate: needs NOISE.wav and FFTLEN (see --help)\n"},
        {{"n.wav", "1"}, "satbeep-calibrate: FFT length must be 2 to 16777216\n"},
        {{"missing.wav", "256"}, "satbeep-calibrate: missing.wav: Cannot open inputfile\n"},
        {{"n.wav", "256", "-1"}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not '-1'\n"},
    };
    for (const auto& [args, message] : cases) {
        const ProgramRun r = runProgram(SATBEEP_CALIBRATE_PROGRAM, args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, message);
    }
    // Digital silence never peaks inside the band.
    ASSERT_EQ(synth({"--noise-only", "1", "--noise", "0", "s.wav"}).status, 0);
    const ProgramRun r = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"s.wav", "256"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("least threshold with no row: any threshold"), std::string::npos) << r.output;
}

}  // namespace
