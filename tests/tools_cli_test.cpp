// The companion programs from outside: their manners, and what they promise
// about the decoder's output.
#include "report_rows.h"
#include "run_program.h"
#include "test_helpers.h"
#include "temperature.h"
#include "tool_input.h"
#include "wav_writer.h"

#ifdef SATBEEP_TEST_MQTT
#include <mosquitto.h>
#endif

#ifdef SATBEEP_TEST_PICTURES
#include "picture_reader.h"
#endif
#ifdef SATBEEP_SVG_WATERFALL
#include <png.h>
#endif
#include <gtest/gtest.h>
#ifdef SATBEEP_TEST_INFLUX
#include <curl/curlver.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What a tool says of a recording whose start it cannot find.
const char kNoStart[] = "no start time found (give --start): the UTC times stay empty";

// Runs the companion programs as separate processes and judges them by exit status, standard
// output, standard error and the files they leave. The tests first make a recording with synth(),
// then run a tool or decode() on it, and compare the results with each other rather than with
// stored files. GoogleTest builds a new fixture object for each test, so no test sees another's
// files. A name such as "x.wav" in the arguments means the same file as dir.file("x.wav").
class ToolsCli : public ::testing::Test {
protected:
    // The arguments go to the program as a list, one element per argument, so an empty string or a
    // name with spaces arrives as it stands.
    ProgramRun synth(std::vector<std::string> args) { return runProgram(SATBEEP_SYNTH_PROGRAM, args, dir.path()); }
    // The name goes in without its ending: decode("v", ...) reads v.wav and leaves its report in
    // v.tlm. A later run on the same name replaces that report, so read it before decoding again.
    ProgramRun decode(const std::string& name, const std::string& n, const std::string& threshold)
    {
        return runProgram(SATBEEP_PROGRAM, {name, n, threshold}, dir.path());
    }
    // Gives the bytes as they are, so the tests can compare recordings byte for byte and see the
    // carriage returns in CSV files.
    std::string file(const std::string& name) const { return readWholeFile(dir.file(name)); }

    // Shared by the helpers above and by the direct runProgram() calls; a tool started in another
    // directory would not find the recordings.
    TempDirectory dir;
};

TEST_F(ToolsCli, SynthHelpAndRefusals)
{
    // --help first, or after other options.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--quiet", "--help"}}) {
        const ProgramRun help = synth(args);
        EXPECT_EQ(help.status, 0) << args.size();
        EXPECT_EQ(help.output.rfind("Usage: satbeep-synth", 0), 0u) << args.size();
    }

    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{}, "needs OUTPUT.wav (see --help)"},
        {{"--bits", "12", "x.wav"}, "--bits takes 8 or 16"},
        {{"--rate", "fast", "x.wav"}, "--rate takes a number from 1000 to 192000, not 'fast'"},
        {{"--rate", "8000.5", "x.wav"}, "--rate takes a whole number, not '8000.5'"},
        {{"--rate", "999", "x.wav"}, "--rate takes a number from 1000 to 192000, not '999'"},
        {{"--rate", "192001", "x.wav"}, "--rate takes a number from 1000 to 192000, not '192001'"},
        {{"--temps", "-10,,5", "x.wav"}, "--temps takes a number from -44 to 102, not ''"},
        {{"--temps", "200", "x.wav"}, "--temps takes a number from -44 to 102, not '200'"},
        {{"--temps", "-44.01", "x.wav"}, "--temps takes a number from -44 to 102, not '-44.01'"},
        {{"--snr", "nan", "x.wav"}, "--snr takes a number from -60 to 120, not 'nan'"},
        {{"--beeps", "0", "x.wav"}, "--beeps takes a number from 1 to 100000, not '0'"},
        {{"--noise-only", "0", "x.wav"}, "--noise-only takes a number from 0.001 to 86400, not '0'"},
        {{"--format-bytes", "17", "x.wav"}, "--format-bytes takes 16, 18 or 40"},
        {{"--format-bytes", "41", "x.wav"}, "--format-bytes takes a number from 16 to 40, not '41'"},
        {{"--format-bytes", "15", "x.wav"}, "--format-bytes takes a number from 16 to 40, not '15'"},
        {{"--drift", "146.01", "x.wav"}, "--drift takes a number from -146 to 146, not '146.01'"},
        {{"--drift", "-146.01", "x.wav"}, "--drift takes a number from -146 to 146, not '-146.01'"},
        {{"--list", "middle", "x.wav"}, "--list takes before or after, not 'middle'"},
        {{"--beep"}, "--beep needs a value (see --help)"},
        {{"--frobnicate", "x.wav"}, "unknown option --frobnicate (see --help)"},
        {{"a.wav", "b.wav"}, "one argument too many: 'b.wav' (see --help)"},
        {{"no-such-folder/x.wav"}, "cannot create no-such-folder/x.wav: No such file or directory"},
    };
    for (const auto& [args, message] : bad) {
        const ProgramRun r = synth(args);
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.errors, std::string("satbeep-synth: ") + message + "\n");
        EXPECT_EQ(r.output, "") << message;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    // The bounds themselves are taken.
    EXPECT_EQ(synth({"--rate", "1000", "--noise-only", "0.01", "a.wav"}).output,
              "a.wav: 1000 Hz, 8-bit, 0.010 s, 0 beeps\n");
    EXPECT_EQ(synth({"--rate", "192000", "--noise-only", "0.01", "b.wav"}).output,
              "b.wav: 192000 Hz, 8-bit, 0.010 s, 0 beeps\n");
    EXPECT_EQ(synth({"--quiet", "--temps", "-44,102", "c.wav"}).output, "c.wav: 11025 Hz, 8-bit, 5.070 s, 2 beeps\n");
    EXPECT_EQ(synth({"--quiet", "--start", "102", "--beeps", "2", "d.wav"}).output,
              "d.wav: 11025 Hz, 8-bit, 5.070 s, 2 beeps\n");
    EXPECT_EQ(synth({"--start", "102.01", "d.wav"}).errors,
              "satbeep-synth: --start takes a number from -44 to 102, not '102.01'\n");
    EXPECT_EQ(synth({"--quiet", "--beep", "1", "--beeps", "1", "f.wav"}).output,
              "f.wav: 11025 Hz, 8-bit, 4.001 s, 1 beeps\n");
    EXPECT_EQ(synth({"--beep", "0.99", "f.wav"}).errors,
              "satbeep-synth: --beep takes a number from 1 to 60000, not '0.99'\n");
    for (const char* drift : {"146", "-146"})
        EXPECT_EQ(synth({"--quiet", "--drift", drift, "--beeps", "1", "g.wav"}).status, 0) << drift;
    for (const char* bytes : {"16", "18", "40"})
        EXPECT_EQ(synth({"--quiet", "--format-bytes", bytes, "--beeps", "1", "g.wav"}).status, 0) << bytes;
    // Every number's bounds: each bound taken (the run then fails only at
    // its output, in a folder that does not exist), just past each refused.
    // The largest passes' upper bounds are left out, as they take long.
    const struct {
        const char* option;
        const char* low;
        const char* high;
        const char* below;
        const char* above;
    } bounds[] = {
        {"--rate", "1000", "192000", "999", "192001"},
        {"--beep", "1", "60000", "0.99", "60000.01"},
        {"--gap", "0", "600000", "-0.01", "600000.01"},
        {"--lead-in", "0", "3600", "-0.01", "3600.01"},
        {"--tail", "0", "3600", "-0.01", "3600.01"},
        {"--start", "-44", "102", "-44.01", "102.01"},
        {"--drift", "-146", "146", "-146.01", "146.01"},
        {"--beeps", "1", nullptr, "0", "100001"},
        {"--noise-only", "0.001", nullptr, "0.00099", "86400.01"},
        {"--snr", "-60", "120", "-60.01", "120.01"},
        {"--noise", "0", "1", "-0.01", "1.01"},
        {"--doppler", "-500", "500", "-500.01", "500.01"},
        {"--dc", "-1", "1", "-1.01", "1.01"},
        {"--seed", "0", "9007199254740991", "-1", "9007199254740992"},
        {"--fft", "2", "16777216", "1", "16777217"},
    };
    const std::string noFolder = "satbeep-synth: cannot create none/x.wav: No such file or directory\n";
    for (const auto& b : bounds) {
        for (const char* taken : {b.low, b.high}) {
            if (taken == nullptr)
                continue;
            EXPECT_EQ(synth({"--rate", "1000", b.option, taken, "none/x.wav"}).errors, noFolder)
                << b.option << " " << taken;
        }
        for (const char* refused : {b.below, b.above}) {
            const std::string range =
                std::string(b.option) + " takes a number from " + b.low + " to " +
                (b.high != nullptr ? b.high : (std::string(b.option) == "--beeps" ? "100000" : "86400"));
            EXPECT_EQ(synth({b.option, refused, "x.wav"}).errors,
                      "satbeep-synth: " + range + ", not '" + refused + "'\n")
                << b.option << " " << refused;
        }
    }
    // A data chunk of odd length takes its pad byte, which the RIFF length
    // counts; an even one none.
    for (const char* seconds : {"0.003", "0.004"}) {
        ASSERT_EQ(synth({"--rate", "1000", "--noise-only", seconds, "e.wav"}).status, 0);
        const std::string wav = file("e.wav");
        const std::size_t samples = seconds[4] == '3' ? 3 : 4;
        EXPECT_EQ(wav.size(), 44 + samples + samples % 2) << seconds;
        EXPECT_EQ(static_cast<unsigned char>(wav[4]), wav.size() - 8) << seconds;
        EXPECT_EQ(static_cast<unsigned char>(wav[40]), samples) << seconds;
    }
}

