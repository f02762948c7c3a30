// The rows and beeps as JSON Lines and InfluxDB line protocol, from
// satbeep-csv and satbeep-live: every record parsed back (JSON with a real
// parser), its values the CSV's texts, names with every awkward character.
#include "live_process.h"
#include "run_program.h"
#include "test_helpers.h"
#include "utc_time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, since an empty string is found at each position and the loop
// would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Drops the carriage return, so files with either line ending compare alike. A newline at the end
// adds no empty last line, which lets the tests count records by the size of the result; blank
// lines in between are kept.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// One line of line protocol, split at its unescaped separators.
struct InfluxPoint {
    std::string measurement;
    // A map, as the order of the tags is not checked; the fields below keep theirs in a vector
    // because the test compares it with the CSV's column order.
    std::map<std::string, std::string> tags;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string timestamp;
};

// Splits at `separator` where no backslash escapes it; unescapes when asked.
std::vector<std::string> splitEscaped(const std::string& text, char separator, bool unescape)
{
    // Begins with one empty part, so the result has at least one element and callers may read part
    // 0 even for empty text.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < text.size(); i++) {
        // Only a comma, an equals sign or a space can be escaped. A backslash before anything else
        // stands for itself, so two backslashes and a space read as one backslash and an escaped
        // space.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == ',' || text[i + 1] == '=' || text[i + 1] == ' ')) {
            // Without unescaping, the backslash stays for a later split at another separator.
            // Splitting a\,b,c at commas gives a\,b and c; only the final split, at the equals
            // sign, turns the first into a,b.
            if (!unescape)
                parts.back() += '\\';
            // Takes the escaped character along with its backslash, so it is never tested as a
            // separator.
            parts.back() += text[++i];
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// Splits from the outside in: at spaces into series, fields and timestamp, then at commas, then at
// equals signs. Only the last step unescapes; doing it earlier would turn escaped characters of a
// name into separators. A malformed line is reported here, and an empty or partial point is
// returned so the caller can go on.
InfluxPoint parseInflux(const std::string& line)
{
    const std::vector<std::string> sections = splitEscaped(line, ' ', false);
    EXPECT_EQ(sections.size(), 3u) << line;
    InfluxPoint point;
    if (sections.size() != 3)
        return point;
    const std::vector<std::string> series = splitEscaped(sections[0], ',', false);
    point.measurement = series[0];
    for (std::size_t i = 1; i < series.size(); i++) {
        const std::vector<std::string> pair = splitEscaped(series[i], '=', true);
        EXPECT_EQ(pair.size(), 2u) << series[i];
        point.tags[pair[0]] = pair.size() == 2 ? pair[1] : "";
    }
    for (const std::string& field : splitEscaped(sections[1], ',', false)) {
        const std::vector<std::string> pair = splitEscaped(field, '=', true);
        EXPECT_EQ(pair.size(), 2u) << field;
        point.fields.emplace_back(pair[0], pair.size() == 2 ? pair[1] : "");
    }
    point.timestamp = sections[2];
    return point;
}

// Gives each test a newly synthesized recording with an awkward name, in a directory of its own.
// The tests run a tool on it and read the results back through file(), with the CSV output as the
// reference for the other formats.
class RecordFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed seed makes the recording repeatable. A failure here is fatal, so googletest
        // does not run the test body without a recording.
        ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM,
                             {"--quiet", "--seed", "12", "--bits", "16", "--beeps", "8", name + ".wav"}, dir.path())
                      .status,
                  0);
    }

    std::string file(const std::string& base) const { return readWholeFile(dir.file(base)); }

    // Takes the options by value and appends the recording and the two numbers after them, so
    // callers can reuse their list for a second run. The 256 is the chunk length that the
    // timestamp test below counts with.
    ProgramRun csv(std::vector<std::string> args) const
    {
        args.insert(args.end(), {name + ".wav", "256", "9"});
        return runProgram(SATBEEP_CSV_PROGRAM, args, dir.path());
    }

    // A name with a quote, a backslash, a comma, an equals sign, spaces, a
    // control character and letters beyond ASCII.
    const std::string name = "pass \"1\",a=b \\ \x01 caf\xC3\xA9";
    TempDirectory dir;
};

