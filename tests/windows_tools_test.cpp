// The Windows programs under Wine against the Linux ones: the same runs in
// two folders must print the same text (line ends aside), end with the same
// status and leave the same files, the pictures with their waterfalls
// byte for byte (where both builds have a libpng).
#include "run_program.h"
#include "tool_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Whether both builds draw the waterfall; where one does not, the
// pictures are compared without it.
#ifdef SATBEEP_BOTH_WATERFALLS
constexpr bool kBothWaterfalls = true;
#else
constexpr bool kBothWaterfalls = false;
#endif

struct Tool {
    const char* name;
    const char* linuxPath;
};

const Tool kSynth = {"satbeep-synth", SATBEEP_SYNTH_PROGRAM};
const Tool kCalibrate = {"satbeep-calibrate", SATBEEP_CALIBRATE_PROGRAM};
const Tool kCsv = {"satbeep-csv", SATBEEP_CSV_PROGRAM};
const Tool kSvg = {"satbeep-svg", SATBEEP_SVG_PROGRAM};
const Tool kDecoder = {"satbeep", SATBEEP_PROGRAM};
const Tool kLive = {"satbeep-live", SATBEEP_LIVE_PROGRAM};

std::string withoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The picture without its embedded waterfall image (a line of its own).
std::string withoutWaterfall(const std::string& svg)
{
    const std::size_t start = svg.find("<image ");
    if (start == std::string::npos)
        return svg;
    return svg.substr(0, start) + svg.substr(svg.find("/>\n", start) + 3);
}

using Files = std::vector<std::pair<std::string, std::string>>;