TEST_F(ToolsCli, SynthIsDeterministicAndReportsItsBeeps)
{
    ASSERT_EQ(synth({"--seed", "5", "--beeps", "3", "a.wav"}).status, 0);
    ASSERT_EQ(synth({"--seed", "5", "--beeps", "3", "b.wav"}).status, 0);
    ASSERT_EQ(synth({"--seed", "6", "--beeps", "3", "c.wav"}).status, 0);
    EXPECT_EQ(file("a.wav"), file("b.wav"));
    EXPECT_NE(file("a.wav"), file("c.wav"));

    const ProgramRun r =
        synth({"--rate", "8000", "--temps", "-14.2", "--lead-in", "0.256", "--beep", "128", "--fft", "256", "t.wav"});
    EXPECT_EQ(r.output, "t.wav: 8000 Hz, 8-bit, 2.384 s, 1 beeps\n"
                        "beep 1: -14.20 C, 1000.00 Hz, 0.256 s to 0.384 s, chunks 9 to 12 of 256\n");
}

TEST_F(ToolsCli, FileLayoutsDecodeAlike)
{
    // The same samples behind every header variant give the same rows.
    const std::vector<std::vector<std::string>> layouts = {{},
                                                           {"--format-bytes", "18"},
                                                           {"--format-bytes", "40"},
                                                           {"--list", "before"},
                                                           {"--list", "after"},
                                                           {"--zero-data-length"}};
    std::string first;
    for (const std::vector<std::string>& layout : layouts) {
        std::vector<std::string> args = {"--seed", "8", "--beeps", "5", "--bits", "16"};
        args.insert(args.end(), layout.begin(), layout.end());
        args.push_back("v.wav");
        ASSERT_EQ(synth(args).status, 0);
        // The format chunk is as long as asked, and WAVE_FORMAT_EXTENSIBLE's
        // says its valid bits.
        const std::string wav = file("v.wav");
        const int formatBytes = layout.size() == 2 && layout[0] == "--format-bytes" ? std::stoi(layout[1]) : 16;
        EXPECT_EQ(wav.substr(12, 8), std::string("fmt ") + static_cast<char>(formatBytes) + std::string(3, '\0'));
        if (formatBytes == 40) {
            EXPECT_EQ(wav.substr(36, 4), std::string("\x16\0\x10\0", 4));
        }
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
    // At 3000 Hz most of the spectrum lies inside the band, so most chunks
    // of noise peak there: a histogram of many counts, a few of them 1.
    ASSERT_EQ(synth({"--rate", "3000", "--noise-only", "30", "--seed", "11", "noise.wav"}).status, 0);
    const ProgramRun r = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"noise.wav", "128", "1.5"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "noise.wav: 703 whole chunks of 128 samples, 688 with their strongest line inside 500-1500 Hz\n"
                        "the others' strongest line: 2 at 0 Hz, 13 elsewhere outside the band\n"
                        "\n"
                        "SNR of the in-band chunks:\n"
                        "    4.5 to   5.0 dB |# 5\n"
                        "    5.0 to   5.5 dB |#### 15\n"
                        "    5.5 to   6.0 dB |############# 40\n"
                        "    6.0 to   6.5 dB |########################### 82\n"
                        "    6.5 to   7.0 dB |################################# 100\n"
                        "    7.0 to   7.5 dB |######################################## 121\n"
                        "    7.5 to   8.0 dB |################################# 101\n"
                        "    8.0 to   8.5 dB |######################### 78\n"
                        "    8.5 to   9.0 dB |################# 54\n"
                        "    9.0 to   9.5 dB |############ 37\n"
                        "    9.5 to  10.0 dB |######### 30\n"
                        "   10.0 to  10.5 dB |#### 13\n"
                        "   10.5 to  11.0 dB |# 6\n"
                        "   11.0 to  11.5 dB |# 4\n"
                        "   11.5 to  12.0 dB |# 1\n"
                        "   12.0 to  12.5 dB |# 1\n"
                        "\n"
                        "least threshold with no row: 12.2837963\n"
                        "suggested threshold: 13.8 (1.5 dB margin)\n"
                        "false tone chunks expected at the suggested threshold: at most about 18 an hour (from "
                        "the 68 highest in-band SNRs)\n"
                        "0.5 minutes of noise with none above it show fewer than 360 an hour by themselves (95%)\n");
    EXPECT_EQ(r.errors, "satbeep-calibrate: " + std::string(kNoStart) + "\n");

    // The decoder agrees: every in-band chunk is a row at the lowest
    // threshold, none at the least one, and one just below it.
    ASSERT_EQ(decode("noise", "128", "-inf").status, 0);
    EXPECT_EQ(reportRows(file("noise.tlm")).size(), 688u);
    ASSERT_EQ(decode("noise", "128", "12.2837963").status, 0);
    EXPECT_TRUE(reportRows(file("noise.tlm")).empty());
    char below[32];
    std::snprintf(below, sizeof below, "%.9g", static_cast<double>(std::nextafter(12.2837963f, -HUGE_VALF)));
    ASSERT_EQ(decode("noise", "128", below).status, 0);
    EXPECT_EQ(reportRows(file("noise.tlm")).size(), 1u) << below;

    // The margin's own bounds are taken.
    for (const auto& [margin, suggested] :
         {std::pair{"0", "12.3 (0.0 dB margin)"}, {"100", "112.3 (100.0 dB margin)"}}) {
        const ProgramRun m = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"noise.wav", "128", margin}, dir.path());
        EXPECT_EQ(m.status, 0) << margin;
        EXPECT_NE(m.output.find(std::string("\nsuggested threshold: ") + suggested + "\n"), std::string::npos)
            << m.output;
    }
}

