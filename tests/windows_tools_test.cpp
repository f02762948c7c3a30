// The Windows programs under Wine against the Linux ones: the same runs in
// two folders must print the same text (line ends aside), end with the same
// status and leave the same files, the pictures with their waterfalls
// byte for byte (where both builds have a libpng).
#include "run_program.h"
#include "tool_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
#ifdef SATBEEP_WINDOWS_FORMATS
const Tool kConvert = {"satbeep-convert", SATBEEP_CONVERT_PROGRAM};
// Both builds read every format through libsndfile.
constexpr bool kWindowsFormats = true;
#else
constexpr bool kWindowsFormats = false;
#endif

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
    // A folder stands for itself, its files compared on their own.
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files.emplace_back(entry.path().filename().string(),
                           entry.is_directory() ? "(folder)" : readWholeFile(entry.path().string()));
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
    // A recorder's name in local time, read in the machine's zone by each
    // system's own calls.
    expectAlike(kSynth, {"--seed", "8", "--beeps", "3", "kv52_145800000Hz_10-15-00_24-12-2026.wav"});
    expectAlike(kCsv, {"kv52_145800000Hz_10-15-00_24-12-2026.wav", "256", "9"});
}

TEST_F(WindowsPrograms, ToolsRefuseAlike)
{
    std::vector<Tool> tools = {kSynth, kCalibrate, kCsv, kSvg, kLive};
#ifdef SATBEEP_WINDOWS_FORMATS
    tools.push_back(kConvert);
#endif
#ifdef SATBEEP_HISTORY_PROGRAM
    tools.push_back({"satbeep-history", SATBEEP_HISTORY_PROGRAM});
#endif
    for (const Tool& tool : tools) {
        // The help texts agree, but for what RECORDING may be where the
        // Windows tools have no libsndfile and say so.
        const ProgramRun linuxHelp = runProgram(tool.linuxPath, {"--help"}, linuxDir.path());
        const ProgramRun windowsHelp =
            runProgram(std::string(SATBEEP_WIN64_TOOLS) + tool.name, {"--help"}, windowsDir.path());
        std::string expectedHelp = linuxHelp.output;
        const std::string everyFormat = SATBEEP_EVERY_FORMAT_HELP;
        if (const std::size_t at = expectedHelp.find(everyFormat); at != std::string::npos && !kWindowsFormats)
            expectedHelp.replace(at, everyFormat.size(), SATBEEP_WAV_ONLY_HELP);
        // Nor liquid-dsp, for IQ recordings.
        for (const std::string iq : {SATBEEP_IQ_HELP, SATBEEP_IQ_CONVERT_HELP}) {
            if (const std::size_t at = expectedHelp.find(iq); at != std::string::npos)
                expectedHelp.replace(at, iq.size(), SATBEEP_NO_IQ_HELP);
        }
        EXPECT_EQ(windowsHelp.status, 0) << tool.name;
        EXPECT_EQ(withoutCarriageReturns(windowsHelp.output), expectedHelp) << tool.name;
        // The version lines agree up to the libraries each build links:
        // the Windows live tool has no libmosquitto (and the other tools,
        // in a build without it, no libsndfile) and says so.
        const ProgramRun onLinux = runProgram(tool.linuxPath, {"--version"}, linuxDir.path());
        const ProgramRun onWindows =
            runProgram(std::string(SATBEEP_WIN64_TOOLS) + tool.name, {"--version"}, windowsDir.path());
        const std::string windowsLine = withoutCarriageReturns(onWindows.output);
        // The Windows tools have no liquid-dsp either.
        std::string linuxLine = onLinux.output;
        if (const std::size_t at = linuxLine.find(", liquid-dsp "); at != std::string::npos)
            linuxLine.replace(at, linuxLine.find_first_of(",)", at + 1) - at,
                              "; built without liquid-dsp: no IQ recordings");
#ifndef SATBEEP_WINDOWS_MQTT
        // Nor libmosquitto, where a tool other than the live one links it.
        if (const std::size_t at = linuxLine.find(", libmosquitto "); at != std::string::npos)
            linuxLine.replace(at, linuxLine.find_first_of(",)", at + 1) - at, ", built without libmosquitto: no MQTT");
#endif
        // Nor libcurl, for InfluxDB.
        if (const std::size_t at = linuxLine.find(", libcurl "); at != std::string::npos)
            linuxLine.replace(at, linuxLine.find_first_of(",)", at + 1) - at, ", built without libcurl: no InfluxDB");
        EXPECT_EQ(onWindows.status, 0) << tool.name;
        EXPECT_EQ(windowsLine.substr(0, windowsLine.find(" (")), onLinux.output.substr(0, onLinux.output.find(" (")));
        if (std::string(tool.name) == kLive.name) {
#ifdef SATBEEP_WINDOWS_MQTT
            // libmosquitto built from Debian's source: the same version.
            EXPECT_EQ(windowsLine, linuxLine) << tool.name;
#else
            EXPECT_NE(windowsLine.find("(built without libmosquitto: no MQTT"), std::string::npos) << windowsLine;
#endif
        } else if (std::string(tool.name) != kSynth.name && kWindowsFormats) {
            EXPECT_EQ(windowsLine, linuxLine) << tool.name;
        } else if (std::string(tool.name) != kSynth.name) {
            EXPECT_NE(windowsLine.find("(built without libsndfile: WAV only"), std::string::npos) << windowsLine;
        }
        expectAlike(tool, {});
        expectAlike(tool, {"missing.wav", "256", "12"});
    }
#ifdef SATBEEP_WINDOWS_MQTT
    // Its MQTT client has no TLS (there is no OpenSSL for Windows here): one
    // line, status 1, before anything is read.
    writeWholeFile(windowsDir.file("ca.crt"), "not a certificate\n");
    const ProgramRun mqtt =
        runProgram(std::string(SATBEEP_WIN64_TOOLS) + "satbeep-live",
                   {"--mqtt", "127.0.0.1", "--topic", "t", "--mqtt-cafile", "ca.crt", "256", "9"}, windowsDir.path());
    EXPECT_EQ(mqtt.status, 1);
    EXPECT_EQ(withoutCarriageReturns(mqtt.errors), "satbeep-live: --mqtt-cafile: this build's MQTT client has no TLS "
                                                   "(its libmosquitto was built without it)\n");
    std::filesystem::remove(windowsDir.file("ca.crt"));
#else
    // The live tool has no MQTT client on Windows: one line, status 1.
    const ProgramRun mqtt = runProgram(std::string(SATBEEP_WIN64_TOOLS) + "satbeep-live",
                                       {"--mqtt", "127.0.0.1", "--topic", "t", "256", "9"}, windowsDir.path());
    EXPECT_EQ(mqtt.status, 1);
    EXPECT_EQ(withoutCarriageReturns(mqtt.errors),
              "satbeep-live: --mqtt: this build has no MQTT client (there is no libmosquitto for Windows here)\n");
#endif
    EXPECT_EQ(mqtt.output, "");
    expectAlike(kSynth, {"--rate", "12", "x.wav"});
    expectAlike(kCsv, {"x.wav", "0", "12"});
    expectAlike(kCsv, {"--bogus", "x.wav", "256", "12"});
    expectAlike(kSvg, {"x.wav", "256", "abc"});
}

