// Every recording a station makes, through the tools: files of every
// container and encoding, made from known passes with sox and ffmpeg (the
// commands stand in the table), decode through satbeep-csv, satbeep-svg and
// satbeep-calibrate exactly as satbeep decodes the file satbeep-convert
// writes of them; where the level rule is exact, as the original pass.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kNoStart[] = "no start time found (give --start): the UTC times stay empty";

bool installed(const char* command)
{
    return runProgram("/bin/sh", {"-c", std::string("command -v ") + command}, ".").status == 0;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A report's rows as satbeep-csv's last five fields: beep,frequency,temperature,snr,chunk.
std::string reportAsCsvFields(const std::string& report)
{
    std::istringstream lines(report);
    std::string line;
    std::string beep;
    std::string out;
    while (std::getline(lines, line)) {
        if (line.rfind("Beep #", 0) == 0) {
            beep = line.substr(6);
        } else if (line.size() > 1 && line[0] == '\t' && line.find('#') != std::string::npos) {
            std::istringstream fields(line);
            std::string frequency, temperature, snr, chunk;
            fields >> frequency >> temperature >> snr >> chunk;
            out += beep + "," + frequency + "," + temperature + "," + snr + "," + chunk.substr(1) + "\n";
        }
    }
    return out;
}

std::string csvAsFields(const std::string& csv)
{
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    std::string out;
    while (std::getline(lines, line)) {
        line.pop_back();  // CR
        // time_s,time_utc, then the report's fields.
        out += line.substr(line.find(',', line.find(',') + 1) + 1) + "\n";
    }
    return out;
}

struct FormatCase {
    const char* name;     // the file made: name.ext
    const char* source;   // the pass it is made of (below)
    const char* command;  // run in the directory: {in} and {out} stand for the files
    std::vector<std::string> channel;  // the tools' --channel option, if any
    const char* sameAs;   // the pass whose rows it must give byte for byte, or "" (lossy, or a mix)
    const char* n;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

const FormatCase kCases[] = {
    {"stereo_left.wav", "stereo", "cp {in} {out}", {"--channel", "1"}, "pass", "256"},
    {"stereo_right.wav", "stereo", "cp {in} {out}", {"--channel", "2"}, "other", "256"},
    {"stereo_mix.wav", "stereo", "cp {in} {out}", {"--channel", "mix"}, "", "256"},
    {"float32.wav", "pass", "sox {in} -e floating-point -b 32 {out}", {}, "pass", "256"},
    {"float64.wav", "pass", "sox {in} -e floating-point -b 64 {out}", {}, "pass", "256"},
    {"pcm24.wav", "pass", "sox {in} -b 24 {out}", {}, "pass", "256"},
    {"pcm32.wav", "pass", "sox {in} -b 32 {out}", {}, "pass", "256"},
    {"rf64.wav", "pass", "ffmpeg -v error -i {in} -rf64 always {out}", {}, "pass", "256"},
    {"sony.w64", "pass", "sox {in} {out}", {}, "pass", "256"},
    {"flac8.flac", "pass8", "sox {in} -b 8 {out}", {}, "pass8", "256"},
    {"flac16.flac", "pass", "sox {in} {out}", {}, "pass", "256"},
    {"flac24.flac", "pass", "sox {in} -b 24 {out}", {}, "pass", "256"},
    {"apple.aiff", "pass", "sox {in} {out}", {}, "pass", "256"},
    {"stereo24.flac", "stereo", "sox {in} -b 24 {out}", {"--channel", "2"}, "other", "256"},
    // The 8-bit pass as 16 bits: 256 times each level, exact through every
    // step of the decoder, so the same rows.
    {"pass8_as_16.wav", "pass8", "sox {in} -b 16 {out}", {}, "pass8", "256"},
    {"vorbis.ogg", "pass48", "ffmpeg -v error -i {in} -c:a libvorbis -q:a 5 {out}", {}, "", "1024"},
    {"opus.opus", "pass48", "ffmpeg -v error -i {in} -c:a libopus -b:a 96k {out}", {}, "", "1024"},
    {"mpeg.mp3", "pass48", "ffmpeg -v error -i {in} -c:a libmp3lame -b:a 128k {out}", {}, "", "1024"},
    {"stereo48_mix.flac", "stereo48", "sox {in} {out}", {"--channel", "mix"}, "", "1024"},
};

class Formats : public ::testing::TestWithParam<FormatCase> {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDirectory;
        // Two passes of different temperatures, an 8-bit one and one at 48000 Hz.
        const std::vector<std::vector<std::string>> passes = {
            {"--seed", "3", "--bits", "16", "--beeps", "12", "--snr", "6", "pass.wav"},
            {"--seed", "4", "--bits", "16", "--beeps", "12", "--snr", "6", "--start", "20", "--drift", "15", "other.wav"},
            {"--seed", "5", "--bits", "8", "--beeps", "12", "--snr", "6", "pass8.wav"},
            {"--seed", "6", "--bits", "16", "--rate", "48000", "--beeps", "10", "--snr", "6", "pass48.wav"},
            {"--seed", "7", "--bits", "16", "--rate", "48000", "--beeps", "10", "--snr", "6", "--start", "30", "other48.wav"},
        };
        for (const auto& args : passes) {
            std::vector<std::string> quiet = {"--quiet"};
            quiet.insert(quiet.end(), args.begin(), args.end());
            ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, quiet, dir->path()).status, 0);
        }
        ASSERT_EQ(runProgram("/bin/sh", {"-c", "sox -M pass.wav other.wav stereo.wav && sox -M pass48.wav other48.wav stereo48.wav"},
                             dir->path())
                      .status,
                  0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        if (!installed("sox") || !installed("ffmpeg"))
            GTEST_SKIP() << "the recordings are made with sox and ffmpeg, which this machine lacks";
    }

    static std::string file(const std::string& name) { return readWholeFile(dir->file(name)); }

    // The tool's run on `recording` with the case's options.
    static ProgramRun tool(const char* program, const std::vector<std::string>& args, const FormatCase& c)
    {
        std::vector<std::string> all = args;
        all.insert(all.end(), c.channel.begin(), c.channel.end());
        return runProgram(program, all, dir->path());
    }

    static TempDirectory* dir;
};