TEST_F(ToolsCli, CalibrationRefusals)
{
    ASSERT_EQ(synth({"--noise-only", "1", "n.wav"}).status, 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "satbeep-calibrate: needs NOISE.wav and FFTLEN (see --help)\n"},
        {{"n.wav", "1"}, "satbeep-calibrate: FFT length must be 2 to 16777216\n"},
        {{"missing.wav", "256"}, "satbeep-calibrate: missing.wav: Cannot open inputfile: No such file or directory\n"},
        {{"n.wav/x.wav", "256"}, "satbeep-calibrate: n.wav/x.wav: Cannot open inputfile: Not a directory\n"},
        {{"n.wav", "256", "-1"}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not '-1'\n"},
        {{"n.wav", "256", "100.001"}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not '100.001'\n"},
        {{"n.wav", "256", "nan"}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not 'nan'\n"},
        {{"n.wav", "256", ""}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not ''\n"},
        {{"n.wav", "256", "2dB"}, "satbeep-calibrate: MARGIN takes a number of dB from 0 to 100, not '2dB'\n"},
        {{"n.wav", "256", "2", "extra"}, "satbeep-calibrate: one argument too many: 'extra' (see --help)\n"},
        {{"--bogus", "n.wav", "256"}, "satbeep-calibrate: unknown option --bogus (see --help)\n"},
        {{"n.wav", "256x"}, "satbeep-calibrate: FFTLEN must be a whole number, not '256x'\n"},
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
    EXPECT_EQ(r.output, "s.wav: 43 whole chunks of 256 samples, 0 with their strongest line inside 500-1500 Hz\n"
                        "the others' strongest line: 0 at 0 Hz, 0 elsewhere outside the band; 43 silent\n"
                        "least threshold with no row: any threshold (no chunk peaks inside the band)\n");
}

// The rows of a report as the text it holds: beep number, then the
// frequency, temperature, SNR and chunk fields of each row.
std::vector<std::vector<std::string>> reportFields(const std::string& report)
{
    // Index 0 of a row is the beep, then 1 frequency, 2 temperature, 3 SNR and 4 chunk. The fields
    // stay text so that a CSV can be held to the very same digits.
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(report);
    std::string line, beep;
    while (std::getline(in, line)) {
        // A beep's number stands once, on a line ahead of its rows, so it is remembered and put in
        // front of each row that follows. The six characters cut off are "Beep #". Of the lines
        // that start with a tab, those with an F next are passed over.
        if (line.rfind("Beep #", 0) == 0)
            beep = line.substr(6);
        else if (line.size() > 1 && line[0] == '\t' && line[1] != 'F') {
            std::vector<std::string> row = {beep};
            std::istringstream fields(line);
            // Splitting on white space makes the number of tabs between fields unimportant. A
            // leading '#' is taken off, so "#9" becomes "9" and can be read as a number. The
            // extraction yields no empty field, so field[0] exists.
            for (std::string field; fields >> field;)
                row.push_back(field[0] == '#' ? field.substr(1) : field);
            rows.push_back(row);
        }
    }
    return rows;
}

// The report and the CSV come from two programs given the same recording, length and threshold,
// and must hold the same rows in the same order.
TEST_F(ToolsCli, CsvHoldsTheReportsRows)
{
    ASSERT_EQ(synth({"--seed", "4", "--beeps", "12", "--bits", "16", "--rate", "8000", "p.wav"}).status, 0);
    // A length of 300 is asked for on purpose: the expected times below count chunks of 256
    // samples, so the tool must use the length that is really in force, not the one typed.
    ASSERT_EQ(decode("p", "300", "9").status, 0);
    const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"p.wav", "300", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::vector<std::vector<std::string>> expected = reportFields(file("p.tlm"));
    // Makes sure there is enough to compare; with no rows the loop below would check nothing.
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(r.output, "p.csv: " + std::to_string(expected.size()) + " rows\n");
    // std::getline() takes off the line feed but leaves the carriage return, which is why the
    // expected header ends in \r.
    std::istringstream csv(file("p.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk\r");
    // Walks both lists in step, so a missing or swapped row shows up at its own place.
    for (const std::vector<std::string>& row : expected) {
        ASSERT_TRUE(std::getline(csv, line));
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');  // RFC 4180 records end in CR LF
        line.pop_back();
        // Chunks are numbered from 1, so chunk k starts after k - 1 whole chunks: chunk 9 at 8 *
        // 256 / 8000 = 0.256000 s.
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", (std::stol(row[4]) - 1) * 256 / 8000.0);
        // No start is known: time_utc stays empty.
        EXPECT_EQ(line, std::string(time) + ",," + row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "," + row[4]);
    }
    // The loop above reads as many lines as the report has rows; a surplus line in the CSV would
    // go unseen without this.
    EXPECT_FALSE(std::getline(csv, line)) << "a line more than the report has rows: " << line;
}

TEST_F(ToolsCli, BeepCsvHoldsTheReportsBeeps)
{
    ASSERT_EQ(synth({"--seed", "9", "--beeps", "15", "--bits", "8", "--rate", "11025", "--start", "-40", "--drift",
                     "130", "p.wav"})
                  .status,
              0);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"p.wav", "256", "9"}, dir.path()).status, 0);
    const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "p.wav", "256", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;

    // The row CSV grouped by beep: the beeps' chunks, first row's time, best SNR.
    struct Expected {
        long chunks = 0;
        std::string start;
        long lastChunk = 0;
        double bestSnr = -1e9;
        double binFrequency = 0;
    };
    std::map<std::string, Expected> beeps;
    std::istringstream rows(file("p.csv"));
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        line.pop_back();
        // time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk
        const std::vector<std::string> f = csvFields(line);
        Expected& e = beeps[f[2]];
        if (e.chunks++ == 0)
            e.start = f[0];
        e.lastChunk = std::stol(f[6]);
        if (std::stod(f[5]) > e.bestSnr) {
            e.bestSnr = std::stod(f[5]);
            e.binFrequency = std::stod(f[3]);
        }
    }
    ASSERT_GE(beeps.size(), 15u);
    EXPECT_EQ(r.output, "p-beeps.csv: " + std::to_string(beeps.size()) + " beeps\n");

    std::istringstream records(file("p-beeps.csv"));
    ASSERT_TRUE(std::getline(records, line));
    EXPECT_EQ(line, "beep,start_s,end_s,start_utc,end_utc,chunks,frequency_hz,temperature_c,snr_db\r");
    std::size_t count = 0;
    while (std::getline(records, line)) {
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        const std::vector<std::string> f = csvFields(line);
        ASSERT_EQ(f.size(), 9u) << line;
        ASSERT_EQ(beeps.count(f[0]), 1u) << line;
        const Expected& e = beeps[f[0]];
        EXPECT_EQ(f[1], e.start) << line;
        char end[32];
        std::snprintf(end, sizeof end, "%.6f", e.lastChunk * 256 / 11025.0);
        EXPECT_EQ(f[2], end) << line;
        EXPECT_EQ(f[3] + f[4], "") << "no start, no UTC times: " << line;
        EXPECT_EQ(std::stol(f[5]), e.chunks) << line;
        // The fine frequency lies within the bin of the beep's best row.
        EXPECT_NEAR(std::stod(f[6]), e.binFrequency, 11025.0 / 256 / 2 + 1) << line;
        char temperature[32];
        std::snprintf(temperature, sizeof temperature, "%.2f", temperatureCubic(std::stod(f[6])));
        EXPECT_NEAR(std::stod(f[7]), std::stod(temperature), 0.011) << line;
        EXPECT_EQ(std::stod(f[8]), e.bestSnr) << line;
        count++;
    }
    EXPECT_EQ(count, beeps.size());
}

// Without expat, the pictures are not read back (tests/CMakeLists.txt says so).
#ifdef SATBEEP_TEST_PICTURES
#ifdef SATBEEP_TEST_WATERFALL
// The waterfall of a picture: `perColumn` chunks to a column, `binsPerRow`
// bins from 0 Hz to a row of `height` rows, time across and the highest
// frequencies on top. Each column's brightest pixel is the tone of its rows (or as
// bright); the levels run from the palette's darkest, dark blue, to its
// lightest, light yellow.
void expectWaterfall(const SvgDocument& svg, const std::vector<ReportRow>& rows, std::int64_t chunks, int n,
                     std::int32_t rate, int perColumn, int height, int binsPerRow)
{
    std::vector<const SvgElement*> pictures;
    for (const SvgElement& e : svg.elements)
        if (e.name == "image")
            pictures.push_back(&e);
    ASSERT_EQ(pictures.size(), 1u);
    const std::string href = pictures[0]->attributes.at("xlink:href");
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(href.rfind(prefix, 0), 0u);
    const std::string png = base64Decode(href.substr(prefix.size()));
    // Whole to its last byte: the IEND chunk and its CRC.
    ASSERT_GT(png.size(), 12u);
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    const PaletteImage waterfall = readPalettePng(png);
    ASSERT_EQ(waterfall.height, height);
    ASSERT_EQ(waterfall.width, (chunks + perColumn - 1) / perColumn);
    const std::vector<const SvgElement*> frames = svg.all("rect", "frame");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NEAR(pictures[0]->number("width"), frames[1]->number("width"), 0.01);
    std::map<int, std::vector<int>> toneRowsByColumn;
    for (const ReportRow& row : rows)
        toneRowsByColumn[static_cast<int>(row.chunk - 1) / perColumn].push_back(
            height - 1 - static_cast<int>(std::lround(row.frequency * n / rate)) / binsPerRow);
    for (const auto& [column, toneRows] : toneRowsByColumn) {
        ASSERT_LT(column, waterfall.width);
        int brightest = 0;
        int tone = 0;
        for (int y = 0; y < waterfall.height; y++) {
            brightest = std::max(brightest, waterfall.at(column, y));
            if (std::find(toneRows.begin(), toneRows.end(), y) != toneRows.end())
                tone = std::max(tone, waterfall.at(column, y));
        }
        EXPECT_EQ(tone, brightest) << "column " << column;
    }
    // The darkest level is the noise floor, the tenth of the pixels that are
    // weakest (and the few within half a level of it).
    const long dark = std::count(waterfall.levels.begin(), waterfall.levels.end(), 0);
    EXPECT_GE(dark, static_cast<long>(waterfall.levels.size() / 10));
    EXPECT_LE(dark, static_cast<long>(waterfall.levels.size() * 12 / 100));
    EXPECT_EQ(*std::max_element(waterfall.levels.begin(), waterfall.levels.end()), 255);
    ASSERT_EQ(waterfall.palette.size(), 3u * 256);
    const std::vector<unsigned char> stops = {8, 8, 40, 60, 20, 110, 252, 240, 160};
    const std::vector<unsigned char> at0_64_255 = {
        waterfall.palette[0],       waterfall.palette[1],           waterfall.palette[2],
        waterfall.palette[3 * 64],  waterfall.palette[3 * 64 + 1],  waterfall.palette[3 * 64 + 2],
        waterfall.palette[3 * 255], waterfall.palette[3 * 255 + 1], waterfall.palette[3 * 255 + 2]};
    EXPECT_EQ(at0_64_255, stops);
}
#endif  // SATBEEP_TEST_WATERFALL

TEST_F(ToolsCli, SvgIsWellFormedWithOnePointPerRow)
{
    // A name with markup characters and a byte that is not UTF-8; 44 s at
    // N = 256 are 1894 chunks, so the waterfall has merged its first 1600
    // columns in pairs.
    const std::string name = "pass <1> & \xff";
    ASSERT_EQ(synth({"--seed", "9", "--beeps", "40", name + ".wav"}).status, 0);
    ASSERT_EQ(decode(name, "256", "9").status, 0);
    const std::vector<ReportRow> rows = reportRows(file(name + ".tlm"));
    ASSERT_GT(rows.size(), 60u);
    const ProgramRun beepRun = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", name + ".wav", "256", "9"}, dir.path());
    ASSERT_EQ(beepRun.status, 0);
    std::vector<std::vector<std::string>> beeps;
    std::istringstream beepLines(file(name + "-beeps.csv"));
    std::string line;
    std::getline(beepLines, line);
    while (std::getline(beepLines, line))
        beeps.push_back(csvFields(line.substr(0, line.size() - 1)));
    ASSERT_EQ(static_cast<int>(beeps.size()), rows.back().beep);

    const ProgramRun r = runProgram(SATBEEP_SVG_PROGRAM, {name + ".wav", "256", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, name + ".svg: " + std::to_string(rows.size()) + " rows\n");
    const SvgDocument svg = parseSvg(file(name + ".svg"));
    ASSERT_TRUE(svg.wellFormed);
    const std::vector<const SvgElement*> titles = svg.all("text", "title");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->text, "pass <1> & ?.wav");

    // Time runs across the frame from the first chunk's start to the last
    // whole chunk's end.
    const std::int64_t chunks = static_cast<std::int64_t>(file(name + ".wav").size() - 44) / 256;
    const double seconds = static_cast<double>(chunks) * 256 / 11025;
    const std::vector<const SvgElement*> frames = svg.all("rect", "frame");
    ASSERT_EQ(frames.size(), 2u);
    const double left = frames[0]->number("x");
    const double width = frames[0]->number("width");
    const auto x = [&](double t) { return left + t / seconds * width; };
    const LabelledAxis temperature = axisFromLabels(svg, "temperatures");
    const LabelledAxis frequency = axisFromLabels(svg, "waterfall");

    // One point per row at its time and temperature, one mark per row at its
    // time and frequency, each row's values in its tooltip.
    const std::vector<const SvgElement*> points = svg.all("circle", "row");
    const std::vector<const SvgElement*> tones = svg.all("circle", "tone");
    ASSERT_EQ(points.size(), rows.size());
    ASSERT_EQ(tones.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); i++) {
        const ReportRow& row = rows[i];
        const double t = static_cast<double>(row.chunk - 1) * 256 / 11025;
        EXPECT_NEAR(points[i]->number("cx"), x(t), 0.1) << "chunk " << row.chunk;
        EXPECT_NEAR(points[i]->number("cy"), temperature.at(row.temperature), temperature.tolerance(0.005))
            << "chunk " << row.chunk;
        EXPECT_NEAR(tones[i]->number("cx"), x(t), 0.1) << "chunk " << row.chunk;
        EXPECT_NEAR(tones[i]->number("cy"), frequency.at(row.frequency), frequency.tolerance(0.05))
            << "chunk " << row.chunk;
        char tip[160];
        std::snprintf(tip, sizeof tip,
                      "beep %d, chunk %ld, %.3f s: %.1f Hz, %.2f \xC2\xB0"
                      "C, SNR %.1f dB",
                      row.beep, row.chunk, t, row.frequency, row.temperature, row.snr);
        EXPECT_EQ(svg.tooltip(points[i]), tip);
    }
    // Each beep's fine temperature: a bar over its chunks at that temperature.
    const std::vector<const SvgElement*> marks = svg.all("line", "beepmark");
    ASSERT_EQ(marks.size(), beeps.size());
    for (std::size_t i = 0; i < beeps.size(); i++) {
        // beep,start_s,end_s,start_utc,end_utc,chunks,frequency_hz,temperature_c,snr_db
        const std::vector<std::string>& b = beeps[i];
        EXPECT_NEAR(marks[i]->number("x1"), x(std::stod(b[1])) - 2, 0.1) << "beep " << b[0];
        // At least 2 pixels wide, however short the beep.
        EXPECT_NEAR(marks[i]->number("x2"), std::max(x(std::stod(b[2])), x(std::stod(b[1])) + 2) + 2, 0.1)
            << "beep " << b[0];
        EXPECT_NEAR(marks[i]->number("y1"), temperature.at(std::stod(b[7])), temperature.tolerance(0.005))
            << "beep " << b[0];
        EXPECT_EQ(marks[i]->attributes.at("y2"), marks[i]->attributes.at("y1")) << "beep " << b[0];
    }

#ifdef SATBEEP_TEST_WATERFALL
    // The waterfall: one column per two chunks, a row per bin, up to the
    // bin past 2000 Hz: 48 of the 128.
    expectWaterfall(svg, rows, chunks, 256, 11025, 2, 48, 1);
#endif
    // Labels: the time axis's at their times, each beep's number over its
    // first row where there is room, the run in a line under the title.
    for (const SvgElement& e : svg.elements) {
        if (e.name == "text" && e.group == "temperatures" && !e.attributes.count("class") &&
            e.attributes.at("text-anchor") == "middle") {
            EXPECT_NEAR(e.number("x"), x(std::stod(e.text)), 0.06) << e.text << " s";
        }
    }
    double lastLabel = -1e9;
    std::size_t labelled = 0;
    for (const ReportRow& row : rows) {
        const bool first = &row == &rows.front() || row.beep != (&row - 1)->beep;
        const double at = x(static_cast<double>(row.chunk - 1) * 256 / 11025);
        if (!first || at - lastLabel < 24)
            continue;
        const std::vector<const SvgElement*> labels = svg.all("text", "beep");
        ASSERT_LT(labelled, labels.size());
        EXPECT_EQ(labels[labelled]->text, std::to_string(row.beep));
        EXPECT_NEAR(labels[labelled]->number("x"), at, 0.01) << "beep " << row.beep;
        EXPECT_NEAR(labels[labelled]->number("y"), temperature.at(row.temperature) - 7, temperature.tolerance(0.005));
        lastLabel = labels[labelled]->number("x");
        labelled++;
    }
    EXPECT_EQ(svg.all("text", "beep").size(), labelled);
    // A legend with one sample of each mark, each named.
    for (const auto& [element, cls] :
         {std::pair{"circle", "row key"}, {"line", "beepmark key"}, {"line", "band key"}, {"circle", "tone key"}}) {
        ASSERT_EQ(svg.all(element, cls, "legend").size(), 1u) << cls;
    }
    EXPECT_EQ(svg.all("text", "key", "legend").size(), 4u);
    char summary[100];
    std::snprintf(summary, sizeof summary, "N = 256, threshold 9 dB: %zu rows in %d beeps, %.1f s", rows.size(),
                  rows.back().beep, seconds);
    const std::size_t title = static_cast<std::size_t>(titles[0] - svg.elements.data());
    EXPECT_EQ(svg.elements[title + 1].text, summary);

#ifdef SATBEEP_TEST_WATERFALL
    // At N = 1024 a column holds one chunk (the 1894 chunks of 256 samples
    // are 473 of 1024), and 2000 Hz is bin 186: 187 rows of one bin. The whole
    // spectrum on request: 512 bins, two to each of 256 rows.
    ASSERT_EQ(decode(name, "1024", "9").status, 0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {name + ".wav", "1024", "9"}, dir.path()).status, 0);
    const std::vector<ReportRow> longRows = reportRows(file(name + ".tlm"));
    ASSERT_GT(longRows.size(), 30u);
    expectWaterfall(parseSvg(file(name + ".svg")), longRows, chunks / 4, 1024, 11025, 1, 187, 1);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"--whole-spectrum", name + ".wav", "1024", "9"}, dir.path()).status, 0);
    expectWaterfall(parseSvg(file(name + ".svg")), longRows, chunks / 4, 1024, 11025, 1, 256, 2);
