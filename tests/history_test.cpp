// satbeep-history over a mission of synthesised passes: several formats,
// the recorders' file names, a broken file and one without a start time;
// every beep at its time with its temperature, the same bytes from scratch,
// incrementally and with any number of processes.
#include "beacon_pass.h"
#include "kept_result.h"
#include "run_program.h"
#include "test_helpers.h"
#include "utc_time.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#ifdef SATBEEP_TEST_JSON
#include <nlohmann/json.hpp>
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct MissionPass {
    std::string path;   // under the mission folder
    std::string start;  // the UTC start its name or metadata tells, or ""
    GeneratedPass generated;
};

// satbeep-history where no file may grow past `blocks` blocks of 512 bytes,
// as on a disk that fills: a write past it fails with "File too large".
ProgramRun historyUnderFileLimit(const TempDirectory& dir, int blocks, std::vector<std::string> args)
{
    args.insert(args.begin(), {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
                               SATBEEP_HISTORY_PROGRAM});
    return runProgram("/bin/sh", args, dir.path());
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.file("mission/gqrx"));
        std::filesystem::create_directories(dir.file("mission/satnogs"));
        std::filesystem::create_directories(dir.file("mission/sdrpp"));
        const bool sox = runProgram("/bin/sh", {"-c", "command -v sox && command -v ffmpeg"}, ".").status == 0;
        // 44 passes a day apart at 10:00 UTC plus a minute each, temperatures
        // drifting over the mission; a few as FLAC and Ogg Vorbis.
        for (int i = 0; i < 44; i++) {
            PassPlan plan;
            plan.seed = static_cast<std::uint64_t>(100 + i);
            plan.bitsPerSample = i % 3 == 0 ? 16 : 8;
            plan.leadInSeconds = 0.5;
            plan.tailSeconds = 0.5;
            plan.snrDb = 8;
            plan.temperatures = driftingTemperatures(-20.0 + i, 4.0, 5);
            const int day = 1 + i % 28;
            const int month = 1 + i / 28;
            char date[32];
            std::snprintf(date, sizeof date, "2026%02d%02d", month, day);
            char time[16];
            std::snprintf(time, sizeof time, "10%02d00", i % 60);
            char iso[32];
            std::snprintf(iso, sizeof iso, "2026-%02d-%02dT10:%02d:00Z", month, day, i % 60);
            MissionPass pass;
            pass.start = iso;
            std::string wav;
            if (i % 4 == 1) {
                char name[64];
                std::snprintf(name, sizeof name, "satnogs_%d_2026-%02d-%02dT10-%02d-00", 9000 + i, month, day, i % 60);
                pass.path = std::string("satnogs/") + name + (sox && i % 8 == 1 ? ".ogg" : ".wav");
                wav = std::string("satnogs/") + name + ".wav";
            } else if (i % 4 == 2) {
                char name[64];
                std::snprintf(name, sizeof name, "kv52_145800000Hz_10-%02d-00_%02d-%02d-2026", i % 60, day, month);
                pass.path = std::string("sdrpp/") + name + (sox && i % 8 == 2 ? ".flac" : ".wav");
                wav = std::string("sdrpp/") + name + ".wav";
            } else {
                pass.path = "gqrx/gqrx_" + std::string(date) + "_" + time + "_145800000.wav";
                wav = pass.path;
            }
            pass.generated = synthesisePass(plan);
            ASSERT_EQ(
                writeWav(dir.file("mission/" + wav), pass.generated.samples, plan.sampleRate, plan.bitsPerSample, {}),
                "");
            if (pass.path != wav) {
                const std::string command = pass.path.ends_with(".ogg")
                                                ? "ffmpeg -v error -i " + wav + " -c:a libvorbis -q:a 8 " + pass.path
                                                : "sox " + wav + " " + pass.path;
                ASSERT_EQ(runProgram("/bin/sh", {"-c", command + " && rm " + wav}, dir.file("mission")).status, 0);
            }
            passes.push_back(std::move(pass));
        }
        // One without a start, one that is no recording at all.
        PassPlan plan;
        plan.seed = 7;
        plan.temperatures = {10, 11, 12};
        MissionPass untimed;
        untimed.path = "pass-without-a-time.wav";
        untimed.generated = synthesisePass(plan);
        ASSERT_EQ(writeWav(dir.file("mission/" + untimed.path), untimed.generated.samples, 11025, 8, {}), "");
        passes.push_back(std::move(untimed));
        writeWholeFile(dir.file("mission/gqrx/gqrx_20260301_100000_145800000.wav"), std::string(2000, 'x'));
        writeWholeFile(dir.file("mission/notes.txt"), "no recording");
    }

    ProgramRun history(const std::string& out, const std::string& jobs) const
    {
        return runProgram(SATBEEP_HISTORY_PROGRAM,
                          {"-j", jobs, "--out", out, "--timezone", "UTC", "256", "9", "mission"}, dir.path());
    }

    std::map<std::string, std::string> outputs(const std::string& out) const
    {
        // Keyed by the bare file name, so that the maps of two different output folders compare
        // equal exactly when all four files have the same bytes.
        std::map<std::string, std::string> files;
        for (const char* name : {"history-beeps.csv", "history-beeps.jsonl", "history.svg", "history-errors.csv"})
            files[name] = readWholeFile(dir.file(out + "/" + name));
        return files;
    }

    TempDirectory dir;
    std::vector<MissionPass> passes;
};

