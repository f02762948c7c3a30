// Every recording a station makes, through the tools: files of every
// container and encoding, made from known passes with sox and ffmpeg (the
// commands stand in the table), decode through satbeep-csv, satbeep-svg and
// satbeep-calibrate exactly as satbeep decodes the file satbeep-convert
// writes of them; where the level rule is exact, as the original pass.
#include "run_program.h"
#include "start_time.h"
#include "utc_time.h"
#include "wav_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The part of the message after the program's name, which the tests put in front with a colon.
const char kNoStart[] = "no start time found (give --start): the UTC times stay empty";

// `command -v` is built into the shell, hence the run through /bin/sh; it exits with 0 when the
// command is found. The name goes into the shell text unquoted, so pass plain words.
bool installed(const char* command)
{
    return runProgram("/bin/sh", {"-c", std::string("command -v ") + command}, ".").status == 0;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again and the loop ends. `from` must not be empty, since an empty string is found at every
    // place.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A report's rows as satbeep-csv's last five fields: beep,frequency,temperature,snr,chunk.
std::string reportAsCsvFields(const std::string& report)
{
    // A heading such as "Beep #7" sets the number that goes in front of the rows below it, until
    // the next heading comes.
    std::istringstream lines(report);
    std::string line;
    std::string beep;
    std::string out;
    while (std::getline(lines, line)) {
        if (line.rfind("Beep #", 0) == 0) {
            beep = line.substr(6);
        } else if (line.size() > 1 && line[0] == '\t' && line.find('#') != std::string::npos) {
            // The extraction skips tabs and blanks, so the report's column padding does not
            // matter. Tab-led lines without a '#' do not get here. The chunk field keeps its mark
            // until substr(1) turns "#42" into "42".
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
    // The header line is read and dropped.
    std::getline(lines, line);
    std::string out;
    while (std::getline(lines, line)) {
        // Records end in CR LF: getline takes the LF and leaves the CR, which has to go before the
        // comparison. The cut behind the second comma also works when the UTC field is empty, as
        // in "5.01,,1,...", which leaves "1,...".
        line.pop_back();  // CR
        // time_s,time_utc, then the report's fields.
        out += line.substr(line.find(',', line.find(',') + 1) + 1) + "\n";
    }
    return out;
}

struct FormatCase {
    const char* name;                  // the file made: name.ext
    const char* source;                // the pass it is made of (below)
    const char* command;               // run in the directory: {in} and {out} stand for the files
    std::vector<std::string> channel;  // the tools' --channel option, if any
    const char* sameAs;                // the pass whose rows it must give byte for byte, or "" (lossy, or a mix)
    const char* n;
};

// GoogleTest finds this by its name and argument type, and prints the file's name for a failing
// case rather than the bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

// All cases share one directory and the tools name their output after the recording without its
// extension. Names must therefore differ before the dot, from one another and from the passes.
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
    // A mono 8-bit WAV header that satbeep would read as PCM, its samples
    // A-law: decoded as what they are.
    {"alaw.wav", "pass", "sox {in} -e a-law {out}", {}, "", "256"},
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
            {"--seed", "4", "--bits", "16", "--beeps", "12", "--snr", "6", "--start", "20", "--drift", "15",
             "other.wav"},
            {"--seed", "5", "--bits", "8", "--beeps", "12", "--snr", "6", "pass8.wav"},
            {"--seed", "6", "--bits", "16", "--rate", "48000", "--beeps", "10", "--snr", "6", "pass48.wav"},
            {"--seed", "7", "--bits", "16", "--rate", "48000", "--beeps", "10", "--snr", "6", "--start", "30",
             "other48.wav"},
        };
        for (const auto& args : passes) {
            std::vector<std::string> quiet = {"--quiet"};
            quiet.insert(quiet.end(), args.begin(), args.end());
            ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, quiet, dir->path()).status, 0);
        }
        ASSERT_EQ(
            runProgram("/bin/sh",
                       {"-c", "sox -M pass.wav other.wav stereo.wav && sox -M pass48.wav other48.wav stereo48.wav"},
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
        // The channel option goes behind the positional arguments, so these runs also need the
        // tools to accept options at the end of the line.
        std::vector<std::string> all = args;
        all.insert(all.end(), c.channel.begin(), c.channel.end());
        return runProgram(program, all, dir->path());
    }

    // Static because GoogleTest makes a new fixture object for each case, while the directory has
    // to last from the first to the last.
    static TempDirectory* dir;
};