#ifdef SATBEEP_WINDOWS_FORMATS
// Recordings of every format a station makes, made by sox and ffmpeg in
// both folders: the Windows tools, with their own build of libsndfile and
// its codecs, give the Linux tools' bytes, and the same converted file.
TEST_F(WindowsPrograms, EveryFormatGivesTheLinuxToolsBytes)
{
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                         {"--quiet", "--seed", "3", "--bits", "16", "--rate", "48000", "--beeps", "6", "--snr", "6",
                          "pass.wav"},
                         linuxDir.path())
                  .status,
              0);
    const char* make =
        "sox -M pass.wav pass.wav stereo.wav && sox pass.wav -b 24 pcm24.flac && "
        "sox pass.wav -e floating-point -b 32 float.wav && sox pass.wav -e a-law alaw.wav && "
        "ffmpeg -v error -i pass.wav -c:a libvorbis vorbis.ogg && "
        "ffmpeg -v error -i pass.wav -c:a libopus opus.opus && "
        "ffmpeg -v error -i pass.wav -c:a libmp3lame mpeg.mp3 && cp pcm24.flac 'caf\xC3\xA9.flac' && rm pass.wav";
    ASSERT_EQ(runProgram("/bin/sh", {"-c", make}, linuxDir.path()).status, 0) << make;
    for (const auto& [name, bytes] : filesIn(linuxDir.path()))
        writeWholeFile(windowsDir.file(name), bytes);
    for (const std::string name : {"stereo.wav", "pcm24.flac", "float.wav", "alaw.wav", "vorbis.ogg", "opus.opus",
                                   "mpeg.mp3", "caf\xC3\xA9.flac"}) {
        expectAlike(kCsv, {name, "1024", "9"});
        expectAlike(kCsv, {"--beeps", name, "1024", "9"});
        // Vorbis is decoded in floats from tables the codec computes with
        // the C library's cosine: a few samples of its output differ by one
        // level between the two C libraries (below), so not its converted
        // file.
        if (name != "vorbis.ogg") {
            expectAlike(kConvert, {name, "converted.wav"});
            std::filesystem::remove(linuxDir.file("converted.wav"));
            std::filesystem::remove(windowsDir.file("converted.wav"));
        }
    }
    for (const TempDirectory* dir : {&linuxDir, &windowsDir}) {
        const std::string program =
            dir == &linuxDir ? SATBEEP_CONVERT_PROGRAM : std::string(SATBEEP_WIN64_TOOLS) + "satbeep-convert";
        ASSERT_EQ(runProgram(program, {"vorbis.ogg", "vorbis-converted.wav"}, dir->path()).status, 0);
    }
    const std::string linuxVorbis = readWholeFile(linuxDir.file("vorbis-converted.wav"));
    const std::string windowsVorbis = readWholeFile(windowsDir.file("vorbis-converted.wav"));
    ASSERT_EQ(windowsVorbis.size(), linuxVorbis.size());
    std::size_t differing = 0;
    for (std::size_t i = 44; i + 1 < linuxVorbis.size(); i += 2) {
        const auto level = [](const std::string& bytes, std::size_t at) {
            return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                             static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        const int apart = std::abs(level(linuxVorbis, i) - level(windowsVorbis, i));
        EXPECT_LE(apart, 1) << "sample " << (i - 44) / 2;
        differing += apart != 0;
    }
    EXPECT_LT(differing, linuxVorbis.size() / 2 / 1000) << "more than one sample in a thousand";
    std::filesystem::remove(linuxDir.file("vorbis-converted.wav"));
    std::filesystem::remove(windowsDir.file("vorbis-converted.wav"));
    expectAlike(kCsv, {"--channel", "mix", "stereo.wav", "1024", "9"});
    expectAlike(kSvg, {"opus.opus", "1024", "9"});
    expectAlike(kCalibrate, {"mpeg.mp3", "1024"});
    expectAlike(kConvert, {"--channel", "3", "stereo.wav", "x.wav"});
}
#endif