TEST_F(History, EveryBeepAtItsTimeWithItsTemperature)
{
    const ProgramRun r = history("out", "4");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "out/history-beeps.csv: 223 beeps from 45 recordings (46 decoded now); 1 could not be decoded: "
                        "out/history-errors.csv\n");
    EXPECT_EQ(readWholeFile(dir.file("out/history-errors.csv")),
              "path,message\r\nmission/gqrx/gqrx_20260301_100000_145800000.wav,Format not recognised.\r\n");
    std::istringstream lines(readWholeFile(dir.file("out/history-beeps.csv")));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "recording,recording_start_utc,beep,time_utc,time_s,frequency_hz,temperature_c,snr_db,chunks\r");
    std::map<std::string, const MissionPass*> byPath;
    for (const MissionPass& p : passes)
        byPath["mission/" + p.path] = &p;
    std::map<std::string, int> found;
    UnixNanoseconds last = -1;
    bool untimedSeen = false;
    while (std::getline(lines, line)) {
        line.pop_back();
        const std::vector<std::string> f = csvFields(line);
        ASSERT_EQ(f.size(), 9u) << line;
        ASSERT_EQ(byPath.count(f[0]), 1u) << line;
        const MissionPass& pass = *byPath[f[0]];
        EXPECT_EQ(f[1], pass.start.empty() ? "" : utcText(*parseIsoInstant(pass.start))) << line;
        // The beep it is, by its time in the recording: within a chunk of
        // where it was put, with its temperature within the estimate's bound.
        const double timeS = std::stod(f[4]);
        const auto sample = static_cast<std::int64_t>(std::llround(timeS * 11025));
        const BeepRecord* beep = beepOverlapping(pass.generated, sample, sample + 256);
        ASSERT_NE(beep, nullptr) << line;
        EXPECT_NEAR(timeS, static_cast<double>(beep->firstSample) / 11025, 256.0 / 11025) << line;
        EXPECT_NEAR(std::stod(f[6]), beep->temperature, 0.35) << line;
        // Its tone chunks: the whole chunks its samples fill, give or take one.
        EXPECT_NEAR(std::stoi(f[8]), static_cast<double>(beep->endSample - beep->firstSample) / 256, 1.5) << line;
        found[f[0]]++;
        // In time order, the beeps of the recording without a start last.
        if (f[3].empty()) {
            untimedSeen = true;
            EXPECT_TRUE(pass.start.empty()) << line;
            continue;
        }
        EXPECT_FALSE(untimedSeen) << "a timed beep after an untimed one: " << line;
        const UnixNanoseconds at = *parseIsoInstant(f[3]);
        EXPECT_EQ(f[3], utcAtSample(*parseIsoInstant(pass.start), sample, 11025)) << line;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    for (const MissionPass& p : passes)
        EXPECT_EQ(found["mission/" + p.path], static_cast<int>(p.generated.beeps.size())) << p.path;
    EXPECT_TRUE(untimedSeen);
#ifdef SATBEEP_TEST_JSON
    // The JSON Lines: the same records, parsed back.
    std::istringstream rows(readWholeFile(dir.file("out/history-beeps.csv")));
    std::istringstream objects(readWholeFile(dir.file("out/history-beeps.jsonl")));
    std::getline(rows, line);
    std::string object;
    while (std::getline(rows, line) && std::getline(objects, object)) {
        line.pop_back();
        const std::vector<std::string> f = csvFields(line);
        const nlohmann::json json = nlohmann::json::parse(object);
        EXPECT_EQ(json.at("recording"), f[0]);
        EXPECT_EQ(json.contains("time_utc"), !f[3].empty());
        EXPECT_EQ(json.at("beep").get<int>(), std::stoi(f[2]));
        EXPECT_NE(object.find("\"temperature_c\":" + f[6] + ","), std::string::npos) << object;
    }
    EXPECT_FALSE(std::getline(objects, object));
#endif
    // The picture: a point per timed beep, its tooltip the recording's and the beep's.
    const std::string svg = readWholeFile(dir.file("out/history.svg"));
    EXPECT_NE(svg.find(">220 beeps of 44 recordings; not drawn: 1 recording without a start time (3 beeps), 1 "
                       "recording that could not be decoded</text>"),
              std::string::npos);
    // One colour a recording, each other than the one before it, and
    // neither of them read as hot or cold.
    const std::regex point(R"re(fill="(#[0-9a-f]{6})"><title>([^,]+), beep )re");
    std::vector<std::pair<std::string, std::string>> colours;  // recording, colour
    for (std::sregex_iterator m(svg.begin(), svg.end(), point), end; m != end; ++m) {
        if (colours.empty() || colours.back().first != (*m)[2].str())
            colours.emplace_back((*m)[2].str(), (*m)[1].str());
        else
            EXPECT_EQ((*m)[1].str(), colours.back().second) << (*m)[2].str();
    }
    ASSERT_GT(colours.size(), 2u);
    for (std::size_t i = 1; i < colours.size(); i++)
        EXPECT_NE(colours[i].second, colours[i - 1].second) << colours[i].first;
    EXPECT_EQ(svg.find("fill=\"#d62728\""), std::string::npos);
    EXPECT_EQ(svg.find("fill=\"#1f77b4\""), std::string::npos);
    std::size_t points = 0;
    for (std::size_t at = svg.find("<circle class=\"beep\""); at != std::string::npos;
         at = svg.find("<circle class=\"beep\"", at + 1))
        points++;
    EXPECT_EQ(points, 220u);
    EXPECT_NE(svg.find("<title>mission/gqrx/gqrx_20260101_100000_145800000.wav, beep 1, 2026-01-01T10:00:00."),
              std::string::npos);
}

TEST_F(History, TheSameBytesFromScratchIncrementallyAndInParallel)
{
    ASSERT_EQ(history("one", "1").status, 0);
    const auto fromScratch = outputs("one");
    ASSERT_EQ(history("many", "16").status, 0);
    EXPECT_EQ(outputs("many"), fromScratch);
    // A process that may hold few files open at once: each recording is
    // read and let go, so a mission of more recordings than that is whole.
    const ProgramRun few = runProgram(
        "/bin/sh",
        {"-c", "ulimit -n 24 && exec \"$0\" -j 2 --out few --timezone UTC 256 9 mission", SATBEEP_HISTORY_PROGRAM},
        dir.path());
    EXPECT_EQ(few.status, 0) << few.errors;
    EXPECT_EQ(outputs("few"), fromScratch);
    // Again: nothing to decode, the same bytes.
    const ProgramRun again = history("one", "3");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("(0 decoded now)"), std::string::npos) << again.output;
    EXPECT_EQ(outputs("one"), fromScratch);
    // One recording changed, one new: only those are decoded, and the result
    // is what a run from scratch gives.
    PassPlan plan;
    plan.seed = 999;
    plan.temperatures = {30, 31};
    const GeneratedPass changed = synthesisePass(plan);
    ASSERT_EQ(writeWav(dir.file("mission/gqrx/gqrx_20260101_100000_145800000.wav"), changed.samples, 11025, 8, {}), "");
    plan.seed = 1000;
    const GeneratedPass added = synthesisePass(plan);
    ASSERT_EQ(writeWav(dir.file("mission/gqrx/gqrx_20260505_120000_145800000.wav"), added.samples, 11025, 8, {}), "");
    const ProgramRun incremental = history("one", "2");
    EXPECT_EQ(incremental.status, 0);
    EXPECT_NE(incremental.output.find("(2 decoded now)"), std::string::npos) << incremental.output;
    ASSERT_EQ(history("fresh", "5").status, 0);
    EXPECT_EQ(outputs("one"), outputs("fresh"));
    EXPECT_NE(outputs("one"), fromScratch);
    // Other settings are other results: nothing kept is taken for them.
    const ProgramRun other =
        runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "one", "--timezone", "UTC", "256", "12", "mission"}, dir.path());
    EXPECT_NE(other.output.find("(47 decoded now)"), std::string::npos) << other.output;
}