TempDirectory* Formats::dir = nullptr;

TEST_P(Formats, DecodeAsSatbeepDecodesTheConvertedFile)
{
    const FormatCase& c = GetParam();
    const std::string name = c.name;
    const std::string base = name.substr(0, name.rfind('.'));
    const std::string command = replaced(replaced(c.command, "{in}", std::string(c.source) + ".wav"), "{out}", name);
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
    // Every sample of the source: exactly, but where a lossy codec pads.
    const ProgramRun source =
        runProgram(SATBEEP_CONVERT_PROGRAM, {std::string(c.source) + ".wav", "source.wav"}, dir->path());
    ASSERT_EQ(source.status, 0) << source.errors;
    const long long sourceSamples = std::atoll(source.output.substr(source.output.find(": ") + 2).c_str());
    const long long samples = std::atoll(convert.output.substr(convert.output.find(": ") + 2).c_str());
    const bool lossy = name.ends_with(".ogg") || name.ends_with(".opus") || name.ends_with(".mp3");
    EXPECT_LE(std::llabs(samples - sourceSamples), lossy ? 2400 : 0) << convert.output << source.output;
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
        ASSERT_EQ(
            runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", std::string(c.sameAs) + ".wav", c.n, "9"}, dir->path()).status,
            0);
        EXPECT_EQ(beeps, file(std::string(c.sameAs) + "-beeps.csv"));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Formats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // GoogleTest allows letters, digits and underscores in a test's name,
                             // so "stereo_left.wav" becomes "stereo_left_wav". The results must
                             // stay distinct, or the suite cannot be registered.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A mono float WAV (format tag 3) of the given samples.
std::string floatWav(const std::vector<float>& samples, std::uint32_t rate)
{
    // The four blanks hold the place of the RIFF size, bytes 4 to 7, which is filled in once the
    // length is known.
    std::string bytes = "RIFF    WAVEfmt ";
    // Appends the low `size` bytes of the value, lowest first, as WAV stores its numbers: put(3,
    // 2) gives the bytes 3 and 0.
    auto put = [&](std::uint32_t value, int size) {
        for (int b = 0; b < size; b++)
            bytes += static_cast<char>(value >> (8 * b));
    };
    // The format chunk: its length of 16, then tag, channels, rate, bytes per second, bytes per
    // frame and bits per sample. At 11025 Hz the bytes per second are 44100.
    put(16, 4);
    put(3, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 4, 4);
    put(4, 2);
    put(32, 2);
    bytes += "data";
    // Four bytes a sample make an even length, so the chunk needs no padding byte.
    put(static_cast<std::uint32_t>(4 * samples.size()), 4);
    for (float f : samples) {
        // Copies the float's bits into an integer, so that put can write them in the same byte
        // order as the header fields.
        std::uint32_t word = 0;
        std::memcpy(&word, &f, 4);
        put(word, 4);
    }
    // The RIFF size leaves out the first eight bytes. For 33075 samples the file has 44 + 132300 =
    // 132344 bytes and the field holds 132336.
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int b = 0; b < 4; b++)
        bytes[4 + b] = static_cast<char>(riff >> (8 * b));
    return bytes;
}

class FormatsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                             {"--quiet", "--seed", "8", "--bits", "16", "--beeps", "6", "pass.wav"}, dir.path())
                      .status,
                  0);
    }

    std::string file(const std::string& name) const { return readWholeFile(dir.file(name)); }

    // The first record's fields after the header.
    std::vector<std::string> firstRecord(const std::string& csv) const
    {
        // Skips the header, takes the next line without its CR and splits it at the commas. Empty
        // fields inside the line are kept, so the positions hold even without a UTC time. A file
        // with no record gives an empty list, which the callers' size checks catch before they
        // index it.
        std::istringstream lines(file(csv));
        std::string line;
        std::getline(lines, line);
        std::getline(lines, line);
        std::vector<std::string> fields;
        std::stringstream in(line.substr(0, line.size() - 1));
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        return fields;
    }

    // A mono 8-bit WAV of `samples` at 8000 Hz, sparse: only its header is written.
    void writeSparseRecording(const std::string& name, std::uint64_t samples) const
    {
        wavimage::Format format;
        format.sampleRate = 8000;
        const wavimage::Bytes header = wavimage::operator+(
            wavimage::riffWithFormat(format), wavimage::chunk("data", {}, static_cast<std::uint32_t>(samples)));
        ASSERT_TRUE(wavimage::writeFile(dir.file(name), header));
        std::filesystem::resize_file(dir.file(name), 44 + samples);
    }

    // A converted file's 44-byte header, read alone (the file may be 4 GiB).
    std::string headOf(const std::string& name) const
    {
        std::ifstream in(dir.file(name), std::ios::binary);
        std::string head(44, '\0');
        in.read(head.data(), 44);
        return head;
    }

    // One of its 32-bit lengths.
    std::uint64_t lengthAt(const std::string& name, std::size_t at) const
    {
        const std::string head = headOf(name);
        std::uint64_t v = 0;
        for (int b = 3; b >= 0; b--)
            v = v << 8 | static_cast<unsigned char>(head[at + static_cast<std::size_t>(b)]);
        return v;
    }

    TempDirectory dir;
};