#endif

    // Digital silence: no row, still a picture; a name with an overlong
    // UTF-8 sequence (a slash in disguise) and a control character shows
    // them as unknown bytes, and its letters of two, three and four bytes
    // as they are, from the first four-byte letter to the last lead byte of
    // each length; past U+10FFFF, overlong three and four bytes and a
    // surrogate are unknown bytes too.
    const std::string overlong =
        "quiet\xc0\xaf\x01 \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\xdf\x80\xef\xbf\xbd\xf4\x8f\xbf\xbd\xf0\x90\x80\x80"
        "\xf4\x90\x80\x80\xe0\x9f\xbf\xed\xa0\x80\xe2\x82\xf0\x8f\xbf\xbf";
    ASSERT_EQ(synth({"--noise-only", "2", "--noise", "0", overlong + ".wav"}).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {overlong + ".wav", "256", "9"}, dir.path()).status, 0);
    const SvgDocument quiet = parseSvg(file(overlong + ".svg"));
    EXPECT_TRUE(quiet.wellFormed);
    EXPECT_TRUE(quiet.all("circle", "row").empty());
    // With no row to scale to, the temperature axis spans -20 to 40 degrees.
    const std::string quietSvg = file(overlong + ".svg");
    EXPECT_NE(quietSvg.find("<text x=\"64.0\" y=\"324.0\" text-anchor=\"end\">-20</text>"), std::string::npos);
    EXPECT_NE(quietSvg.find("<text x=\"64.0\" y=\"64.0\" text-anchor=\"end\">40</text>"), std::string::npos);
    ASSERT_EQ(quiet.all("text", "title").size(), 1u);
    EXPECT_EQ(quiet.all("text", "title")[0]->text,
              "quiet??? \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\xdf\x80\xef\xbf\xbd\xf4\x8f\xbf\xbd\xf0\x90\x80\x80"
              "????????????????.wav");
}
#ifdef SATBEEP_TEST_WATERFALL
// The picture the README shows is the one the quick start makes of the
// sample pass, to the byte: its layout, labels, marks and waterfall.
TEST_F(ToolsCli, TheSamplePassPictureIsTheReadmes)
{
    ASSERT_EQ(synth({"--quiet", "--seed", "52", "pass1.wav"}).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"pass1.wav", "300", "12"}, dir.path()).status, 0);
    EXPECT_TRUE(file("pass1.svg") == readWholeFile(SATBEEP_DOCS_DIR "/sample-pass.svg"))
        << "satbeep-svg pass1.wav 300 12 no longer draws docs/sample-pass.svg";
}
#endif
#endif  // SATBEEP_TEST_PICTURES