TEST_F(RecordFormats, JsonLinesHoldTheCsvValues)
{
    const std::string start = "2026-12-24T10:15:00Z";
    // Covers rows and beeps, each with and without a known start, since the start decides whether
    // the _utc keys exist.
    for (const bool beeps : {false, true}) {
        for (const bool known : {false, true}) {
            std::vector<std::string> options = {"--station", "DL0ABC \"north\""};
            if (beeps)
                options.push_back("--beeps");
            if (known)
                options.insert(options.end(), {"--start", start});
            // The CSV is written first with the same options; its header supplies the expected
            // keys and its lines the expected values.
            ASSERT_EQ(csv(options).status, 0);
            const std::string suffix = beeps ? "-beeps" : "";
            const std::vector<std::string> rows = linesOf(file(name + suffix + ".csv"));
            options.insert(options.end(), {"--format", "jsonl"});
            const ProgramRun r = csv(options);
            ASSERT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(r.output,
                      name + suffix + ".jsonl: " + std::to_string(rows.size() - 1) + (beeps ? " beeps\n" : " rows\n"));
            const std::vector<std::string> objects = linesOf(file(name + suffix + ".jsonl"));
            // The CSV has one line more, its header.
            ASSERT_EQ(objects.size() + 1, rows.size());
            // Guards against a run with hardly any records, which would pass the loop below
            // without testing much.
            ASSERT_GT(objects.size(), 5u);
            const std::vector<std::string> columns = csvFields(rows[0]);
            for (std::size_t i = 0; i < objects.size(); i++) {
                const Json object = Json::parse(objects[i]);
                EXPECT_EQ(object.at("recording"), name + ".wav");
                EXPECT_EQ(object.at("station"), "DL0ABC \"north\"");
                const std::vector<std::string> values = csvFields(rows[i + 1]);
                ASSERT_EQ(values.size(), columns.size()) << rows[i + 1];
                // Counts the keys expected: recording and station, plus one for each column found.
                // The size check after the loop then catches any key that the CSV does not have.
                std::size_t keys = 2;
                for (std::size_t c = 0; c < columns.size(); c++) {
                    if (columns[c].ends_with("_utc")) {
                        // Only where the start is known, as the CSV's text.
                        EXPECT_EQ(object.contains(columns[c]), known) << objects[i];
                        if (known) {
                            EXPECT_EQ(object.at(columns[c]), values[c]);
                            keys++;
                        }
                        continue;
                    }
                    // A number, written with the CSV's very digits.
                    ASSERT_TRUE(object.contains(columns[c])) << objects[i];
                    EXPECT_TRUE(object.at(columns[c]).is_number()) << columns[c];
                    // Searches the raw text because a parsed number forgets how it was written:
                    // 1.50 and 1.5 would be equal. The comma or brace after the value keeps 1.5
                    // from matching the beginning of 1.52, and the brace also shows that the last
                    // column ends the object.
                    EXPECT_NE(
                        objects[i].find("\"" + columns[c] + "\":" + values[c] + (c + 1 < columns.size() ? "," : "}")),
                        std::string::npos)
                        << objects[i];
                    keys++;
                }
                EXPECT_EQ(object.size(), keys) << objects[i];
            }
        }
    }
    // The name as the JSON text holds it, escaped as RFC 8259 says.
    const std::string line = linesOf(file(name + ".jsonl"))[0];
    EXPECT_EQ(line.rfind("{\"recording\":\"pass \\\"1\\\",a=b \\\\ \\u0001 caf\xC3\xA9.wav\",", 0), 0u) << line;
}