TEST_F(FormatsCli, TheStartComesFromEachSourceInItsOrder)
{
    if (!installed("ffmpeg"))
        GTEST_SKIP() << "the SatNOGS recording is made with ffmpeg, which this machine lacks";
    // The chunk of the first row and its time from the start, for the UTC fields.
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"pass.wav", "256", "9"}, dir.path()).status, 0);
    const std::vector<std::string> plain = firstRecord("pass.csv");
    ASSERT_EQ(plain.size(), 7u);
    const std::int64_t offset = (std::stoll(plain[6]) - 1) * 256;  // samples from the start
    ASSERT_EQ(runProgram("/bin/sh",
                         {"-c", "ffmpeg -v error -i pass.wav -c:a libvorbis satnogs_9876543_2026-12-24T10-15-00.ogg && "
                                "cp pass.wav gqrx_20261224_101500_145800000.wav && "
                                "cp pass.wav 'kv52_145800000Hz_11-15-00_24-12-2026.wav' && "
                                "cp pass.wav pass-20261224T101500Z.wav"},
                         dir.path())
                  .status,
              0);
    struct Case {
        std::vector<std::string> options;
        std::string recording;
        std::string said;   // after "satbeep-csv: "
        std::string start;  // the start the UTC fields are counted from, or ""
    };
    const std::string berlin = isKnownTimeZone("Europe/Berlin") ? "Europe/Berlin" : "";
    std::vector<Case> cases = {
        {{},
         "satnogs_9876543_2026-12-24T10-15-00.ogg",
         "start 2026-12-24T10:15:00Z, from the file name (SatNOGS)",
         "2026-12-24T10:15:00Z"},
        {{},
         "gqrx_20261224_101500_145800000.wav",
         "start 2026-12-24T10:15:00Z, from the file name (gqrx)",
         "2026-12-24T10:15:00Z"},
        {{},
         "pass-20261224T101500Z.wav",
         "start 2026-12-24T10:15:00Z, from the file name (ISO 8601)",
         "2026-12-24T10:15:00Z"},
        // --start comes before everything else.
        {{"--start", "2026-12-24T12:00:00.125+02:00"},
         "gqrx_20261224_101500_145800000.wav",
         "start 2026-12-24T10:00:00.125Z, from --start",
         "2026-12-24T10:00:00.125Z"},
        {{}, "pass.wav", kNoStart, ""},
    };
    if (!berlin.empty()) {
        cases.push_back({{"--timezone", berlin},
                         "kv52_145800000Hz_11-15-00_24-12-2026.wav",
                         "start 2026-12-24T10:15:00Z, from the file name (SDR++, local time in Europe/Berlin)",
                         "2026-12-24T10:15:00Z"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {c.recording, "256", "9"});
        const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "satbeep-csv: " + c.said + "\n") << c.recording;
        const std::string csv = c.recording.substr(0, c.recording.rfind('.')) + ".csv";
        const std::vector<std::string> first = firstRecord(csv);
        ASSERT_EQ(first.size(), 7u) << c.recording;
        const std::string expected = c.start.empty() ? "" : utcAtSample(*parseIsoInstant(c.start), offset, 11025);
        EXPECT_EQ(first[1], expected) << c.recording;
    }
    // The same start in the beeps' records, the picture and satbeep-calibrate.
    const std::string gqrx = "gqrx_20261224_101500_145800000";
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", gqrx + ".wav", "256", "9"}, dir.path()).status, 0);
    const std::vector<std::string> beep = firstRecord(gqrx + "-beeps.csv");
    ASSERT_EQ(beep.size(), 9u);
    const UnixNanoseconds start = *parseIsoInstant("2026-12-24T10:15:00Z");
    EXPECT_EQ(beep[3], utcAtSample(start, offset, 11025));
    EXPECT_EQ(beep[4], utcAtSample(start, std::llround(std::stod(beep[2]) * 11025), 11025));
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {gqrx + ".wav", "256", "9"}, dir.path()).status, 0);
    const std::string svg = file(gqrx + ".svg");
    EXPECT_NE(svg.find(">time [UTC], from 2026-12-24T10:15:00Z<"), std::string::npos);
    EXPECT_NE(svg.find(">10:15:05<"), std::string::npos);
    // Each clock label stands where the seconds' labels stand without a
    // start: 18 px below the plot, half way to the axis's name.
    const std::regex clock("class=\"utc\" x=\"[0-9.]+\" y=\"([0-9.]+)\"");
    const std::regex name("class=\"label\" x=\"[0-9.]+\" y=\"([0-9.]+)\" text-anchor=\"middle\">time \\[UTC\\]");
    std::smatch tick;
    std::smatch axisName;
    ASSERT_TRUE(std::regex_search(svg, tick, clock));
    ASSERT_TRUE(std::regex_search(svg, axisName, name));
    EXPECT_DOUBLE_EQ(std::stod(tick[1]) + 18, std::stod(axisName[1]));
    EXPECT_NE(svg.find(" s = " + utcAtSample(start, offset, 11025) + ": "), std::string::npos);
    const ProgramRun calibration = runProgram(SATBEEP_CALIBRATE_PROGRAM, {gqrx + ".wav", "256"}, dir.path());
    EXPECT_NE(calibration.output.find("\nrecorded from 2026-12-24T10:15:00Z\n"), std::string::npos)
        << calibration.output;
    // satbeep-convert keeps the start in the file's INFO date, where the
    // tools find it again (the new name says nothing).
    ASSERT_EQ(runProgram(SATBEEP_CONVERT_PROGRAM, {gqrx + ".wav", "plain.wav"}, dir.path()).status, 0);
    const ProgramRun again = runProgram(SATBEEP_CSV_PROGRAM, {"plain.wav", "256", "9"}, dir.path());
    EXPECT_EQ(again.errors, "satbeep-csv: start 2026-12-24T10:15:00Z, from the file's date (metadata)\n");
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {gqrx + ".wav", "256", "9"}, dir.path()).status, 0);
    EXPECT_EQ(file("plain.csv"), file(gqrx + ".csv"));
    ASSERT_EQ(runProgram(SATBEEP_PROGRAM, {"plain", "256", "9"}, dir.path()).status, 0);
    EXPECT_EQ(reportAsCsvFields(file("plain.tlm")), csvAsFields(file("plain.csv")));
}