TempDirectory* Formats::dir = nullptr;

TEST_P(Formats, DecodeAsSatbeepDecodesTheConvertedFile)
{
    const FormatCase& c = GetParam();
    const std::string name = c.name;
    const std::string base = name.substr(0, name.rfind('.'));
    const std::string command =
        replaced(replaced(c.command, "{in}", std::string(c.source) + ".wav"), "{out}", name);
    ASSERT_EQ(runProgram("/bin/sh", {"-c", command}, dir->path()).status, 0) << command;

    // The tools on the recording itself.
    const ProgramRun rows = tool(SATBEEP_CSV_PROGRAM, {name, c.n, "9"}, c);
    ASSERT_EQ(rows.status, 0) << rows.errors;
    EXPECT_EQ(rows.errors, std::string("satbeep-csv: ") + kNoStart + "\n");
    const std::string csv = file(base + ".csv");
    ASSERT_EQ(tool(SATBEEP_CSV_PROGRAM, {"--beeps", name, c.n, "9"}, c).status, 0);
    const std::string beeps = file(base + "-beeps.csv");
    ASSERT_EQ(tool(SATBEEP_SVG_PROGRAM, {name, c.n, "9"}, c).status, 0);
    const std::string svg = file(base + ".svg");
    const ProgramRun calibration = tool(SATBEEP_CALIBRATE_PROGRAM, {name, c.n}, c);
    ASSERT_EQ(calibration.status, 0) << calibration.errors;

    // The converted file, through satbeep and through the tools.
    const std::string converted = base + "-converted";
    const ProgramRun convert = tool(SATBEEP_CONVERT_PROGRAM, {name, converted + ".wav"}, c);
    ASSERT_EQ(convert.status, 0) << convert.errors;
    ASSERT_EQ(runProgram(SATBEEP_PROGRAM, {converted, c.n, "9"}, dir->path()).status, 0);
    const std::string report = file(converted + ".tlm");
    EXPECT_EQ(reportAsCsvFields(report), csvAsFields(csv));
    ASSERT_GT(std::count(csv.begin(), csv.end(), '\n'), 20) << "the pass should have rows";
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {converted + ".wav", c.n, "9"}, dir->path()).status, 0);
    EXPECT_EQ(file(converted + ".csv"), csv);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", converted + ".wav", c.n, "9"}, dir->path()).status, 0);
    EXPECT_EQ(file(converted + "-beeps.csv"), beeps);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {converted + ".wav", c.n, "9"}, dir->path()).status, 0);
    EXPECT_TRUE(replaced(file(converted + ".svg"), converted + ".wav", name) == svg) << "the pictures differ";
    const ProgramRun again = runProgram(SATBEEP_CALIBRATE_PROGRAM, {converted + ".wav", c.n}, dir->path());
    EXPECT_EQ(replaced(again.output, converted + ".wav", name), calibration.output);

    // Where the rule is exact, the original pass's rows, byte for byte.
    if (*c.sameAs != '\0') {
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {std::string(c.sameAs) + ".wav", c.n, "9"}, dir->path()).status, 0);
        EXPECT_EQ(csv, file(std::string(c.sameAs) + ".csv"));
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", std::string(c.sameAs) + ".wav", c.n, "9"}, dir->path())
                      .status,
                  0);
        EXPECT_EQ(beeps, file(std::string(c.sameAs) + "-beeps.csv"));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Formats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