TEST_F(RecordFormats, LineProtocolIsStampedInNanoseconds)
{
    // The half second checks that a fraction in the start time reaches the stamps.
    const std::string start = "2026-12-24T10:15:00.5Z";
    const UnixNanoseconds instant = *parseIsoInstant(start);
    for (const bool beeps : {false, true}) {
        std::vector<std::string> options = {"--station", "DL0 ABC,x=1", "--start", start};
        if (beeps)
            options.push_back("--beeps");
        ASSERT_EQ(csv(options).status, 0);
        const std::string suffix = beeps ? "-beeps" : "";
        const std::vector<std::string> rows = linesOf(file(name + suffix + ".csv"));
        options.insert(options.end(), {"--format", "influx"});
        ASSERT_EQ(csv(options).status, 0);
        const std::vector<std::string> points = linesOf(file(name + suffix + ".lp"));
        ASSERT_EQ(points.size() + 1, rows.size());
        const std::vector<std::string> columns = csvFields(rows[0]);
        for (std::size_t i = 0; i < points.size(); i++) {
            const InfluxPoint point = parseInflux(points[i]);
            EXPECT_EQ(point.measurement, "satbeep");
            // The whole map is compared, so a missing or additional tag fails as well. The station
            // holds a space, a comma and an equals sign, which must survive escaping and parsing.
            const std::map<std::string, std::string> tags = {
                {"record", beeps ? "beep" : "row"}, {"recording", name + ".wav"}, {"station", "DL0 ABC,x=1"}};
            EXPECT_EQ(point.tags, tags) << points[i];
            // The CSV's numbers as fields, in its order, whole ones with i.
            const std::vector<std::string> values = csvFields(rows[i + 1]);
            std::vector<std::pair<std::string, std::string>> expected;
            for (std::size_t c = 0; c < columns.size(); c++) {
                if (columns[c].ends_with("_utc"))
                    continue;
                // Line protocol marks an integer with a trailing i; a number without it is a
                // float. These columns are counts or indices, so a CSV value of 3 is expected as
                // 3i.
                const bool whole = columns[c] == "beep" || columns[c] == "chunk" || columns[c] == "chunks";
                expected.emplace_back(columns[c], values[c] + (whole ? "i" : ""));
            }
            EXPECT_EQ(point.fields, expected) << points[i];
            // The first sample of the row's chunk (or the beep's first), to the nanosecond.
            const long chunk = beeps ? 0 : std::stol(values[6]);
            const double seconds = std::stod(values[beeps ? 1 : 0]);
            // A row's offset follows exactly from its chunk number, which counts from 1: chunk 3
            // begins at sample 512. A beep has only its time in seconds, so that is rounded to the
            // nearest sample at 11025 per second.
            const long long offset = beeps ? std::llround(seconds * 11025) : (chunk - 1) * 256;
            // Rounds to the nearest nanosecond in integers by adding half the divisor, as a double
            // could not hold today's Unix time in nanoseconds exactly. For offset 256 it is
            // 512000011025 / 22050 = 23219955, from 23219954.65.
            const long long ns = instant + (offset * 1000000000LL * 2 + 11025) / (2 * 11025);
            EXPECT_EQ(point.timestamp, std::to_string(ns)) << points[i];
            // And the UTC text the CSV holds is that instant, to the millisecond.
            EXPECT_EQ(values[beeps ? 3 : 1], utcAtSample(instant, offset, 11025));
        }
    }
    // No start, no stamp: refused, nothing written.
    std::filesystem::remove(dir.file(name + ".lp"));
    // The loop above had already written this file; with it removed, the existence check below
    // speaks for this run alone.
    const ProgramRun r = csv({"--format", "influx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "satbeep-csv: no start time found (give --start): the UTC times stay empty\n"
                        "satbeep-csv: --format influx needs the recording's start in UTC (give --start)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file(name + ".lp")));
    const ProgramRun bogus = csv({"--format", "xml"});
    EXPECT_EQ(bogus.status, 1);
    EXPECT_EQ(bogus.errors, "satbeep-csv: --format takes csv, jsonl or influx, not 'xml'\n");
}

TEST_F(RecordFormats, TheLiveToolWritesTheFileToolsRecords)
{
    const std::string start = "2026-12-24T10:15:00Z";
    std::filesystem::create_directory(dir.file("live"));
    const std::string audio = file(name + ".wav");
    // A copy under a plain name, so that the recording's name appears unescaped in the output and
    // can be cut out below as fixed text.
    writeWholeFile(dir.file("plain.wav"), audio);
    for (const char* format : {"jsonl", "influx"}) {
        for (const bool beeps : {false, true}) {
            std::vector<std::string> options = {"--format", format, "--start", start, "--station", "S 1"};
            if (beeps)
                options.push_back("--beeps");
            std::vector<std::string> args = options;
            args.insert(args.end(), {"plain.wav", "256", "9"});
            ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, args, dir.path()).status, 0);
            const bool json = std::string(format) == "jsonl";
            // In JSON the recording is the first member and goes with the comma after it; in line
            // protocol it is a tag and goes with the comma before it. Either way the rest stays
            // well formed.
            std::string expected = file(std::string("plain") + (beeps ? "-beeps" : "") + (json ? ".jsonl" : ".lp"));
            // The live tool knows no recording's name; all else is the same.
            expected = replaced(expected, json ? "\"recording\":\"plain.wav\"," : ",recording=plain.wav", "");
            // Added only now, because the file tool needs its recording's name ahead of these two
            // numbers, while the live tool is fed the audio and gets no name.
            options.insert(options.end(), {"256", "9"});
            // The Windows tool too, under Wine: the same bytes.
            std::vector<const char*> programs = {SATBEEP_LIVE_PROGRAM};
#ifdef SATBEEP_WIN64_TOOLS
            // Adjacent string literals are joined at compile time, so the macro must expand to a
            // literal that serves as a prefix of the program's path.
            programs.push_back(SATBEEP_WIN64_TOOLS "satbeep-live");
#endif
            for (const char* program : programs) {
                // Each program gets a process of its own and the complete WAV file, header
                // included; its output must equal the file tool's records byte for byte.
                LiveProcess live(options, dir.file("live"), program);
                live.feed(audio, 9);
                EXPECT_EQ(live.wait(), 0) << program;
                EXPECT_EQ(live.received(), expected) << program << " " << format << (beeps ? " beeps" : "");
            }
            // At least eight records, so that two empty outputs cannot count as agreement.
            EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 7);
        }
    }
    // Without a start there is no timestamp to write, so the tool must refuse with status 1 and
    // leave standard output empty.
    const ProgramRun r = runProgram(SATBEEP_LIVE_PROGRAM, {"--format", "influx", "256", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.errors,
        "satbeep-live: --format influx needs the UTC time of the first sample (give --start TIME or --start now)\n");
    EXPECT_EQ(r.output, "");
}

}  // namespace