TEST_F(FormatsCli, BadInputIsOneLineWithStatusOneAndNoOutput)
{
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "sox -M pass.wav pass.wav stereo.wav"}, dir.path()).status, 0);
    writeWholeFile(dir.file("junk.ogg"), std::string(3000, '\x5a'));
    writeWholeFile(dir.file("empty.flac"), "");
    // Stereo, which the level rule takes from the decoder, at 0 Hz, which
    // neither reads: the library's word for it.
    std::string zeroRate = readWholeFile(dir.file("stereo.wav"));
    ASSERT_EQ(zeroRate.substr(12, 4), "fmt ");
    zeroRate.replace(24, 4, std::string(4, '\0'));
    writeWholeFile(dir.file("stereo-0hz.wav"), zeroRate);
    struct Case {
        std::vector<std::string> args;  // before RECORDING FFTLEN THRESHOLD
        std::string recording;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "junk.ogg", "junk.ogg: Format not recognised."},
        {{}, "empty.flac", "empty.flac: Format not recognised."},
        {{}, "stereo-0hz.wav", "stereo-0hz.wav: Internal error : SF_INFO struct incomplete."},
        {{"--channel", "3"}, "stereo.wav", "stereo.wav: --channel 3: the recording has 2 channels"},
        {{"--channel", "2"}, "pass.wav", "pass.wav: --channel 2: the recording has 1 channel"},
        {{"--channel", "left"}, "pass.wav", "--channel takes a channel number from 1, or mix, not 'left'"},
        {{"--channel"}, "", "--channel needs a value (see --help)"},
        {{"--start", "2026-12-24 10:15"},
         "pass.wav",
         "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z, not '2026-12-24 10:15'"},
        {{"--start", "now"},
         "pass.wav",
         "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z, not 'now'"},
        {{"--timezone", "Mars/Olympus_Mons"},
         "pass.wav",
         "--timezone: unknown time zone 'Mars/Olympus_Mons' (a name such as Europe/Berlin)"},
        {{"--timezone", "../../etc/passwd"},
         "pass.wav",
         "--timezone: unknown time zone '../../etc/passwd' (a name such as Europe/Berlin)"},
    };
    for (const char* program :
         {SATBEEP_CSV_PROGRAM, SATBEEP_SVG_PROGRAM, SATBEEP_CALIBRATE_PROGRAM, SATBEEP_CONVERT_PROGRAM}) {
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        for (const Case& c : cases) {
            std::vector<std::string> args = c.args;
            if (!c.recording.empty()) {
                args.push_back(c.recording);
                if (name == "satbeep-convert")
                    args.push_back("out.wav");
                else
                    args.push_back("256");
                if (name != "satbeep-convert" && name != "satbeep-calibrate")
                    args.push_back("9");
            }
            const ProgramRun r = runProgram(program, args, dir.path());
            EXPECT_EQ(r.status, 1) << name << " " << c.message;
            EXPECT_EQ(r.errors, name + ": " + c.message + "\n");
            EXPECT_EQ(r.output, "") << name;
            for (const char* output :
                 {"junk.csv", "stereo.csv", "stereo-0hz.csv", "pass.csv", "pass.svg", "out.wav", "empty.csv"})
                EXPECT_FALSE(std::filesystem::exists(dir.file(output))) << name << " " << c.message << ": " << output;
        }
    }
    // The recording itself as the output.
    const ProgramRun same = runProgram(SATBEEP_CONVERT_PROGRAM, {"pass.wav", "./pass.wav"}, dir.path());
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.errors, "satbeep-convert: OUTPUT.wav must not be the recording itself\n");
}