// On a terminal, a line counts the recordings decoded and estimates the
// time left, from the time each has taken so far; it is gone at the end.
TEST_F(History, ProgressOnATerminal)
{
    const auto began = std::chrono::steady_clock::now();
    const ProgramRun r =
        runProgram("/usr/bin/script",
                   {"-qec", std::string(SATBEEP_HISTORY_PROGRAM) + " -j 1 --out out --timezone UTC 256 9 mission 2>&1",
                    "/dev/null"},
                   dir.path());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(r.status, 0) << r.output;
    std::size_t at = 0;
    for (int done = 1; done <= 46; done++) {
        char counted[64];
        std::snprintf(counted, sizeof counted, "\r%d of 46 recordings decoded, ", done);
        at = r.output.find(counted, at);
        ASSERT_NE(at, std::string::npos) << counted;
        at += std::strlen(counted);
        const double left = std::atof(r.output.c_str() + at);
        EXPECT_LE(left, 5 * seconds + 2) << "after " << done << ": " << r.output.substr(at, 12);
        EXPECT_EQ(r.output.compare(r.output.find(' ', at), 9, " s left  "), 0) << r.output.substr(at, 12);
    }
    const std::string cleared = std::string(60, ' ') + "\rout/history-beeps.csv: 223 beeps";
    EXPECT_NE(r.output.find(cleared), std::string::npos);
}

// A picture's scale for one value of its points (a coordinate, then the
// value, in the pattern's two groups): the points of the least and the
// greatest value, and the straight line through them.
struct Scale {
    double low = 1e300, high = -1e300, lowAt = 0, highAt = 0;
    double at(double value) const { return lowAt + (value - low) / (high - low) * (highAt - lowAt); }
};

Scale scaleOf(const std::string& svg, const std::regex& point, double (*valueOf)(const std::string&))
{
    Scale scale;
    for (std::sregex_iterator m(svg.begin(), svg.end(), point), end; m != end; ++m) {
        const double value = valueOf((*m)[2].str());
        const double coordinate = std::stod((*m)[1].str());
        if (value < scale.low)
            scale.low = value, scale.lowAt = coordinate;
        if (value > scale.high)
            scale.high = value, scale.highAt = coordinate;
    }
    return scale;
}