#ifdef SATBEEP_HISTORY_PROGRAM
// A mission's folders through satbeep-history.exe, whose pool starts the
// program again for each recording: the same history, errors and kept
// results as the Linux tool's, from scratch and again.
TEST_F(WindowsPrograms, HistoryOfAMissionIsTheLinuxToolsHistory)
{
    const Tool history = {"satbeep-history", SATBEEP_HISTORY_PROGRAM};
    for (const TempDirectory* dir : {&linuxDir, &windowsDir}) {
        std::filesystem::create_directories(dir->file("mission/gqrx"));
        for (const auto& [seed, name] : {std::pair{"4", "mission/gqrx/gqrx_20260301_100000_145800000.wav"},
                                         std::pair{"5", "mission/SatNOGS_20260302T101500Z.wav"},
                                         std::pair{"6", "mission/gqrx/caf\xC3\xA9 pass.wav"}})
            ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "5", name}, dir->path())
                          .status,
                      0);
#ifdef SATBEEP_WINDOWS_FORMATS
        // No WAV at all: both tools give libsndfile's word for it (Windows
        // tools built without the library would give the decoder's).
        writeWholeFile(dir->file("mission/broken.wav"), std::string(300, 'x'));
#endif
    }
    for (int run = 0; run < 2; run++) {
        expectAlike(history, {"-j", "2", "--out", "out", "256", "9", "mission"});
        const Files linuxOut = filesIn(linuxDir.file("out"));
        const Files windowsOut = filesIn(windowsDir.file("out"));
        EXPECT_EQ(windowsOut, linuxOut) << "run " << run;
        EXPECT_EQ(filesIn(windowsDir.file("out/.satbeep-history")), filesIn(linuxDir.file("out/.satbeep-history")));
    }