// A FLAC cut in half: each tool says the decoder's failure with status 1,
// and what it wrote of the samples before it is the whole file's start.
// A recording through a named pipe is read once, from its start to its end:
// its rows and its beeps are the file's (nothing is opened again to look
// for metadata, which would take the decoder's bytes).
TEST_F(FormatsCli, ARecordingThroughANamedPipeIsReadOnce)
{
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "3", "pass.wav"}, dir.path()).status, 0);
    ASSERT_EQ(mkfifo(dir.file("piped.wav").c_str(), 0600), 0);
    for (const bool beeps : {false, true}) {
        std::vector<std::string> args = {"pass.wav", "256", "9"};
        if (beeps)
            args.insert(args.begin(), "--beeps");
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, args, dir.path()).status, 0);
        const std::string script =
            std::string("cat pass.wav >piped.wav & exec \"$0\"") + (beeps ? " --beeps" : "") + " piped.wav 256 9";
        const ProgramRun piped = runProgram("/bin/sh", {"-c", script, SATBEEP_CSV_PROGRAM}, dir.path());
        EXPECT_EQ(piped.status, 0) << piped.errors;
        const char* suffix = beeps ? "-beeps.csv" : ".csv";
        EXPECT_EQ(file("piped" + std::string(suffix)), file("pass" + std::string(suffix))) << beeps;
    }
}

// The mean of an 8-bit stereo file's two channels has half steps, which a
// 16-bit sample holds and an 8-bit one would round away: --channel mix
// gives the rows of the 16-bit mono file of that mean, to the byte.
TEST_F(FormatsCli, AnEightBitStereoMixKeepsItsHalfSteps)
{
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "4", "mono8.wav"}, dir.path()).status, 0);
    const std::string mono = file("mono8.wav").substr(44);
    wavimage::Bytes stereo, mean;
    for (const char c : mono) {
        const int left = static_cast<unsigned char>(c);
        const int right = std::min(left + 1, 255);
        stereo.push_back(static_cast<unsigned char>(left));
        stereo.push_back(static_cast<unsigned char>(right));
        const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>((left + right - 256) * 128));
        mean.push_back(static_cast<unsigned char>(word & 0xff));
        mean.push_back(static_cast<unsigned char>(word >> 8));
    }
    wavimage::Format two;
    two.channels = 2;
    wavimage::Format wide;
    wide.bitsPerSample = 16;
    ASSERT_TRUE(wavimage::writeFile(dir.file("stereo8.wav"), wavimage::simpleWav(stereo, two)));
    ASSERT_TRUE(wavimage::writeFile(dir.file("mean16.wav"), wavimage::simpleWav(mean, wide)));
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--channel", "mix", "stereo8.wav", "256", "9"}, dir.path()).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"mean16.wav", "256", "9"}, dir.path()).status, 0);
    EXPECT_EQ(file("stereo8.csv"), file("mean16.csv"));
    EXPECT_GT(file("mean16.csv").size(), 1000u);
}