// The picture's axes: over a mission of a month and a half, time ticks
// every 7 days; over three and a half months every 14, each at its date's
// midnight UTC on the scale the beeps' points are drawn to; temperatures
// from a whole degree below the coolest beep to one above the warmest, the
// plot's bottom to its top.
TEST_F(History, TheAxesStandAtTheirValues)
{
    // The mission of a month and a half first: ticks every 7 days.
    ASSERT_EQ(history("weeks", "4").status, 0);
    const std::string weeks = readWholeFile(dir.file("weeks/history.svg"));
    const std::regex weekLabel(R"re(text-anchor="middle">(\d{4}-\d{2}-\d{2})</text>)re");
    std::vector<UnixNanoseconds> days;
    for (std::sregex_iterator m(weeks.begin(), weeks.end(), weekLabel), end; m != end; ++m)
        days.push_back(*parseIsoInstant((*m)[1].str() + "T00:00:00Z"));
    ASSERT_GE(days.size(), 6u);
    for (std::size_t i = 1; i < days.size(); i++)
        EXPECT_EQ(days[i] - days[i - 1], 7 * 86400 * 1000000000LL);

    // The same pass again months later, one sample apart (a copy is no other pass).
    std::string later = readWholeFile(dir.file("mission/gqrx/gqrx_20260101_100000_145800000.wav"));
    later.back() = static_cast<char>(later.back() ^ 1);
    writeWholeFile(dir.file("mission/gqrx/gqrx_20260415_100000_145800000.wav"), later);
    ASSERT_EQ(history("out", "4").status, 0);
    const std::string svg = readWholeFile(dir.file("out/history.svg"));
    const Scale x = scaleOf(
        svg, std::regex(R"re(<circle class="beep" cx="([0-9.]+)"[^>]*><title>[^<]*, beep \d+, ([0-9T:.-]+Z): )re"),
        [](const std::string& t) { return static_cast<double>(*parseIsoInstant(t)) / 1e9; });
    ASSERT_GT(x.high - x.low, 100 * 86400.0);
    const std::regex label(R"re(<text x="([0-9.]+)" y="[0-9.]+" text-anchor="middle">(\d{4}-\d{2}-\d{2})</text>)re");
    std::vector<double> ticks;
    for (std::sregex_iterator m(svg.begin(), svg.end(), label), end; m != end; ++m) {
        const double midnight = static_cast<double>(*parseIsoInstant((*m)[2].str() + "T00:00:00Z")) / 1e9;
        EXPECT_NEAR(std::stod((*m)[1].str()), x.at(midnight), 0.1) << (*m)[2].str();
        ticks.push_back(midnight);
    }
    ASSERT_GE(ticks.size(), 7u);
    for (std::size_t i = 1; i < ticks.size(); i++)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 14 * 86400.0);
    // The dates stand 18 px below the plot (330 px high from 60 down), and
    // the axis's name under its middle, 20 px above the picture's foot (460).
    const std::regex dateRow(R"re(<text x="[0-9.]+" y="([0-9.]+)" text-anchor="middle">\d{4}-\d{2}-\d{2}</text>)re");
    for (std::sregex_iterator m(svg.begin(), svg.end(), dateRow), end; m != end; ++m)
        EXPECT_EQ((*m)[1].str(), "408.0");
    EXPECT_NE(svg.find("<text x=\"520.0\" y=\"440.0\" text-anchor=\"middle\">time [UTC]</text>"), std::string::npos);

    const Scale y = scaleOf(svg, std::regex(R"re(cy="([0-9.]+)"[^>]*><title>[^<]*: (-?[0-9.]+) \xC2\xB0C</title>)re"),
                            [](const std::string& t) { return std::stod(t); });
    const double coolest = y.low, warmest = y.high;
    ASSERT_LT(coolest, warmest);
    EXPECT_NEAR(y.at(std::ceil(warmest) + 1), 60.0, 0.02);    // the frame's top
    EXPECT_NEAR(y.at(std::floor(coolest) - 1), 390.0, 0.02);  // and its bottom
    // Its labels every 10 degrees across the mission's 50, each at its height.
    const std::regex degrees(R"re(<text x="64.0" y="([0-9.]+)" text-anchor="end">(-?[0-9]+)</text>)re");
    std::vector<int> labels;
    for (std::sregex_iterator m(svg.begin(), svg.end(), degrees), end; m != end; ++m) {
        labels.push_back(std::stoi((*m)[2].str()));
        EXPECT_NEAR(std::stod((*m)[1].str()), y.at(labels.back()) + 4, 0.1) << labels.back();
    }
    ASSERT_FALSE(labels.empty());
    ASSERT_GT(warmest - coolest, 40.0);
    EXPECT_EQ(labels.front(), static_cast<int>(std::ceil((std::floor(coolest) - 1) / 10) * 10));
    EXPECT_GT(labels.back() + 10, std::ceil(warmest) + 1);
    for (std::size_t i = 1; i < labels.size(); i++)
        EXPECT_EQ(labels[i] - labels[i - 1], 10);
}

// A kept result that cannot be written: the recording is listed with
// the store's file, and the other's history is whole.
TEST_F(History, AResultThatCannotBeKeptIsListed)
{
    std::filesystem::create_directories(dir.file("small"));
    for (const auto& [seed, name] : {std::pair{"4", "small/a.wav"}, std::pair{"5", "small/b.wav"}})
        ASSERT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "3", name}, dir.path()).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "small"}, dir.path()).status, 0);
    // A folder in the place of a's kept file: no file can go there.
    std::filesystem::remove_all(dir.file("out/.satbeep-history"));
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "small/a.wav"}, dir.path()).status, 0);
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/.satbeep-history")))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    std::filesystem::remove(kept[0]);
    std::filesystem::create_directory(kept[0]);
    const ProgramRun r =
        runProgram(SATBEEP_HISTORY_PROGRAM, {"-j", "2", "--out", "out", "256", "9", "small"}, dir.path());
    EXPECT_EQ(r.output, "out/history-beeps.csv: 3 beeps from 1 recordings (2 decoded now); 1 could not be decoded: "
                        "out/history-errors.csv\n");
    EXPECT_EQ(readWholeFile(dir.file("out/history-errors.csv")),
              "path,message\r\nsmall/a.wav,cannot write out/.satbeep-history/" + kept[0].filename().string() + "\r\n");
}

// A disk that fills as a kept result is closed (here a file size limit of
// 512 bytes, below the result's size): nothing cut short is kept to be
// taken for the recording's result by the next run, which decodes it again.
TEST_F(History, AKeptResultCutShortIsNotKept)
{
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "4", "--beeps", "24", "long.wav"}, dir.path()).status,
        0);
    const ProgramRun limited = historyUnderFileLimit(dir, 1, {"--out", "out", "256", "9", "long.wav"});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.errors, "satbeep-history: error writing out/history.svg: File too large\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/.satbeep-history")))
        ADD_FAILURE() << "kept: " << entry.path().filename() << ", " << entry.file_size() << " bytes";
    const ProgramRun again = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "long.wav"}, dir.path());
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("(1 decoded now)"), std::string::npos) << again.output;
}