#ifdef SATBEEP_WINDOWS_FORMATS
    ASSERT_EQ(filesIn(linuxDir.file("out/.satbeep-history")).size(), 4u);
#else
    ASSERT_EQ(filesIn(linuxDir.file("out/.satbeep-history")).size(), 3u);
#endif
}
#endif

#ifdef SATBEEP_HISTORY_PROGRAM
// A worker that fails (its result cannot be kept: a folder stands at its
// name) while a shorter one started after it has already ended: its
// failure is listed under its own recording, as the Linux pool lists it.
TEST_F(WindowsPrograms, HistoryPoolFailuresStayWithTheirRecordings)
{
    const Tool history = {"satbeep-history", SATBEEP_HISTORY_PROGRAM};
    for (const TempDirectory* dir : {&linuxDir, &windowsDir}) {
        std::filesystem::create_directories(dir->file("mission"));
        ASSERT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM,
                       {"--quiet", "--rate", "48000", "--bits", "16", "--noise-only", "600", "mission/a-long.wav"},
                       dir->path())
                .status,
            0);
        ASSERT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--beeps", "2", "mission/b-short.wav"}, dir->path()).status,
            0);
    }
    // The long recording's kept name, from a run over it alone.
    std::filesystem::create_directories(linuxDir.file("alone"));
    std::filesystem::copy_file(linuxDir.file("mission/a-long.wav"), linuxDir.file("alone/a-long.wav"));
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "scratch", "1024", "9", "alone"}, linuxDir.path()).status,
              0);
    const Files kept = filesIn(linuxDir.file("scratch/.satbeep-history"));
    ASSERT_EQ(kept.size(), 1u);
    std::filesystem::remove_all(linuxDir.file("alone"));
    std::filesystem::remove_all(linuxDir.file("scratch"));
    for (const TempDirectory* dir : {&linuxDir, &windowsDir})
        std::filesystem::create_directories(dir->file("out/.satbeep-history/" + kept[0].first));
    expectAlike(history, {"-j", "2", "--out", "out", "1024", "9", "mission"});
    const std::string errors = readWholeFile(linuxDir.file("out/history-errors.csv"));
    EXPECT_NE(errors.find("a-long.wav,cannot write"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("b-short.wav"), std::string::npos) << errors;
}
#endif

// Names as a user types them in cmd.exe or PowerShell: with spaces, accented
// and Cyrillic letters; the report's file-name line holds them in UTF-8.
TEST_F(WindowsPrograms, NamesWithSpacesAndNonAsciiLetters)
{
    for (const std::string name :
         {"pass one", "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0", "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xBB\xD1\x91\xD1\x82 2"}) {
        expectAlike(kSynth, {"--seed", "5", "--beeps", "4", name + ".wav"});
        expectAlike(kDecoder, {name, "256", "9"});
        expectAlike(kCsv, {name + ".wav", "256", "9"});
        const std::string report = readWholeFile(windowsDir.file(name + ".tlm"));
        EXPECT_NE(report.find("Filename: " + name + "\t"), std::string::npos) << name;
#ifdef SATBEEP_WINDOWS_FORMATS
        // A start kept in the file's date is found under such a name too.
        expectAlike(kConvert, {"--start", "2026-12-24T10:15:00Z", name + ".wav", name + " dated.wav"});
        expectAlike(kCsv, {name + " dated.wav", "256", "9"});
        EXPECT_NE(readWholeFile(windowsDir.file(name + " dated.csv")).find(",2026-12-24T10:15:0"), std::string::npos)
            << name;
#endif
    }
}

}  // namespace