TEST_F(FormatsCli, ACutRecordingIsSaidAfterWhatCameBefore)
{
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "sox pass.wav pass.flac"}, dir.path()).status, 0);
    const std::string flac = file("pass.flac");
    writeWholeFile(dir.file("cut.flac"), flac.substr(0, flac.size() / 2));
    const std::string lostSync = "cut.flac: Error : flac decoder lost sync.";
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string said;    // after the start's line
        std::string output;  // what it wrote, or ""
        std::string whole;   // the same from the whole file
    } cases[] = {
        {SATBEEP_CSV_PROGRAM,
         {"cut.flac", "256", "9"},
         lostSync + " (the rows before it are in cut.csv)",
         "cut.csv",
         "pass.csv"},
        {SATBEEP_CSV_PROGRAM,
         {"--beeps", "cut.flac", "256", "9"},
         lostSync + " (the beeps before it are in cut-beeps.csv)",
         "cut-beeps.csv",
         "pass-beeps.csv"},
        {SATBEEP_CONVERT_PROGRAM,
         {"cut.flac", "cut.wav"},
         lostSync + " (the samples before it are in cut.wav)",
         "",
         ""},
        {SATBEEP_SVG_PROGRAM, {"cut.flac", "256", "9"}, lostSync, "", ""},
        {SATBEEP_CALIBRATE_PROGRAM, {"cut.flac", "256"}, lostSync, "", ""},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.program).substr(std::string(c.program).rfind('/') + 1);
        const ProgramRun r = runProgram(c.program, c.args, dir.path());
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.errors, name + ": " + kNoStart + "\n" + name + ": " + c.said + "\n");
        if (c.output.empty())
            continue;
        std::vector<std::string> args = c.args;
        args[args.size() - 3] = "pass.flac";
        ASSERT_EQ(runProgram(c.program, args, dir.path()).status, 0) << name;
        const std::string cut = file(c.output);
        const std::string whole = file(c.whole);
        EXPECT_GT(std::count(cut.begin(), cut.end(), '\n'), 1) << c.output;
        EXPECT_LT(cut.size(), whole.size()) << c.output;
        EXPECT_EQ(whole.substr(0, cut.size()), cut) << c.output;
    }
    // The converted samples are the whole file's first ones.
    ASSERT_EQ(runProgram(SATBEEP_CONVERT_PROGRAM, {"pass.flac", "whole.wav"}, dir.path()).status, 0);
    const std::string cut = file("cut.wav");
    const std::string whole = file("whole.wav");
    ASSERT_GT(cut.size(), 1000u);
    EXPECT_EQ(whole.substr(44, cut.size() - 44), cut.substr(44));
}