// The sound files' extensions in the usage text, on lines of 72 columns at
// most, the list closed.
TEST(HistoryHelp, NamesTheSoundFilesItTakes)
{
    const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--help"}, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("\nsound files and IQ recordings in them: .wav, .flac, .ogg, .oga, .opus,\n.mp3, .aif, "
                            ".aiff, .w64, .rf64, .caf; SigMF pairs by their .sigmf-meta,\ngqrx's gqrx_*_fc.raw)\nas "
                            "satbeep-csv"),
              std::string::npos)
        << r.output;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 90u) << line;
}

TEST_F(History, RefusalsAreOneLine)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"256", "9"}, "needs FFTLEN, THRESHOLD and a PATH (see --help)"},
        {{"-j", "0", "256", "9", "mission"}, "-j takes a number of processes from 1 to 1024, not '0'"},
        {{"-j", "many", "256", "9", "mission"}, "-j takes a number of processes from 1 to 1024, not 'many'"},
        {{"256", "abc", "mission"}, "THRESHOLD must be a number of dB, not 'abc'"},
        {{"--start", "2026-12-24T10:15:00Z", "256", "9", "mission"},
         "--start names one recording's start; each recording here brings its own"},
        {{"--bogus", "256", "9", "mission"}, "unknown option --bogus (see --help)"},
        {{"256", "9", "mission", "nowhere"}, "nowhere: no such file or folder"},
        {{"256", "9", "empty"}, "no sound file under empty (see --help for the names taken)"},
    };
    std::filesystem::create_directories(dir.file("empty/deeper"));
    writeWholeFile(dir.file("empty/deeper/notes.txt"), "no recording");
    for (const auto& [args, message] : cases) {
        const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, args, dir.path());
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.errors, "satbeep-history: " + message + "\n");
        EXPECT_EQ(r.output, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("history-beeps.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file(".satbeep-history")));
}

// FFTLEN and THRESHOLD swapped: a word of it, and the run goes on.
TEST(HistoryArguments, SwappedLengthAndThresholdAreNoted)
{
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("m"));
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--beeps", "2", "m/pass.wav"}, dir.path()).status, 0);
    const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "o", "12", "256", "m"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("satbeep-history: no beep stands 256 dB above its noise, and FFTLEN 12 is short: "
                            "FFTLEN and THRESHOLD swapped? (FFTLEN comes first; see --help)\n"),
              std::string::npos)
        << r.errors;
}

// A copy of a recording is no other pass: decoded and listed once, as the
// first of its names, with a line naming both.
TEST_F(History, ACopyIsListedOnce)
{
    std::filesystem::create_directories(dir.file("copies"));
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "4", "--beeps", "3", "copies/a.wav"}, dir.path())
                  .status,
              0);
    std::filesystem::copy_file(dir.file("copies/a.wav"), dir.file("copies/b.wav"));
    const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "copies"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors,
              "satbeep-history: copies/b.wav has the content of copies/a.wav: listed once, as copies/a.wav\n");
    EXPECT_EQ(r.output, "out/history-beeps.csv: 4 beeps from 1 recordings (1 decoded now)\n");
    const std::string csv = readWholeFile(dir.file("out/history-beeps.csv"));
    EXPECT_EQ(csv.find("copies/b.wav"), std::string::npos);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
}

#ifdef SATBEEP_SNDFILE
// A FLAC cut in half: the beeps before the cut are the history's, as
// satbeep-csv keeps them, and the recording is listed as decoded in part,
// with the decoder's word and where it stopped; a second run reads that
// back from what it kept.
TEST_F(History, ACutRecordingKeepsTheBeepsBeforeTheCut)
{
    std::filesystem::create_directories(dir.file("cut"));
    ASSERT_EQ(
        runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "6", "--beeps", "12", "pass.wav"}, dir.path()).status,
        0);
    ASSERT_EQ(runProgram("/bin/sh", {"-c", "sox pass.wav pass.flac"}, dir.path()).status, 0);
    const std::string flac = readWholeFile(dir.file("pass.flac"));
    writeWholeFile(dir.file("cut/c.flac"), flac.substr(0, flac.size() / 2));
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "cut/c.flac", "256", "9"}, dir.path()).status, 1);
    const std::string kept = readWholeFile(dir.file("cut/c-beeps.csv"));
    const auto beeps = std::count(kept.begin(), kept.end(), '\n') - 1;
    ASSERT_GT(beeps, 2);
    for (const char* decodedNow : {"1", "0"}) {
        const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "cut"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "out/history-beeps.csv: " + std::to_string(beeps) + " beeps from 1 recordings (" +
                                decodedNow + " decoded now); 1 decoded only in part: out/history-errors.csv\n");
        const std::string csv = readWholeFile(dir.file("out/history-beeps.csv"));
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n') - 1, beeps);
        const std::string errors = readWholeFile(dir.file("out/history-errors.csv"));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(errors, m,
                                     std::regex("path,message\r\ncut/c\\.flac,Error : flac decoder lost sync\\. "
                                                "after ([0-9]+\\.[0-9]{3}) s \\(the beeps before it are in the "
                                                "history\\)\r\n")))
            << errors;
        // Whole chunks, about half of the pass's.
        const double chunks = std::stod(m[1].str()) * 11025 / 256;
        const double all = static_cast<double>(std::filesystem::file_size(dir.file("pass.wav")) - 44) / 256;
        EXPECT_NEAR(chunks, std::round(chunks), 0.05);
        EXPECT_GT(chunks, 0.3 * all);
        EXPECT_LT(chunks, 0.7 * all);
    }
}
#endif