// A pass recorded at 48 kHz: the waterfall spans the band and a margin, 0 to
// about 2000 Hz, not the 0 to 24000 Hz in which the band is a strip (the
// whole spectrum on request); every label stands inside the picture, the
// last UTC label of the time axes too.
TEST_F(ToolsCli, AWaterfallAt48kHzSpansTheBand)
{
    ASSERT_EQ(synth({"--quiet", "--rate", "48000", "--bits", "16", "--beeps", "12", "--seed", "3", "wide.wav"}).status,
              0);
    const std::regex frequencyLabel(R"re(<text x="64.0" y="([0-9.]+)" text-anchor="end">([0-9]+)</text>)re");
    const std::regex anyText(R"re(<text (?:class="(\w+)" )?x="(-?[0-9.]+)" y="(-?[0-9.]+)")re");
    for (const bool whole : {false, true}) {
        std::vector<std::string> args = {"--start", "2026-12-24T10:14:53Z", "wide.wav", "1024", "12"};
        if (whole)
            args.insert(args.begin(), "--whole-spectrum");
        ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, args, dir.path()).status, 0) << whole;
        const std::string svg = file("wide.svg");
        const std::string waterfall = svg.substr(svg.find("<g id=\"waterfall\">"));
        double highest = 0;
        for (std::sregex_iterator m(waterfall.begin(), waterfall.end(), frequencyLabel), end; m != end; ++m)
            highest = std::max(highest, std::stod((*m)[2].str()));
        if (whole) {
            EXPECT_GE(highest, 20000) << "the whole spectrum";
        } else {
            EXPECT_GE(highest, 1500);
            EXPECT_LE(highest, 2000);
        }
        for (std::sregex_iterator m(svg.begin(), svg.end(), anyText), end; m != end; ++m) {
            const double x = std::stod((*m)[2].str());
            // A clock label is eight characters of 12 px: 27 px either side.
            const double half = (*m)[1].str() == "utc" ? 27 : 0;
            EXPECT_GE(x - half, 0) << m->str();
            EXPECT_LE(x + half, 960) << m->str();
            EXPECT_GE(std::stod((*m)[3].str()), 0) << m->str();
            EXPECT_LE(std::stod((*m)[3].str()), 710) << m->str();
        }
    }
}

// A UTC time axis ticks at whole seconds, minutes or hours of the clock:
// the shortest step of its table that makes at most ten of them, for a
// recording of exactly ten steps and one second more; a seconds axis ends
// with a tick where the recording's length is a whole number of steps.
TEST_F(ToolsCli, TimeAxesTickAtTheirSteps)
{
    const struct {
        int seconds;
        int step;
    } spans[] = {{10, 1},     {11, 2},     {20, 2},     {21, 5},      {50, 5},       {51, 10},
                 {100, 10},   {101, 15},   {150, 15},   {151, 30},    {300, 30},     {301, 60},
                 {600, 60},   {601, 120},  {1200, 120}, {1201, 300},  {3000, 300},   {3001, 600},
                 {6000, 600}, {6001, 900}, {9000, 900}, {9001, 1800}, {18000, 1800}, {18001, 3600}};
    const std::regex clock(
        R"re(<text class="utc" x="[0-9.]+" y="[0-9.]+" text-anchor="middle">(\d\d):(\d\d):(\d\d)<)re");
    for (const auto& span : spans) {
        // At 1000 Hz and N = 8, 125 chunks a second: the axis ends at the length exactly.
        ASSERT_EQ(synth({"--quiet", "--rate", "1000", "--noise-only", std::to_string(span.seconds), "span.wav"}).status,
                  0);
        ASSERT_EQ(
            runProgram(SATBEEP_SVG_PROGRAM, {"--start", "2026-12-24T10:00:00Z", "span.wav", "8", "200"}, dir.path())
                .status,
            0);
        const std::string svg = file("span.svg");
        std::vector<int> ticks;
        for (std::sregex_iterator m(svg.begin(), svg.end(), clock), end; m != end; ++m)
            ticks.push_back(std::stoi((*m)[1].str()) * 3600 + std::stoi((*m)[2].str()) * 60 + std::stoi((*m)[3].str()));
        // Both axes alike: the first half of the labels is the upper axis's.
        ASSERT_EQ(ticks.size() % 2, 0u) << span.seconds;
        ticks.resize(ticks.size() / 2);
        ASSERT_GE(ticks.size(), 2u) << span.seconds;
        EXPECT_LE(ticks.size(), 11u) << span.seconds;
        for (std::size_t t = 1; t < ticks.size(); t++)
            EXPECT_EQ(ticks[t] - ticks[t - 1], span.step) << span.seconds << " s";
        EXPECT_EQ(ticks.front(), 10 * 3600) << span.seconds;
        EXPECT_EQ(ticks.back(), 10 * 3600 + span.seconds / span.step * span.step) << span.seconds;
    }
    // In seconds, without a start: 20 s of ticks every 2 s end with "20".
    ASSERT_EQ(synth({"--quiet", "--rate", "1000", "--noise-only", "20", "span.wav"}).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"span.wav", "8", "200"}, dir.path()).status, 0);
    const std::string svg = file("span.svg");
    EXPECT_NE(svg.find("text-anchor=\"middle\">20</text>"), std::string::npos);
    EXPECT_EQ(svg.find("text-anchor=\"middle\">22</text>"), std::string::npos);
}

// Each beep's number stands above its first row where the last number is at
// least 24 px away: beeps 24 s apart in a pass of 860 s, the plot's 860 px
// wide, each get theirs.
TEST_F(ToolsCli, BeepNumbersStandWhereThereIsRoom)
{
    ASSERT_EQ(synth({"--quiet", "--rate", "6400", "--beep", "1000", "--gap", "23000", "--lead-in", "2", "--tail", "17",
                     "--beeps", "36", "--seed", "1", "labels.wav"})
                  .output,
              "labels.wav: 6400 Hz, 8-bit, 860.000 s, 36 beeps\n");
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"labels.wav", "256", "12"}, dir.path()).status, 0);
    const std::string svg = file("labels.svg");
    const std::regex number(R"re(<text class="beep" x="([0-9.]+)"[^>]*>(\d+)</text>)re");
    int expected = 1;
    for (std::sregex_iterator m(svg.begin(), svg.end(), number), end; m != end; ++m, expected++) {
        EXPECT_EQ(std::stoi((*m)[2].str()), expected);
        EXPECT_DOUBLE_EQ(std::stod((*m)[1].str()), 72.0 + 24.0 * (expected - 1));
    }
    EXPECT_EQ(expected, 37);
    // Numbers of four digits need more room than 24 px: no two touch.
    ASSERT_EQ(synth({"--quiet", "--rate", "8000", "--beep", "70", "--gap", "30", "--beeps", "1200", "--seed", "4",
                     "many.wav"})
                  .status,
              0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"many.wav", "256", "12"}, dir.path()).status, 0);
    const std::string many = file("many.svg");
    double lastX = -1e9;
    std::size_t lastDigits = 0;
    int wide = 0;
    for (std::sregex_iterator m(many.begin(), many.end(), number), end; m != end; ++m) {
        const double x = std::stod((*m)[1].str());
        const std::size_t digits = (*m)[2].str().size();
        EXPECT_GE(x - lastX, std::max(24.0, 2.8 * static_cast<double>(lastDigits + digits) + 4) - 0.01) << m->str();
        wide += digits == 4 ? 1 : 0;
        lastX = x;
        lastDigits = digits;
    }
    EXPECT_GT(wide, 1);
}