// A header that states 0 Hz: the decoder reads it (its rows have no pitch),
// but no WAV file can state it, so none is written.
TEST_F(FormatsCli, NoWavIsWrittenAtZeroHertz)
{
    wavimage::Format format;
    format.sampleRate = 0;
    ASSERT_TRUE(wavimage::writeFile(dir.file("still.wav"), wavimage::simpleWav(wavimage::Bytes(4000, 128), format)));
    const ProgramRun r = runProgram(SATBEEP_CONVERT_PROGRAM, {"still.wav", "out.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, std::string("satbeep-convert: ") + kNoStart +
                            "\nsatbeep-convert: still.wav: a sample rate of 0 Hz, which no WAV file can state\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

// Lengths past 16 MiB have all four of their bytes: a recording of 17 MiB
// and one 8-bit samples converts to a file whose lengths are its own, the
// odd data chunk followed by its pad byte.
TEST_F(FormatsCli, ConvertedLengthsHoldEveryByte)
{
    constexpr std::uint64_t kSamples = (17u << 20) + 1;
    writeSparseRecording("long.wav", kSamples);
    const ProgramRun r = runProgram(SATBEEP_CONVERT_PROGRAM, {"long.wav", "out.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(lengthAt("out.wav", 40), kSamples);
    EXPECT_EQ(lengthAt("out.wav", 4), 36 + kSamples + 1);
    EXPECT_EQ(std::filesystem::file_size(dir.file("out.wav")), 44 + kSamples + 1);
}

// The largest recordings a WAV's 32-bit lengths can hold, and one sample
// more: 4294967258 8-bit samples make a RIFF length of 0xFFFFFFFE, written
// as it is with the data length; one more sample and its pad byte pass
// 0xFFFFFFFF, and both lengths are given up (a data length of 0, which
// satbeep reads as "to the end"), with no pad byte to be read as a sample.
// Sparse inputs; each output is 4 GiB written, so only in an optimised
// build on a disk with room.
TEST_F(FormatsCli, LengthsAreKeptAsFarAsAWavHoldsThem)
{
#ifndef NDEBUG
    GTEST_SKIP() << "4 GiB through an unoptimised build takes minutes";
#else
    if (std::filesystem::space(dir.path()).available < (std::uintmax_t{9} << 30))
        GTEST_SKIP() << "the temporary folder has no room for two 4 GiB files";
    const struct {
        std::uint64_t samples;
        std::uint64_t dataLength;
        std::uint64_t riffLength;
    } cases[] = {{0xFFFFFFFEull - 36, 0xFFFFFFFEull - 36, 0xFFFFFFFEull}, {0xFFFFFFFFull - 36, 0, 0xFFFFFFFFull}};
    for (const auto& c : cases) {
        writeSparseRecording("long.wav", c.samples);
        const ProgramRun r = runProgram(SATBEEP_CONVERT_PROGRAM, {"long.wav", "big.wav"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.output, "big.wav: " + std::to_string(c.samples) + " samples of 8 bits at 8000 Hz\n");
        EXPECT_EQ(std::filesystem::file_size(dir.file("big.wav")), 44 + c.samples);
        // The header whole: the lengths, and nothing else touched by their rewriting.
        wavimage::Format format;
        format.sampleRate = 8000;
        const wavimage::Bytes header = wavimage::operator+(
            wavimage::riffWithFormat(format), wavimage::chunk("data", {}, static_cast<std::uint32_t>(c.dataLength)));
        std::string expectedHead(header.begin(), header.end());
        for (int b = 0; b < 4; b++)
            expectedHead[4 + static_cast<std::size_t>(b)] = static_cast<char>(c.riffLength >> (8 * b));
        EXPECT_EQ(headOf("big.wav"), expectedHead) << c.samples;
        EXPECT_EQ(lengthAt("big.wav", 40), c.dataLength) << c.samples;
        EXPECT_EQ(lengthAt("big.wav", 4), c.riffLength) << c.samples;
        std::filesystem::remove(dir.file("big.wav"));
        std::filesystem::remove(dir.file("long.wav"));
    }
#endif
}

TEST_F(FormatsCli, ClippedSamplesAreCounted)
{
    // A float recording of a pass, 1000 samples past full scale: those
    // clip, the rest round; the count in one line.
    std::vector<float> samples(11025 * 3);
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] =
            static_cast<float>(0.6 * std::sin(2 * 3.141592653589793 * 1000.0 * static_cast<double>(i) / 11025));
    for (std::size_t i = 5000; i < 6000; i++)
        samples[i] = i % 2 == 0 ? 1.25f : -1.5f;
    samples[7000] = 1.0f;   // 32768: one more
    samples[7001] = -1.0f;  // -32768: in range
    writeWholeFile(dir.file("hot.wav"), floatWav(samples, 11025));
    for (const char* program : {SATBEEP_CSV_PROGRAM, SATBEEP_SVG_PROGRAM}) {
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        const ProgramRun r = runProgram(program, {"hot.wav", "256", "9"}, dir.path());
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.errors, name + ": " + kNoStart + "\n" + name + ": 1001 samples clipped to the 16-bit range\n");
    }
    const ProgramRun convert = runProgram(SATBEEP_CONVERT_PROGRAM, {"hot.wav", "cold.wav"}, dir.path());
    EXPECT_EQ(convert.status, 0);
    EXPECT_EQ(convert.output, "cold.wav: 33075 samples of 16 bits at 11025 Hz\n");
    EXPECT_EQ(convert.errors, std::string("satbeep-convert: ") + kNoStart +
                                  "\nsatbeep-convert: 1001 samples clipped to the 16-bit range\n");
    const std::string cold = file("cold.wav");
    ASSERT_EQ(cold.size(), 44u + 2 * samples.size());
    auto level = [&](std::size_t i) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(cold[44 + 2 * i]) |
                                         static_cast<unsigned char>(cold[45 + 2 * i]) << 8);
    };
    EXPECT_EQ(level(5000), 32767);
    EXPECT_EQ(level(5001), -32768);
    EXPECT_EQ(level(7000), 32767);
    EXPECT_EQ(level(7001), -32768);
    EXPECT_EQ(level(100), static_cast<std::int16_t>(std::nearbyint(static_cast<double>(samples[100]) * 32768)));
}

}  // namespace