TEST_F(History, AStopKeepsWhatIsFinishedAndTheNextRunGoesOn)
{
    // Longer passes, one process: the stop comes while most are still to do.
    std::filesystem::remove_all(dir.file("mission"));
    std::filesystem::create_directories(dir.file("long"));
    for (int i = 0; i < 12; i++) {
        PassPlan plan;
        plan.seed = static_cast<std::uint64_t>(500 + i);
        plan.sampleRate = 48000;
        plan.bitsPerSample = 16;
        plan.temperatures = driftingTemperatures(-5.0 + i, 2.0, 60);
        char name[64];
        std::snprintf(name, sizeof name, "long/gqrx_202603%02d_090000_145800000.wav", i + 1);
        ASSERT_EQ(writeWav(dir.file(name), synthesisePass(plan).samples, 48000, 16, {}), "");
    }
    const std::string said = dir.file("said");
    const std::string complained = dir.file("complained");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(complained.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        execl(SATBEEP_HISTORY_PROGRAM, SATBEEP_HISTORY_PROGRAM, "-j", "1", "--out", "out", "256", "9", "long", nullptr);
        _exit(127);
    }
    // Once the first result is kept, Ctrl-C.
    const auto kept = [&] {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/.satbeep-history"), error))
            count += entry.path().extension() == ".txt" ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 400 && kept() == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::size_t done = kept();
    ASSERT_GE(done, 1u);
    ASSERT_LT(done, 12u) << "the stop came too late to show anything";
    // What was finished is written, and the rest is counted as still to do...
    const std::string partial = readWholeFile(dir.file("out/history-beeps.csv"));
    EXPECT_EQ(static_cast<std::size_t>(std::count(partial.begin(), partial.end(), '\n')), 1 + 60 * done);
    EXPECT_EQ(readWholeFile(said), "out/history-beeps.csv: " + std::to_string(60 * done) + " beeps from " +
                                       std::to_string(done) + " recordings (" + std::to_string(done) +
                                       " decoded now)\n");
    EXPECT_EQ(readWholeFile(complained), "satbeep-history: stopped with " + std::to_string(12 - done) +
                                             " recordings still to decode; run it again to go on\n");
    // ...and the next run decodes the rest, to a run from scratch's bytes.
    const ProgramRun rest = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "long"}, dir.path());
    EXPECT_EQ(rest.status, 0);
    EXPECT_NE(rest.output.find("(" + std::to_string(12 - done) + " decoded now)"), std::string::npos) << rest.output;
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "fresh", "256", "9", "long"}, dir.path()).status, 0);
    EXPECT_EQ(outputs("out"), outputs("fresh"));
}

// Every byte of a recording keys what is kept of it, the last one of a file
// whose final read brings a single byte too: a changed recording is
// decoded again.
TEST(HistoryContent, EveryByteKeysTheKeptResult)
{
    TempDirectory dir;
    std::vector<std::int32_t> silence((std::size_t{1} << 20) - 44, 128);
    ASSERT_EQ(writeWav(dir.file("pass.wav"), silence, 8000, 8, {}), "");
    ASSERT_EQ(std::filesystem::file_size(dir.file("pass.wav")), std::uintmax_t{1} << 20);
    const auto run = [&] {
        return runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "pass.wav"}, dir.path()).output;
    };
    for (const char* trailing : {"a", "b"}) {
        std::string bytes = readWholeFile(dir.file("pass.wav")).substr(0, std::size_t{1} << 20);
        writeWholeFile(dir.file("pass.wav"), bytes + trailing);
        EXPECT_EQ(run(), "out/history-beeps.csv: 0 beeps from 1 recordings (1 decoded now)\n") << trailing;
    }
    EXPECT_EQ(run(), "out/history-beeps.csv: 0 beeps from 1 recordings (0 decoded now)\n");
}

// The one result kept in out/ (its file name).
std::string theKeptResult(const TempDirectory& dir)
{
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/.satbeep-history")))
        kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept.size(), 1u);
    return kept.empty() ? "" : kept[0];
}

// A kept result changed on the disk, whether its digest still fits or not,
// is said in one line, decoded again and replaced: the history is a clean
// run's, and the next run takes the new result.
TEST(HistoryKept, ADamagedResultIsSaidAndDecodedAgain)
{
    TempDirectory dir;
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", "4", "--beeps", "3", "a.wav"}, dir.path()).status,
              0);
    const std::vector<std::string> run = {"--out", "out", "256", "9", "a.wav"};
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, run, dir.path()).status, 0);
    const std::string beeps = readWholeFile(dir.file("out/history-beeps.csv"));
    const std::string name = theKeptResult(dir);
    const std::string kept = readWholeFile(dir.file("out/.satbeep-history/" + name));
    const std::string body = kept.substr(0, kept.rfind("\nend ") + 1);
    const std::string zeroRate = std::regex_replace(body, std::regex("rate [0-9]+"), "rate 0");
    const struct {
        std::string text;
        std::string damage;
    } cases[] = {
        {std::regex_replace(kept, std::regex("beep 2 "), "beep 7 "), "its digest does not match its content"},
        {zeroRate + "end " + keptTextDigest(zeroRate) + "\n", "rate '0'"},
        {kept.substr(0, 40), "cut short"},
    };
    for (const auto& c : cases) {
        writeWholeFile(dir.file("out/.satbeep-history/" + name), c.text);
        const ProgramRun r = runProgram(SATBEEP_HISTORY_PROGRAM, run, dir.path());
        EXPECT_EQ(r.status, 0) << c.damage;
        EXPECT_EQ(r.errors, "satbeep-history: the result kept in out/.satbeep-history/" + name +
                                " for a.wav is damaged (" + c.damage + "): decoding it again\n");
        EXPECT_EQ(r.output, "out/history-beeps.csv: 4 beeps from 1 recordings (1 decoded now)\n") << c.damage;
        EXPECT_EQ(readWholeFile(dir.file("out/history-beeps.csv")), beeps) << c.damage;
        EXPECT_EQ(readWholeFile(dir.file("out/.satbeep-history/" + name)), kept) << c.damage;
    }
    const ProgramRun again = runProgram(SATBEEP_HISTORY_PROGRAM, run, dir.path());
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(again.output, "out/history-beeps.csv: 4 beeps from 1 recordings (0 decoded now)\n");
}