TEST_F(ToolsCli, CsvAndSvgManners)
{
    ASSERT_EQ(synth({"--noise-only", "1", "n.wav"}).status, 0);
    for (const char* program : {SATBEEP_CSV_PROGRAM, SATBEEP_SVG_PROGRAM}) {
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        const ProgramRun help = runProgram(program, {"--help"}, dir.path());
        EXPECT_EQ(help.status, 0);
        const std::string options = name == "satbeep-csv" ? " [--beeps [--min-chunks K]]" : "";
        EXPECT_EQ(help.output.rfind("Usage: " + name + options + " RECORDING FFTLEN THRESHOLD [--channel N|mix]", 0),
                  0u)
            << help.output;
        const std::pair<std::vector<std::string>, std::string> cases[] = {
            {{"n.wav"}, "needs RECORDING, FFTLEN and THRESHOLD (see --help)"},
            {{"n.wav", "1", "12"}, "FFT length must be 2 to 16777216"},
            {{"missing.wav", "256", "12"}, "missing.wav: Cannot open inputfile: No such file or directory"},
            {{"n.wav/x.wav", "256", "12"}, "n.wav/x.wav: Cannot open inputfile: Not a directory"},
            // A lone "-" is a name, not an option.
            {{"-", "256", "12"}, "-: Cannot open inputfile: No such file or directory"},
            {{"n.wav", "256", "12", "extra"}, "one argument too many: 'extra' (see --help)"},
            {{"--bogus", "n.wav", "256", "12"}, "unknown option --bogus (see --help)"},
            {{"n.wav", "256", "12", "-o", "x.svg"}, "unknown option -o (see --help)"},
            {{"n.wav", "256", "abc"}, "THRESHOLD must be a number of dB, not 'abc'"},
            {{"n.wav", "256", "12dB"}, "THRESHOLD must be a number of dB, not '12dB'"},
            {{"n.wav", "256", ""}, "THRESHOLD must be a number of dB, not ''"},
            {{"n.wav", "300x", "12"}, "FFTLEN must be a whole number, not '300x'"},
            {{"n.wav", "", "12"}, "FFTLEN must be a whole number, not ''"},
        };
        for (const auto& [args, message] : cases) {
            const ProgramRun r = runProgram(program, args, dir.path());
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(r.errors, name + ": " + message + "\n");
        }
        // No output file from a refused command line.
        EXPECT_FALSE(std::filesystem::exists(dir.file("n.csv")) || std::filesystem::exists(dir.file("n.svg"))) << name;
        // Numbers that start with a minus sign are no options.
        for (const char* threshold : {"-3", "-inf", "+7.5", "1e1"}) {
            const ProgramRun r = runProgram(program, {"n.wav", "256", threshold}, dir.path());
            EXPECT_EQ(r.status, 0) << name << " " << threshold << ": " << r.errors;
        }
        // FFTLEN and THRESHOLD that look swapped are said, beside the run
        // they give; on either side of the bounds they are not.
        const struct {
            const char* n;
            const char* threshold;
            bool noted;
        } swaps[] = {{"12", "256", true}, {"63", "64", true}, {"64", "64", false}, {"63", "63.99", false}};
        for (const auto& c : swaps) {
            const ProgramRun r = runProgram(program, {"n.wav", c.n, c.threshold}, dir.path());
            EXPECT_EQ(r.status, 0) << name;
            const std::string note = name + ": no beep stands " + c.threshold + " dB above its noise, and FFTLEN " +
                                     c.n +
                                     " is short: FFTLEN and THRESHOLD swapped? (FFTLEN comes first; see --help)\n";
            EXPECT_EQ(r.errors.find(note) != std::string::npos, c.noted) << name << " " << c.n << " " << c.threshold;
        }
        // FFTLEN with its sign, as satbeep reads it: +300 is 256.
        const ProgramRun signed_ = runProgram(program, {"n.wav", "+300", "12"}, dir.path());
        EXPECT_EQ(signed_.status, 0) << name << ": " << signed_.errors;
        std::filesystem::remove(dir.file("n.csv"));
        std::filesystem::remove(dir.file("n.svg"));
    }
    // The output beside the input, named after it: n.wav gives n.csv.
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"n.wav", "256", "12"}, dir.path()).output, "n.csv: 0 rows\n");
    EXPECT_EQ(file("n.csv"), "time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk\r\n");
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "n.wav", "256", "12"}, dir.path()).output,
              "n-beeps.csv: 0 beeps\n");
    EXPECT_EQ(file("n-beeps.csv"), "beep,start_s,end_s,start_utc,end_utc,chunks,frequency_hz,temperature_c,snr_db\r\n");
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"n.wav", "256", "12", "--beeps"}, dir.path()).output,
              "n-beeps.csv: 0 beeps\n");
    // Only an ending is taken off: a recording named just ".wav" keeps its
    // name, and an ending in other letters is part of the name.
    ASSERT_EQ(synth({"--noise-only", "1", ".wav"}).status, 0);
    ASSERT_EQ(synth({"--noise-only", "1", "N.WAV"}).status, 0);
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {".wav", "256", "12"}, dir.path()).output, ".wav.csv: 0 rows\n");
    EXPECT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {".wav", "256", "12"}, dir.path()).output, ".wav.svg: 0 rows\n");
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", ".wav", "256", "12"}, dir.path()).output,
              ".wav-beeps.csv: 0 beeps\n");
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"N.WAV", "256", "12"}, dir.path()).output, "N.WAV.csv: 0 rows\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file(".wav.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file(".csv")));
    const ProgramRun missing = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "missing.wav", "256", "12"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "satbeep-csv: missing.wav: Cannot open inputfile: No such file or directory\n");
}