Files filesIn(const std::string& directory)
{
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files.emplace_back(entry.path().filename().string(), readWholeFile(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

class WindowsPrograms : public ::testing::Test {
protected:
    // Runs the tool in both folders and expects the same outcome.
    void expectAlike(const Tool& tool, const std::vector<std::string>& args)
    {
        const std::string windowsPath = std::string(SATBEEP_WIN64_TOOLS) + tool.name;
        const ProgramRun onLinux = runProgram(tool.linuxPath, args, linuxDir.path());
        const ProgramRun onWindows = runProgram(windowsPath, args, windowsDir.path());
        std::string call = tool.name;
        for (const std::string& a : args)
            call += " " + a;
        EXPECT_EQ(onWindows.status, onLinux.status) << call;
        EXPECT_EQ(withoutCarriageReturns(onWindows.output), onLinux.output) << call;
        EXPECT_EQ(withoutCarriageReturns(onWindows.errors), onLinux.errors) << call;

        const Files linuxFiles = filesIn(linuxDir.path());
        const Files windowsFiles = filesIn(windowsDir.path());
        ASSERT_EQ(windowsFiles.size(), linuxFiles.size()) << call;
        for (std::size_t i = 0; i < linuxFiles.size(); i++) {
            const auto& [name, bytes] = linuxFiles[i];
            ASSERT_EQ(windowsFiles[i].first, name) << call;
            std::string windowsBytes = windowsFiles[i].second;
            std::string linuxBytes = bytes;
            if (name.ends_with(".tlm")) {
                windowsBytes = withoutCarriageReturns(windowsBytes);
            } else if (name.ends_with(".svg") && !kBothWaterfalls) {
                linuxBytes = withoutWaterfall(linuxBytes);
                windowsBytes = withoutWaterfall(windowsBytes);
            }
            EXPECT_TRUE(windowsBytes == linuxBytes) << call << ": " << name << " differs";
        }
    }

    TempDirectory linuxDir;
    TempDirectory windowsDir;
};

TEST_F(WindowsPrograms, ToolsWriteTheLinuxToolsBytes)
{
    expectAlike(kSynth, {"--seed", "7", "--rate", "8000", "--bits", "16", "--beeps", "12", "pass.wav"});
    expectAlike(kSynth, {"--seed", "3", "--noise-only", "20", "noise.wav"});
    expectAlike(kSynth, {"--rate", "22050", "--list", "before", "--format-bytes", "40", "--beeps", "5", "layout.wav"});
    expectAlike(kCalibrate, {"noise.wav", "256"});
    expectAlike(kCsv, {"pass.wav", "256", "9"});
    expectAlike(kCsv, {"--beeps", "pass.wav", "256", "9"});
    expectAlike(kCsv, {"layout.wav", "1024", "12"});
    expectAlike(kSvg, {"pass.wav", "256", "9"});
    expectAlike(kDecoder, {"layout", "512", "10"});
}

TEST_F(WindowsPrograms, ToolsRefuseAlike)
{
    for (const Tool& tool : {kSynth, kCalibrate, kCsv, kSvg, kLive}) {
        // The help texts agree but for what RECORDING may be: the Windows
        // tools have no libsndfile and say so.
        const ProgramRun linuxHelp = runProgram(tool.linuxPath, {"--help"}, linuxDir.path());
        const ProgramRun windowsHelp =
            runProgram(std::string(SATBEEP_WIN64_TOOLS) + tool.name, {"--help"}, windowsDir.path());
        std::string expectedHelp = linuxHelp.output;
        const std::string everyFormat = SATBEEP_EVERY_FORMAT_HELP;
        if (const std::size_t at = expectedHelp.find(everyFormat); at != std::string::npos)
            expectedHelp.replace(at, everyFormat.size(), SATBEEP_WAV_ONLY_HELP);
        EXPECT_EQ(windowsHelp.status, 0) << tool.name;
        EXPECT_EQ(withoutCarriageReturns(windowsHelp.output), expectedHelp) << tool.name;
        // The version lines agree up to the libraries each build links:
        // the Windows tools have no libsndfile (the live tool no
        // libmosquitto) and say so.
        const ProgramRun onLinux = runProgram(tool.linuxPath, {"--version"}, linuxDir.path());
        const ProgramRun onWindows =
            runProgram(std::string(SATBEEP_WIN64_TOOLS) + tool.name, {"--version"}, windowsDir.path());
        const std::string windowsLine = withoutCarriageReturns(onWindows.output);
        EXPECT_EQ(onWindows.status, 0) << tool.name;
        EXPECT_EQ(windowsLine.substr(0, windowsLine.find(" (")), onLinux.output.substr(0, onLinux.output.find(" (")));
        if (std::string(tool.name) == kLive.name) {
            EXPECT_NE(windowsLine.find("(built without libmosquitto: no MQTT"), std::string::npos) << windowsLine;
        } else if (std::string(tool.name) != kSynth.name) {
            EXPECT_NE(windowsLine.find("(built without libsndfile: WAV only"), std::string::npos) << windowsLine;
        }
        expectAlike(tool, {});
        expectAlike(tool, {"missing.wav", "256", "12"});
    }
    expectAlike(kSynth, {"--rate", "12", "x.wav"});
    expectAlike(kCsv, {"x.wav", "0", "12"});
    expectAlike(kCsv, {"--bogus", "x.wav", "256", "12"});
    expectAlike(kSvg, {"x.wav", "256", "abc"});
}

// Names as a user types them in cmd.exe or PowerShell: with spaces, accented
// and Cyrillic letters; the report's file-name line holds them in UTF-8.
TEST_F(WindowsPrograms, NamesWithSpacesAndNonAsciiLetters)
{
    for (const std::string name : {"pass one", "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0", "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xBB\xD1\x91\xD1\x82 2"}) {
        expectAlike(kSynth, {"--seed", "5", "--beeps", "4", name + ".wav"});
        expectAlike(kDecoder, {name, "256", "9"});
        expectAlike(kCsv, {name + ".wav", "256", "9"});
        const std::string report = readWholeFile(windowsDir.file(name + ".tlm"));
        EXPECT_NE(report.find("Filename: " + name + "\t"), std::string::npos) << name;
    }
}

}  // namespace
