// The companion programs from outside: their manners, and what they promise
// about the decoder's output.
#include "report_rows.h"
#include "run_program.h"
#include "temperature.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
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

// The rows of a report as the text it holds: beep number, then the
// frequency, temperature, SNR and chunk fields of each row.
std::vector<std::vector<std::string>> reportFields(const std::string& report)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(report);
    std::string line, beep;
    while (std::getline(in, line)) {
        if (line.rfind("Beep #", 0) == 0)
            beep = line.substr(6);
        else if (line.size() > 1 && line[0] == '\t' && line[1] != 'F') {
            std::vector<std::string> row = {beep};
            std::istringstream fields(line);
            for (std::string field; fields >> field;)
                row.push_back(field[0] == '#' ? field.substr(1) : field);
            rows.push_back(row);
        }
    }
    return rows;
}

TEST_F(ToolsCli, CsvHoldsTheReportsRows)
{
    ASSERT_EQ(synth({"--seed", "4", "--beeps", "12", "--bits", "16", "--rate", "8000", "p.wav"}).status, 0);
    ASSERT_EQ(decode("p", "300", "9").status, 0);
    const ProgramRun r = runProgram(SATBEEP_CSV_PROGRAM, {"p.wav", "300", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::vector<std::vector<std::string>> expected = reportFields(file("p.tlm"));
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(r.output, "p.csv: " + std::to_string(expected.size()) + " rows\n");
    std::istringstream csv(file("p.csv"));
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, "time_s,beep,frequency_hz,temperature_c,snr_db,chunk\r");
    for (const std::vector<std::string>& row : expected) {
        ASSERT_TRUE(std::getline(csv, line));
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');  // RFC 4180 records end in CR LF
        line.pop_back();
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", (std::stol(row[4]) - 1) * 256 / 8000.0);
        EXPECT_EQ(line, std::string(time) + "," + row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "," + row[4]);
    }
    EXPECT_FALSE(std::getline(csv, line)) << "a line more than the report has rows: " << line;
}

// What an XML parser makes of a file: whether it is well-formed, and how
// many elements of each name and class it holds.
struct XmlCensus {
    bool wellFormed = false;
    std::map<std::string, int> elements;  // "name" and "name.class"
};

XmlCensus censusOf(const std::string& text)
{
    XmlCensus census;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &census);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* census = static_cast<XmlCensus*>(data);
        census->elements[name]++;
        for (int i = 0; attributes[i] != nullptr; i += 2)
            if (std::string(attributes[i]) == "class")
                census->elements[std::string(name) + "." + attributes[i + 1]]++;
    });
    census.wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return census;
}

// Splits a CSV record (no field is quoted) at its commas.
std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

TEST_F(ToolsCli, BeepCsvHoldsTheReportsBeeps)
{
    ASSERT_EQ(synth({"--seed", "9", "--beeps", "15", "--bits", "8", "--rate", "11025", "--start", "-40", "--drift",
                     "130", "p.wav"}).status, 0);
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
        const std::vector<std::string> f = csvFields(line);  // time_s,beep,frequency_hz,temperature_c,snr_db,chunk
        Expected& e = beeps[f[1]];
        if (e.chunks++ == 0)
            e.start = f[0];
        e.lastChunk = std::stol(f[5]);
        if (std::stod(f[4]) > e.bestSnr) {
            e.bestSnr = std::stod(f[4]);
            e.binFrequency = std::stod(f[2]);
        }
    }
    ASSERT_GE(beeps.size(), 15u);
    EXPECT_EQ(r.output, "p-beeps.csv: " + std::to_string(beeps.size()) + " beeps\n");

    std::istringstream records(file("p-beeps.csv"));
    ASSERT_TRUE(std::getline(records, line));
    EXPECT_EQ(line, "beep,start_s,end_s,chunks,frequency_hz,temperature_c,snr_db\r");
    std::size_t count = 0;
    while (std::getline(records, line)) {
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        const std::vector<std::string> f = csvFields(line);
        ASSERT_EQ(f.size(), 7u) << line;
        ASSERT_EQ(beeps.count(f[0]), 1u) << line;
        const Expected& e = beeps[f[0]];
        EXPECT_EQ(f[1], e.start) << line;
        char end[32];
        std::snprintf(end, sizeof end, "%.6f", e.lastChunk * 256 / 11025.0);
        EXPECT_EQ(f[2], end) << line;
        EXPECT_EQ(std::stol(f[3]), e.chunks) << line;
        // The fine frequency lies within the bin of the beep's best row.
        EXPECT_NEAR(std::stod(f[4]), e.binFrequency, 11025.0 / 256 / 2 + 1) << line;
        char temperature[32];
        std::snprintf(temperature, sizeof temperature, "%.2f", temperatureCubic(std::stod(f[4])));
        EXPECT_NEAR(std::stod(f[5]), std::stod(temperature), 0.011) << line;
        EXPECT_EQ(std::stod(f[6]), e.bestSnr) << line;
        count++;
    }
    EXPECT_EQ(count, beeps.size());
}