// On a terminal a long decode shows how far it is, every 4096 chunks, and
// clears the mark at the end.
TEST_F(ToolsCli, ProgressOnATerminal)
{
    ASSERT_EQ(synth({"--quiet", "--seed", "1", "--noise-only", "240", "long.wav"}).status, 0);
    const ProgramRun r =
        runProgram("/usr/bin/script", {"-qec", std::string(SATBEEP_CSV_PROGRAM) + " long.wav 256 12 2>&1", "/dev/null"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.output;
    // 10335 chunks: marks after 4096 and 8192 of them.
    EXPECT_NE(r.output.find("empty\r\n\r 40%\r 79%\r    \rlong.csv: 0 rows\r\n"), std::string::npos) << r.output;
    // The same marks for a file that comes through libsndfile and the level
    // rule, counted in the samples it gives.
    if (!readsEveryFormat() || runProgram("/bin/sh", {"-c", "sox long.wav long.flac"}, dir.path()).status != 0)
        return;
    const ProgramRun flac =
        runProgram("/usr/bin/script",
                   {"-qec", std::string(SATBEEP_CSV_PROGRAM) + " long.flac 256 12 2>&1", "/dev/null"}, dir.path());
    ASSERT_EQ(flac.status, 0) << flac.output;
    EXPECT_NE(flac.output.find("empty\r\n\r 40%\r 79%\r    \rlong.csv: 0 rows\r\n"), std::string::npos) << flac.output;
}

TEST_F(ToolsCli, EveryToolSaysItsVersion)
{
    // The input layer's library: libsndfile, or what its absence means.
    const std::string input = inputLibraries();
#ifdef SATBEEP_SNDFILE
    EXPECT_EQ(input.rfind("libsndfile 1.", 0), 0u) << input;
#else
    EXPECT_EQ(input, "built without libsndfile: WAV only");
#endif
    // InfluxDB's client: libcurl, or what its absence means.
#ifdef SATBEEP_TEST_INFLUX
    const std::string influx = std::string(", libcurl ") + LIBCURL_VERSION;
#else
    const std::string influx = ", built without libcurl: no InfluxDB";
#endif
    const std::pair<const char*, std::string> tools[] = {
        {SATBEEP_SYNTH_PROGRAM, "satbeep-synth 1.1\n"},
        {SATBEEP_CALIBRATE_PROGRAM, "satbeep-calibrate 1.1 (" + input + ")\n"},
#ifdef SATBEEP_CONVERT_PROGRAM
        {SATBEEP_CONVERT_PROGRAM, "satbeep-convert 1.1 (" + input + ")\n"},
#endif
        {SATBEEP_CSV_PROGRAM, "satbeep-csv 1.1 (" + input + influx + ")\n"},
#ifdef SATBEEP_TEST_MQTT
        {SATBEEP_LIVE_PROGRAM, "satbeep-live 1.1 (libmosquitto " + std::to_string(LIBMOSQUITTO_MAJOR) + "." +
                                   std::to_string(LIBMOSQUITTO_MINOR) + "." + std::to_string(LIBMOSQUITTO_REVISION) +
                                   influx + ")\n"},
#else
        {SATBEEP_LIVE_PROGRAM, "satbeep-live 1.1 (built without libmosquitto: no MQTT" + influx + ")\n"},
#endif
#ifdef SATBEEP_SVG_WATERFALL
        {SATBEEP_SVG_PROGRAM, "satbeep-svg 1.1 (" + input + ", libpng " + png_get_libpng_ver(nullptr) + ")\n"},
#else
        {SATBEEP_SVG_PROGRAM, "satbeep-svg 1.1 (" + input + ", built without libpng: no waterfall)\n"},
#endif
    };
    for (const auto& [program, version] : tools) {
        const ProgramRun r = runProgram(program, {"--version"}, dir.path());
        EXPECT_EQ(r.status, 0) << version;
        EXPECT_EQ(r.output, version);
        EXPECT_EQ(r.errors, "") << version;
        EXPECT_NE(runProgram(program, {"--help"}, dir.path()).output.find("--version"), std::string::npos) << version;
    }
}

TEST_F(ToolsCli, OutputsThatCannotBeWrittenAreSaid)
{
    ASSERT_EQ(synth({"--quiet", "--noise-only", "1", "n.wav"}).status, 0);
    // Outputs that open but take no byte (a full disk), and one that cannot
    // be created (a folder stands there).
    for (const char* name : {"n.csv", "n-beeps.csv", "n.svg", "r.tlm", "o.wav"})
        std::filesystem::create_symlink("/dev/full", dir.file(name));
    std::filesystem::create_directory(dir.file("m.csv"));
    std::filesystem::copy_file(dir.file("n.wav"), dir.file("m.wav"));
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {SATBEEP_CSV_PROGRAM, {"n.wav", "256", "12"}, "satbeep-csv: error writing n.csv: No space left on device\n"},
        {SATBEEP_CSV_PROGRAM,
         {"--beeps", "n.wav", "256", "12"},
         "satbeep-csv: error writing n-beeps.csv: No space left on device\n"},
        {SATBEEP_CSV_PROGRAM, {"m.wav", "256", "12"}, "satbeep-csv: cannot create m.csv: Is a directory\n"},
        {SATBEEP_SVG_PROGRAM, {"n.wav", "256", "12"}, "satbeep-svg: error writing n.svg\n"},
#ifdef SATBEEP_CONVERT_PROGRAM
        {SATBEEP_CONVERT_PROGRAM,
         {"n.wav", "o.wav"},
         "satbeep-convert: error writing o.wav: No space left on device\n"},
#endif
        {SATBEEP_SYNTH_PROGRAM,
         {"--quiet", "--noise-only", "1", "o.wav"},
         "satbeep-synth: cannot write o.wav: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runProgram(c.program, c.args, dir.path());
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.output, "") << c.message;
        // The tools that read a recording say first that it has no start.
        const std::string program = c.message;
        const std::string tool = program.substr(0, program.find(':'));
        const std::string said = tool == "satbeep-synth" ? "" : tool + ": " + kNoStart + "\n";
        EXPECT_EQ(r.errors, said + c.message);
    }
#ifdef SATBEEP_CONVERT_PROGRAM
    // An output that cannot be gone back in (a FIFO) cannot get its lengths:
    // said, not taken for a finished file.
    ASSERT_EQ(mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
    const ProgramRun fifo = runProgram(
        "/bin/sh", {"-c", "cat fifo.wav >copy.wav & exec \"$0\" m.wav fifo.wav", SATBEEP_CONVERT_PROGRAM}, dir.path());
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.errors,
              std::string("satbeep-convert: ") + kNoStart +
                  "\nsatbeep-convert: error writing fifo.wav: cannot go back to write its lengths: Illegal seek\n");
#endif
    // Standard output that takes no byte: a tool's closing line is output
    // as much as its files are, and a full disk is no reader gone away.
    const struct {
        const char* program;
        std::vector<std::string> args;
    } closing[] = {
        {SATBEEP_CSV_PROGRAM, {"m.wav", "256", "12"}},
        {SATBEEP_CSV_PROGRAM, {"--beeps", "m.wav", "256", "12"}},
        {SATBEEP_SVG_PROGRAM, {"m.wav", "256", "12"}},
        {SATBEEP_CALIBRATE_PROGRAM, {"m.wav", "256"}},
#ifdef SATBEEP_CONVERT_PROGRAM
        {SATBEEP_CONVERT_PROGRAM, {"m.wav", "p.wav"}},
#endif
#ifdef SATBEEP_HISTORY_PROGRAM
        {SATBEEP_HISTORY_PROGRAM, {"256", "12", "m.wav"}},
#endif
        {SATBEEP_SYNTH_PROGRAM, {"--noise-only", "1", "q.wav"}},
        {SATBEEP_SYNTH_PROGRAM, {"--quiet", "--noise-only", "1", "q.wav"}},
    };
    std::filesystem::remove(dir.file("m.csv"));
    for (const auto& c : closing) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = runProgram("/bin/sh", args, dir.path());
        const std::string tool = std::filesystem::path(c.program).filename().string();
        EXPECT_EQ(r.status, 1) << tool << " " << c.args[0];
        const std::string said = tool + ": error writing standard output: No space left on device\n";
        EXPECT_TRUE(r.errors.size() >= said.size() &&
                    r.errors.compare(r.errors.size() - said.size(), said.size(), said) == 0)
            << r.errors;
    }
}

// A pass at a threshold noise reaches now and then: six beeps of three
// chunks, three "beeps" of one. --min-chunks K leaves out those of fewer
// than K chunks from every tool's beeps, and says how many; at 3 the real
// ones stay, at 4 none does.
TEST_F(ToolsCli, ShortBeepsAreLeftOutWhereAsked)
{
    ASSERT_EQ(synth({"--quiet", "--seed", "7", "--beeps", "6", "--lead-in", "30", "p.wav"}).status, 0);
    const auto beepsOf = [](const std::string& records) {
        return static_cast<int>(std::count(records.begin(), records.end(), '\n')) - 1;
    };
    const auto leftOut = [](const std::string& program, int count, int k) {
        return count == 0 ? std::string()
                          : program + ": " + std::to_string(count) + (count == 1 ? " beep" : " beeps") +
                                " of fewer than " + std::to_string(k) + " chunks left out (--min-chunks)\n";
    };
    const struct {
        int k;
        int kept;
    } cases[] = {{1, 9}, {2, 6}, {3, 6}, {4, 0}};
    for (const auto& c : cases) {
        const std::string k = std::to_string(c.k);
        const ProgramRun csv =
            runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "--min-chunks", k, "p.wav", "256", "6"}, dir.path());
        EXPECT_EQ(csv.status, 0) << k;
        EXPECT_EQ(beepsOf(file("p-beeps.csv")), c.kept) << k;
        EXPECT_EQ(csv.errors, "satbeep-csv: " + std::string(kNoStart) + "\n" + leftOut("satbeep-csv", 9 - c.kept, c.k))
            << k;
        const std::string kept = file("p-beeps.csv");
        const ProgramRun live =
            runProgram(SATBEEP_LIVE_PROGRAM, {"--beeps", "--min-chunks", k, "256", "6"}, dir.path(), dir.file("p.wav"));
        EXPECT_EQ(live.status, 0) << k;
        EXPECT_EQ(live.output, kept) << k;
        EXPECT_EQ(live.errors,
                  "satbeep-live: " + std::string(kNoStart) + "\n" + leftOut("satbeep-live", 9 - c.kept, c.k))
            << k;
#ifdef SATBEEP_HISTORY_PROGRAM
        const ProgramRun history =
            runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "h", "--min-chunks", k, "256", "6", "p.wav"}, dir.path());
        EXPECT_EQ(history.status, 0) << k;
        EXPECT_EQ(beepsOf(file("h/history-beeps.csv")), c.kept) << k;
        EXPECT_EQ(history.errors, leftOut("satbeep-history", 9 - c.kept, c.k)) << k;
#endif
    }
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--beeps", "--min-chunks", "0", "p.wav", "256", "6"},
         "satbeep-csv: --min-chunks takes a number of chunks from 1 to 1000000, not '0'\n"},
        {{"--beeps", "--min-chunks", "2x", "p.wav", "256", "6"},
         "satbeep-csv: --min-chunks takes a number of chunks from 1 to 1000000, not '2x'\n"},
        {{"--beeps", "--min-chunks", "+2", "p.wav", "256", "6"},
         "satbeep-csv: --min-chunks takes a number of chunks from 1 to 1000000, not '+2'\n"},
        {{"--beeps", "--min-chunks", "1000001", "p.wav", "256", "6"},
         "satbeep-csv: --min-chunks takes a number of chunks from 1 to 1000000, not '1000001'\n"},
        {{"--min-chunks", "2", "p.wav", "256", "6"},
         "satbeep-csv: --min-chunks leaves short beeps out of the beeps' records: it goes with --beeps\n"},
    };
    for (const auto& [args, message] : refused) {
        const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.errors, message);
    }
}