// Bytes of a recording changed while the worker decodes it, and put back:
// the result is not kept under the content listed (a later run would take
// it for what the file holds), the recording is listed as written to, and
// the next run decodes it to a clean run's history.
TEST(HistoryKept, ARecordingWrittenToDuringItsDecodingIsNotKept)
{
    TempDirectory dir;
    PassPlan plan;
    plan.seed = 12;
    plan.sampleRate = 48000;
    plan.bitsPerSample = 16;
    plan.temperatures = driftingTemperatures(0.0, 3.0, 200);
    ASSERT_EQ(writeWav(dir.file("a.wav"), synthesisePass(plan).samples, 48000, 16, {}), "");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        execl(SATBEEP_HISTORY_PROGRAM, SATBEEP_HISTORY_PROGRAM, "-j", "1", "--out", "out", "256", "9", "a.wav",
              nullptr);
        _exit(127);
    }
    // Once the worker runs: a child of the run's (one small read each time,
    // quick in every build).
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    const auto workerRuns = [&] {
        std::ifstream file(children);
        long child = 0;
        return static_cast<bool>(file >> child);
    };
    bool seen = false;
    for (int i = 0; i < 5000 && !(seen = workerRuns()); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(seen);
    {
        // Bytes out and back in at once (a read of the whole file here would
        // take longer than the decoding in an unoptimised build).
        const int file = open(dir.file("a.wav").c_str(), O_RDWR);
        ASSERT_GE(file, 0);
        char original[4096];
        ASSERT_EQ(pread(file, original, sizeof original, 100000), 4096);
        ASSERT_EQ(pwrite(file, std::string(4096, 'x').data(), 4096, 100000), 4096);
        ASSERT_EQ(pwrite(file, original, sizeof original, 100000), 4096);
        close(file);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readWholeFile(dir.file("out/history-errors.csv")),
              "path,message\r\na.wav,it was written to while it was decoded; run again to decode what it holds "
              "now\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/.satbeep-history")))
        ADD_FAILURE() << "kept: " << entry.path().filename();
    const ProgramRun again = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "a.wav"}, dir.path());
    EXPECT_EQ(again.output, "out/history-beeps.csv: 200 beeps from 1 recordings (1 decoded now)\n");
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "fresh", "256", "9", "a.wav"}, dir.path()).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("out/history-beeps.csv")), readWholeFile(dir.file("fresh/history-beeps.csv")));
}

// The history's outputs from a run that could not write them all: the last
// history stays as it was, all four files of it, and no part of the new one
// is left; parts that runs killed midway left are cleared by the next run.
TEST(HistoryOutputs, AFailedWriteLeavesThePreviousHistoryWhole)
{
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("passes"));
    for (const char* seed : {"4", "5"}) {
        const std::string name = std::string("passes/p") + seed + ".wav";
        ASSERT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "30", name}, dir.path()).status,
            0);
    }
    const char* names[] = {"history-beeps.csv", "history-beeps.jsonl", "history.svg", "history-errors.csv"};
    const auto outputs = [&] {
        std::vector<std::string> files;
        for (const char* name : names)
            files.push_back(readWholeFile(dir.file(std::string("out/") + name)));
        return files;
    };
    const auto parts = [&] {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("out")))
            if (entry.path().string().find(".part") != std::string::npos)
                left.push_back(entry.path().filename().string());
        return left;
    };
    ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "passes/p4.wav"}, dir.path()).status, 0);
    const std::vector<std::string> before = outputs();
    EXPECT_EQ(parts(), std::vector<std::string>{});

    // Files of 4 KiB at most: the kept result fits, the JSON Lines do not.
    const ProgramRun limited = historyUnderFileLimit(dir, 8, {"--out", "out", "256", "9", "passes"});
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.errors, "satbeep-history: error writing out/history-beeps.jsonl: File too large\n");
    EXPECT_EQ(outputs(), before);
    EXPECT_EQ(parts(), std::vector<std::string>{});

    // Parts of processes that are gone go (process 0 never was one); one of
    // a process that runs stays, and so does a name of eleven digits, which
    // no run writes.
    const std::string alive = ".part" + std::to_string(getpid());
    for (const std::string& name : std::vector<std::string>{
             "out/history.svg.part4194301", "out/.satbeep-history/x.txt.part4194301", "out/history-beeps.csv" + alive,
             "out/notes.part4194301", "out/history.svg.part0", "out/history.svg.part99999999999"})
        writeWholeFile(dir.file(name), "left");
    const ProgramRun again = runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "out", "256", "9", "passes"}, dir.path());
    EXPECT_EQ(again.status, 0);
    // The recording decoded in the failed run was kept: only its outputs failed.
    EXPECT_EQ(again.output, "out/history-beeps.csv: 61 beeps from 2 recordings (0 decoded now)\n");
    std::vector<std::string> left = parts();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"history-beeps.csv" + alive, "history.svg.part99999999999",
                                              "notes.part4194301"}));
}