TEST_F(ToolsCli, SvgIsWellFormedWithOnePointPerRow)
{
    // A name with markup characters and a byte that is not UTF-8.
    const std::string name = "pass <1> & \xff";
    ASSERT_EQ(synth({"--seed", "9", "--beeps", "8", name + ".wav"}).status, 0);
    ASSERT_EQ(decode(name, "256", "9").status, 0);
    const std::size_t rows = reportRows(file(name + ".tlm")).size();
    ASSERT_GT(rows, 10u);

    const ProgramRun r = runProgram(SATBEEP_SVG_PROGRAM, {name + ".wav", "256", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    const XmlCensus census = censusOf(file(name + ".svg"));
    ASSERT_TRUE(census.wellFormed);
    EXPECT_EQ(census.elements.at("svg"), 1);
    EXPECT_EQ(census.elements.at("circle.row"), static_cast<int>(rows));   // the temperatures
    EXPECT_EQ(census.elements.at("circle.tone"), static_cast<int>(rows));  // the marks on the waterfall
    EXPECT_EQ(census.elements.at("image"), 1);                             // the waterfall
    const std::string report = file(name + ".tlm");
    int beeps = 0;
    for (std::size_t at = 0; (at = report.find("Beep #", at)) != std::string::npos; at++)
        beeps++;
    EXPECT_EQ(census.elements.at("line.beepmark"), beeps);  // each beep's fine temperature

    // Digital silence: no row, still a picture.
    ASSERT_EQ(synth({"--noise-only", "2", "--noise", "0", "quiet.wav"}).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_SVG_PROGRAM, {"quiet.wav", "256", "9"}, dir.path()).status, 0);
    const XmlCensus quiet = censusOf(file("quiet.svg"));
    EXPECT_TRUE(quiet.wellFormed);
    EXPECT_EQ(quiet.elements.count("circle.row"), 0u);
}

TEST_F(ToolsCli, CsvAndSvgManners)
{
    ASSERT_EQ(synth({"--noise-only", "1", "n.wav"}).status, 0);
    for (const char* program : {SATBEEP_CSV_PROGRAM, SATBEEP_SVG_PROGRAM}) {
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        const ProgramRun help = runProgram(program, {"--help"}, dir.path());
        EXPECT_EQ(help.status, 0);
        const std::string options = name == "satbeep-csv" ? " [--beeps]" : "";
        EXPECT_EQ(help.output.rfind("Usage: " + name + options + " RECORDING.wav FFTLEN THRESHOLD\n", 0), 0u)
            << help.output;
        const std::pair<std::vector<std::string>, std::string> cases[] = {
            {{"n.wav"}, "needs RECORDING.wav, FFTLEN and THRESHOLD (see --help)"},
            {{"n.wav", "1", "12"}, "FFT length must be 2 to 16777216"},
            {{"missing.wav", "256", "12"}, "missing.wav: Cannot open inputfile"},
            {{"n.wav", "256", "12", "extra"}, "needs RECORDING.wav, FFTLEN and THRESHOLD (see --help)"},
        };
        for (const auto& [args, message] : cases) {
            const ProgramRun r = runProgram(program, args, dir.path());
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(r.errors, name + ": " + message + "\n");
        }
    }
    // The output beside the input, named after it: n.wav gives n.csv.
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"n.wav", "256", "12"}, dir.path()).output, "n.csv: 0 rows\n");
    EXPECT_EQ(file("n.csv"), "time_s,beep,frequency_hz,temperature_c,snr_db,chunk\r\n");
    EXPECT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "n.wav", "256", "12"}, dir.path()).output,
              "n-beeps.csv: 0 beeps\n");
    EXPECT_EQ(file("n-beeps.csv"), "beep,start_s,end_s,chunks,frequency_hz,temperature_c,snr_db\r\n");
    const ProgramRun missing = runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "missing.wav", "256", "12"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "satbeep-csv: missing.wav: Cannot open inputfile\n");
}

}  // namespace