// A pass on a DC offset of 3% of full scale: the 0 Hz line out-peaks every
// beep. Each tool says so in the same words; with --dc-block every beep of
// the pass is found, in 16-bit and 8-bit recordings alike, and the rows are
// satbeep's own on the file satbeep-convert --dc-block writes.
TEST_F(ToolsCli, ADcOffsetIsSaidAndBlocked)
{
    const std::vector<std::string> pass = {"--quiet", "--rate", "11025", "--beeps", "20", "--snr", "-4"};
    const auto withDc = [&](std::vector<std::string> args) {
        args.insert(args.begin(), pass.begin(), pass.end());
        return synth(args).status;
    };
    ASSERT_EQ(withDc({"--bits", "16", "clean.wav"}), 0);
    ASSERT_EQ(withDc({"--bits", "16", "--dc", "0.03", "p.wav"}), 0);
    ASSERT_EQ(withDc({"--bits", "8", "--dc", "0.03", "p8.wav"}), 0);
    const std::string said = ": in 993 of 993 chunks the strongest line was the 0 Hz one (a DC offset of 3.0% of "
                             "full scale in them), which hides any weaker tone: --dc-block removes it\n";
    const std::string noStart = std::string(": ") + kNoStart + "\n";
    const auto beepsOf = [](const std::string& records) {
        return static_cast<int>(std::count(records.begin(), records.end(), '\n')) - 1;
    };

    for (const std::string name : {"p", "p8"}) {
        const std::string wav = name + ".wav";
        ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", wav, "256", "12"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "satbeep-csv" + noStart + "satbeep-csv" + said) << name;
        EXPECT_EQ(beepsOf(file(name + "-beeps.csv")), 0) << name;
        r = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "--dc-block", wav, "256", "12"}, dir.path());
        EXPECT_EQ(r.errors, "satbeep-csv" + noStart) << name;
        EXPECT_EQ(beepsOf(file(name + "-beeps.csv")), 20) << name;
        // Live reads the stream as the file is read, the DC block too.
        const ProgramRun live =
            runProgram(SATBEEP_LIVE_PROGRAM, {"--beeps", "--dc-block", "256", "12"}, dir.path(), dir.file(wav));
        EXPECT_EQ(live.status, 0);
        EXPECT_EQ(live.output, file(name + "-beeps.csv")) << name;
        EXPECT_EQ(live.errors, "satbeep-live" + noStart) << name;
        // Headerless, the samples alone: the rows of the file.
        const std::string samples = file(wav).substr(44);
        writeWholeFile(dir.file(name + ".raw"), samples);
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--dc-block", wav, "256", "12"}, dir.path()).status, 0);
        const ProgramRun raw =
            runProgram(SATBEEP_LIVE_PROGRAM,
                       {"--raw", "--rate", "11025", "--bits", name == "p" ? "16" : "8", "--dc-block", "256", "12"},
                       dir.path(), dir.file(name + ".raw"));
        EXPECT_EQ(raw.status, 0);
        EXPECT_EQ(raw.output, file(name + ".csv")) << name;
    }
    // Without the offset nothing is said, and the pass has all its beeps.
    ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "clean.wav", "256", "12"}, dir.path());
    EXPECT_EQ(r.errors, "satbeep-csv" + noStart);
    EXPECT_EQ(beepsOf(file("clean-beeps.csv")), 20);

    for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {SATBEEP_SVG_PROGRAM, {"p.wav", "256", "12"}},
             {SATBEEP_CALIBRATE_PROGRAM, {"p.wav", "256"}},
         }) {
        r = runProgram(program, args, dir.path());
        EXPECT_EQ(r.status, 0) << program;
        const std::string tool = std::filesystem::path(program).stem().string();
        EXPECT_EQ(r.errors, tool + noStart + tool + said) << program;
    }
    r = runProgram(SATBEEP_LIVE_PROGRAM, {"256", "12"}, dir.path(), dir.file("p.wav"));
    EXPECT_EQ(r.errors, "satbeep-live" + noStart + "satbeep-live" + said);
    r = runProgram(SATBEEP_CALIBRATE_PROGRAM, {"p.wav", "256"}, dir.path());
    EXPECT_NE(r.output.find("\nthe others' strongest line: 993 at 0 Hz, 0 elsewhere outside the band\n"),
              std::string::npos)
        << r.output;

    // The converted file is what the tools decoded: satbeep's rows on it.
    r = runProgram(SATBEEP_CONVERT_PROGRAM, {"--dc-block", "p8.wav", "blocked.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "blocked.wav: 254347 samples of 16 bits at 11025 Hz\n");
    ASSERT_EQ(decode("blocked", "256", "12").status, 0);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--dc-block", "p8.wav", "256", "12"}, dir.path()).status, 0);
    const std::vector<std::vector<std::string>> rows = reportFields(file("blocked.tlm"));
    EXPECT_GE(rows.size(), 40u);
    std::istringstream csv(file("p8.csv"));
    std::string line;
    std::getline(csv, line);
    for (const std::vector<std::string>& row : rows) {
        ASSERT_TRUE(std::getline(csv, line));
        const std::string fields = "," + row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "," + row[4] + "\r";
        EXPECT_TRUE(line.ends_with(fields)) << line << " / " << fields;
    }
    EXPECT_FALSE(std::getline(csv, line)) << line;

    // The offset is measured by the engine's own gain for a level: a constant
    // 10% of full scale is 10.0% at any FFT length, the shortest too (where
    // the window's own lines beside 0 Hz keep its SNR at 10.4 dB).
    ASSERT_EQ(writeWav(dir.file("constant.wav"), std::vector<std::int32_t>(8000, 3277), 8000, 16, {}), "");
    for (const auto& [n, threshold] : {std::pair{"8", "10"}, std::pair{"4096", "12"}}) {
        r = runProgram(SATBEEP_CSV_PROGRAM, {"constant.wav", n, threshold}, dir.path());
        const std::string chunks = std::to_string(8000 / std::stoi(n));
        EXPECT_EQ(r.errors, "satbeep-csv" + noStart + "satbeep-csv: in " + chunks + " of " + chunks +
                                " chunks the strongest line was the 0 Hz one (a DC offset of 10.0% of full scale in "
                                "them), which hides any weaker tone: --dc-block removes it\n")
            << n;
    }

    // A step from the bottom of the range to its top swings the blocked
    // levels past full scale: every tool counts the same samples clipped.
    std::vector<std::int32_t> step(11025, -32768);
    step.resize(22050, 32767);
    ASSERT_EQ(writeWav(dir.file("step.wav"), step, 11025, 16, {}), "");
    writeWholeFile(dir.file("step.raw"), file("step.wav").substr(44));
    r = runProgram(SATBEEP_CSV_PROGRAM, {"--dc-block", "step.wav", "256", "12"}, dir.path());
    const std::size_t clipped = r.errors.find(" samples clipped to the 16-bit range\n");
    ASSERT_NE(clipped, std::string::npos) << r.errors;
    const std::size_t from = r.errors.rfind("\nsatbeep-csv: ", clipped) + 1;
    const std::string count = r.errors.substr(from, r.errors.find('\n', clipped) + 1 - from);
    EXPECT_EQ(count, "satbeep-csv: 61 samples clipped to the 16-bit range\n");
    // What the block leaves of the step still out-peaks the band, and is
    // said as such.
    EXPECT_NE(r.errors.find(", even with --dc-block (a step or a swing faster than it follows)\n"), std::string::npos)
        << r.errors;
    for (const auto& [args, input] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--dc-block", "256", "12"}, "step.wav"},
             {{"--raw", "--rate", "11025", "--bits", "16", "--dc-block", "256", "12"}, "step.raw"}}) {
        const ProgramRun live = runProgram(SATBEEP_LIVE_PROGRAM, args, dir.path(), dir.file(input));
        EXPECT_EQ(live.status, 0) << input;
        EXPECT_NE(live.errors.find("satbeep-live: " + count.substr(13)), std::string::npos) << live.errors;
    }

#ifdef SATBEEP_HISTORY_PROGRAM
    // The history names each recording whose offset hid tones, in later
    // runs too, and keeps the blocked results apart.
    for (int run = 0; run < 2; run++) {
        r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "h", "-j", "1", "256", "12", "p.wav", "clean.wav"},
                       dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "satbeep-history: p.wav" + said) << run;
        EXPECT_EQ(beepsOf(file("h/history-beeps.csv")), 20) << run;
    }
    r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "h", "--dc-block", "256", "12", "p.wav", "clean.wav"},
                   dir.path());
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output, "h/history-beeps.csv: 40 beeps from 2 recordings (2 decoded now)\n");
#endif
}

}  // namespace