// A folder under the PATHs that cannot be read is listed with its reason,
// as a recording that cannot be read is, and the others go on.
TEST(HistoryOutputs, AnUnreadableFolderIsListed)
{
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("mission/locked"));
    for (const char* name : {"mission/a.wav", "mission/locked/b.wav"})
        ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--beeps", "3", name}, dir.path()).status, 0);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.file("mission"), std::filesystem::perms::all);
    std::filesystem::permissions(dir.file("mission/a.wav"), std::filesystem::perms::all);
    std::filesystem::permissions(dir.file("mission/locked"), std::filesystem::perms::none);
    // Root reads every folder: the run takes an ordinary user's rights then.
    std::vector<std::string> command = {SATBEEP_HISTORY_PROGRAM, "--out", "out", "256", "9", "mission"};
    if (geteuid() == 0)
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    const ProgramRun r =
        runProgram(geteuid() == 0 ? "/usr/bin/setpriv" : command[0],
                   geteuid() == 0 ? command : std::vector<std::string>(command.begin() + 1, command.end()), dir.path());
    std::filesystem::permissions(dir.file("mission/locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "out/history-beeps.csv: 3 beeps from 1 recordings (1 decoded now); 1 folder could not be "
                        "read: out/history-errors.csv\n");
    EXPECT_EQ(readWholeFile(dir.file("out/history-errors.csv")),
              "path,message\r\nmission/locked,cannot read the folder: Permission denied\r\n");
}

// Each length of a mission gets its step of the time axis, the shortest
// that makes at most eight of them: every tick one step after the last,
// labelled with the date and time, or from a day on with the date.
TEST(HistoryPicture, EachSpanGetsItsStep)
{
    const struct {
        const char* last;  // the second recording's date and time; the first is 20260101_100000
        std::int64_t step;
        std::size_t most = 9;  // ticks
    } spans[] = {
        {"20260101_100300", 60},
        {"20260101_103000", 300},
        {"20260101_113000", 900},
        {"20260101_130000", 3600},
        {"20260102_060000", 3 * 3600},
        {"20260103_020000", 6 * 3600},
        {"20260106_100000", 86400},
        {"20260111_100000", 2 * 86400},
        {"20260210_100000", 7 * 86400},
        {"20260411_100000", 14 * 86400},
        {"20260720_100000", 28 * 86400},
        // Past eight of the longest step, the longest still, as many as it takes.
        {"20270601_100000", 28 * 86400, 20},
    };
    for (const auto& span : spans) {
        TempDirectory dir;
        std::filesystem::create_directories(dir.file("m"));
        for (const std::string& time : {std::string("20260101_100000"), std::string(span.last)})
            ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                                 {"--quiet", "--seed", time == span.last ? "2" : "1", "--beeps", "2",
                                  "m/gqrx_" + time + "_145800000.wav"},
                                 dir.path())
                          .status,
                      0);
        ASSERT_EQ(runProgram(SATBEEP_HISTORY_PROGRAM, {"--out", "o", "256", "9", "m"}, dir.path()).status, 0);
        const std::string svg = readWholeFile(dir.file("o/history.svg"));
        const bool days = span.step >= 86400;
        const std::regex label(
            days ? R"re(<text x="([0-9.]+)"[^>]*text-anchor="middle">(\d{4}-\d\d-\d\d)</text>)re"
                 : R"re(<text x="([0-9.]+)"[^>]*text-anchor="middle">(\d\d-\d\dT\d\d:\d\d)</text>)re");
        // Each label at its tick's instant on the scale the beeps are drawn to.
        const Scale x = scaleOf(
            svg, std::regex(R"re(<circle class="beep" cx="([0-9.]+)"[^>]*><title>[^<]*, beep \d+, ([0-9T:.-]+Z): )re"),
            [](const std::string& t) { return static_cast<double>(*parseIsoInstant(t)) / 1e9; });
        std::vector<std::int64_t> ticks;
        for (std::sregex_iterator m(svg.begin(), svg.end(), label), end; m != end; ++m) {
            const std::string text = days ? (*m)[2].str() + "T00:00:00Z" : "2026-" + (*m)[2].str() + ":00Z";
            ticks.push_back(*parseIsoInstant(text) / 1000000000);
            EXPECT_NEAR(std::stod((*m)[1].str()), x.at(static_cast<double>(ticks.back())), 0.1)
                << span.last << " " << (*m)[2].str();
        }
        ASSERT_GE(ticks.size(), 3u) << span.last;
        EXPECT_LE(ticks.size(), span.most) << span.last;
        // Each tick's grid line runs from the plot's top to its bottom.
        const std::regex grid(
            R"re(<line class="grid" x1="([0-9.]+)" y1="([0-9.]+)" x2="([0-9.]+)" y2="([0-9.]+)"/>)re");
        std::size_t vertical = 0;
        for (std::sregex_iterator m(svg.begin(), svg.end(), grid), end; m != end; ++m) {
            if ((*m)[1].str() != (*m)[3].str())
                continue;
            vertical++;
            EXPECT_EQ((*m)[2].str() + " " + (*m)[4].str(), "60.0 390.0") << span.last;
        }
        EXPECT_EQ(vertical, ticks.size()) << span.last;
        // Every text stands inside the picture, the axes' titles too.
        const std::regex place(R"re(<text (?:class="\w+" )?x="(-?[0-9.]+)" y="(-?[0-9.]+)")re");
        for (std::sregex_iterator m(svg.begin(), svg.end(), place), end; m != end; ++m) {
            EXPECT_GE(std::stod((*m)[1].str()), 0) << span.last << " " << m->str();
            EXPECT_LE(std::stod((*m)[1].str()), 1000) << span.last << " " << m->str();
            EXPECT_GE(std::stod((*m)[2].str()), 0) << span.last << " " << m->str();
            EXPECT_LE(std::stod((*m)[2].str()), 460) << span.last << " " << m->str();
        }
        for (std::size_t t = 0; t < ticks.size(); t++) {
            EXPECT_EQ(ticks[t] % span.step, 0) << span.last << " tick " << t;
            if (t > 0) {
                EXPECT_EQ(ticks[t] - ticks[t - 1], span.step) << span.last << " tick " << t;
            }
        }
    }
}

}  // namespace
