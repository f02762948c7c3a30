// satbeep-live from outside: recordings piped in random bursts with pauses
// give satbeep-csv's bytes on standard output and satbeep's report with
// --report, for every stream layout; rows come out while the stream is
// still open; a reader that goes away and a stop signal end it cleanly.
#include "beacon_pass.h"
#include "live_process.h"
#include "test_helpers.h"
#include "utc_time.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the tools say of audio whose start they are not told.
const char kNoStart[] = "no start time found (give --start): the UTC times stay empty";

// The live tool of each build: the Linux one, and the Windows one under
// Wine, which must give the same bytes.
struct LiveProgram {
    const char* name;
    const char* path;
    bool windows;
};

const LiveProgram kLivePrograms[] = {
    {"linux", SATBEEP_LIVE_PROGRAM, false},
#ifdef SATBEEP_WIN64_TOOLS
    {"win64", SATBEEP_WIN64_TOOLS "satbeep-live", true},
#endif
};

void PrintTo(const LiveProgram& program, std::ostream* out)
{
    *out << program.name;
}

// The stop signals of each: Windows has Ctrl-C (which Wine gives for SIGINT)
// and no SIGTERM.
std::vector<int> stopSignals(const LiveProgram& program)
{
    if (program.windows)
        return {SIGINT};
    return {SIGTERM, SIGINT};
}

struct StreamCase {
    const char* name;
    std::int32_t rate;
    int bits;
    int n;
    // How the stream is written.
    enum Kind {
        Plain,
        Format18,
        Format40,
        ListBefore,
        ListAfter,
        ZeroLength,
        ListBackwards,
        Ffmpeg,
        Sox,
        Arecord,
        Raw
    } kind;
    // Raw frames wider than the pass's samples (24 or 32 bits, each its
    // level shifted left: exact), of `channels` channels, the pass in the last.
    int rawBits = 0;
    int channels = 1;

    // Whether the stream's bytes are a recording as a file holds it too.
    bool isFileLayout() const { return kind != Ffmpeg && kind != Sox && kind != Arecord && kind != Raw; }
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

// A short pass: five beeps of 120 ms, 6 dB above the noise.
PassPlan livePlan(std::int32_t rate, int bits)
{
    PassPlan plan;
    plan.sampleRate = rate;
    plan.bitsPerSample = bits;
    plan.leadInSeconds = 0.4;
    plan.gapSeconds = 0.35;
    plan.tailSeconds = 0.4;
    plan.beepSeconds = 0.12;
    plan.snrDb = 6;
    plan.temperatures = {-25, -5, 10, 35, 70};
    plan.seed = static_cast<std::uint64_t>(rate + bits);
    return plan;
}

std::vector<std::int32_t> passLevels(std::int32_t rate, int bits)
{
    return synthesisePass(livePlan(rate, bits)).samples;
}

void patch32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The stream's bytes for a case, from the same levels as the plain file.
std::string streamBytes(const StreamCase& c, const std::vector<std::int32_t>& levels, const TempDirectory& dir)
{
    WavLayout layout;
    switch (c.kind) {
    case StreamCase::Format18:
        layout.formatBytes = 18;
        break;
    case StreamCase::Format40:
        layout.formatBytes = 40;
        break;
    case StreamCase::ListBefore:
    case StreamCase::Ffmpeg:
        layout.list = ListChunk::BeforeData;
        break;
    case StreamCase::ListAfter:
        layout.list = ListChunk::AfterData;
        break;
    case StreamCase::ZeroLength:
        layout.zeroDataLength = true;
        break;
    default:
        break;
    }
    const std::string path = dir.file("stream.wav");
    EXPECT_EQ(writeWav(path, levels, c.rate, c.bits, layout), "");
    std::string bytes = readWholeFile(path);
    const std::size_t data = bytes.find("data");
    switch (c.kind) {
    case StreamCase::Ffmpeg:
        patch32(bytes, 4, 0xffffffffu);
        patch32(bytes, data + 4, 0xffffffffu);
        break;
    case StreamCase::Sox:
        patch32(bytes, 4, 0x7ffff024u);
        patch32(bytes, data + 4, 0x7ffff000u);
        break;
    case StreamCase::Arecord:
        patch32(bytes, 4, 0x80000024u);
        patch32(bytes, data + 4, 0x80000000u);
        break;
    case StreamCase::Raw:
        bytes.erase(0, data + 8);
        if (c.rawBits != 0) {
            // Every channel but the last holds the pass backwards, at full width.
            std::string wide;
            const int size = c.rawBits / 8;
            for (std::size_t i = 0; i < levels.size(); i++) {
                for (int channel = 0; channel < c.channels; channel++) {
                    const std::int32_t level = channel + 1 == c.channels ? levels[i] : levels[levels.size() - 1 - i];
                    // 8-bit frames are unsigned, as the pass's own bytes.
                    const auto word = c.rawBits == 8 ? static_cast<std::uint32_t>(level + 128)
                                                     : static_cast<std::uint32_t>(level) << (c.rawBits - 16);
                    for (int b = 0; b < size; b++)
                        wide += static_cast<char>(word >> (8 * b));
                }
            }
            bytes = wide;
        }
        break;
    case StreamCase::ListBackwards: {
        // A chunk whose length would move before the start: the skip
        // fails, and the data chunk's header is read where it stands.
        std::string list = "LIST    ";
        patch32(list, 4, 0xffffff00u);
        bytes.insert(36, list);
        break;
    }
    default:
        break;
    }
    return bytes;
}

// Whether `part` is `whole` cut after one of its lines.
bool isLinePrefix(const std::string& part, const std::string& whole)
{
    return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.back() == '\n');
}

class LiveStreams : public ::testing::TestWithParam<std::tuple<StreamCase, LiveProgram>> {
protected:
    const StreamCase& layout() const { return std::get<0>(GetParam()); }
    const char* program() const { return std::get<1>(GetParam()).path; }

    void SetUp() override
    {
        const StreamCase& c = layout();
        levels = passLevels(c.rate, c.bits);
        ASSERT_EQ(writeWav(dir.file("pass.wav"), levels, c.rate, c.bits, {}), "");
        // What the file tools give for the same audio.
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"pass.wav", std::to_string(c.n), kThreshold}, dir.path()).status, 0);
        ASSERT_EQ(runProgram(SATBEEP_PROGRAM, {"pass", std::to_string(c.n), kThreshold}, dir.path()).status, 0);
        expectedCsv = readWholeFile(dir.file("pass.csv"));
        expectedReport = readWholeFile(dir.file("pass.tlm"));
        ASSERT_GT(std::count(expectedCsv.begin(), expectedCsv.end(), '\n'), 5) << "the pass should have rows";
        std::filesystem::create_directory(dir.file("live"));
    }

    std::vector<std::string> liveArgs() const
    {
        const StreamCase& c = layout();
        std::vector<std::string> args = {"--report", "pass", std::to_string(c.n), kThreshold};
        if (c.kind == StreamCase::Raw)
            args.insert(args.begin(), {"--raw", "--rate", std::to_string(c.rate), "--bits",
                                       std::to_string(c.rawBits != 0 ? c.rawBits : c.bits), "--channels",
                                       std::to_string(c.channels), "--channel", std::to_string(c.channels)});
        return args;
    }

    std::string liveReport() const { return readWholeFile(dir.file("live/pass.tlm")); }

    static constexpr const char* kThreshold = "9";
    TempDirectory dir;
    std::vector<std::int32_t> levels;
    std::string expectedCsv;
    std::string expectedReport;
};

TEST_P(LiveStreams, GiveTheFileToolsBytesWhenPipedInBursts)
{
    const std::string bytes = streamBytes(layout(), levels, dir);
    LiveProcess live(liveArgs(), dir.file("live"), program());
    live.feed(bytes, 52);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expectedCsv);
    EXPECT_EQ(liveReport(), expectedReport);
    // The same bytes as a file give the file tools the same rows.
    if (layout().isFileLayout()) {
        writeWholeFile(dir.file("stream.wav"), bytes);
        ASSERT_EQ(
            runProgram(SATBEEP_CSV_PROGRAM, {"stream.wav", std::to_string(layout().n), kThreshold}, dir.path()).status,
            0);
        EXPECT_EQ(readWholeFile(dir.file("stream.csv")), expectedCsv);
    }
}

// The CSV's header and the records of chunks 1 to `chunks`.
std::string csvUpToChunk(const std::string& csv, long long chunks)
{
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = csv.substr(start, end + 1 - start);
        const long long chunk = start == 0 ? 0 : std::atoll(line.c_str() + line.rfind(',') + 1);
        if (chunk > chunks)
            break;
        prefix += line;
    }
    return prefix;
}

// The report's header and its rows of chunks 1 to `chunks`: what satbeep
// has written once it has measured that many.
std::string reportUpToChunk(const std::string& report, long long chunks)
{
    std::size_t kept = report.find('\n', report.find("\tFreq[Hz]")) + 1;
    std::size_t start = kept;
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::size_t mark = report.find('#', start);
        if (report[start] != '\t' || mark > end)
            continue;  // an empty line or a beep's heading
        if (std::atoll(report.c_str() + mark + 1) > chunks)
            break;
        kept = end + 1;
    }
    return report.substr(0, kept);
}

// Waits up to kAwaitSlices slices of 10 ms for a file to hold `text`.
bool awaitFile(const std::string& path, const std::string& text)
{
    for (int i = 0; i < kAwaitSlices; i++) {
        if (readWholeFile(path) == text)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_P(LiveStreams, RowsComeOutWhileTheStreamIsOpen)
{
    const StreamCase& c = layout();
    const std::string bytes = streamBytes(c, levels, dir);
    LiveProcess live(liveArgs(), dir.file("live"), program());
    // Two thirds of the audio, then nothing more for a while: every row of
    // the chunks that have arrived whole must be out, on standard output and
    // in the report, before the stream goes on, not held back for a batch.
    const std::size_t fed = bytes.size() * 2 / 3;
    live.feed(bytes.substr(0, fed), 7);
    const std::size_t samplesStart = c.kind == StreamCase::Raw ? 0 : bytes.find("data") + 8;
    const int frameBytes = c.rawBits != 0 ? c.rawBits / 8 * c.channels : c.bits / 8;
    const long long whole = static_cast<long long>((fed - samplesStart) / static_cast<std::size_t>(c.n * frameBytes));
    const std::string due = csvUpToChunk(expectedCsv, whole);
    ASSERT_GT(std::count(due.begin(), due.end(), '\n'), 2);
    EXPECT_TRUE(live.awaitText(due)) << "after " << whole << " chunks: " << live.received();
    const std::string dueReport = reportUpToChunk(expectedReport, whole);
    EXPECT_TRUE(awaitFile(dir.file("live/pass.tlm"), dueReport)) << "after " << whole << " chunks: " << liveReport();
    live.feed(bytes.substr(fed), 8);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expectedCsv);
    EXPECT_EQ(liveReport(), expectedReport);
}

TEST_P(LiveStreams, BeepsAsTheFileToolWritesThemEachWhenItEnds)
{
    const StreamCase& c = layout();
    ASSERT_EQ(
        runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "pass.wav", std::to_string(c.n), kThreshold}, dir.path()).status,
        0);
    const std::string expected = readWholeFile(dir.file("pass-beeps.csv"));
    const std::string bytes = streamBytes(c, levels, dir);
    std::vector<std::string> args = liveArgs();
    args.insert(args.begin(), "--beeps");
    LiveProcess live(args, dir.file("live"), program());
    // Until the last beep: every beep before it has its record out while
    // the stream is still open.
    const std::size_t fed = bytes.size() * 3 / 4;
    live.feed(bytes.substr(0, fed), 11);
    ASSERT_TRUE(live.awaitLines(3)) << live.received();
    EXPECT_TRUE(isLinePrefix(live.received(), expected));
    live.feed(bytes.substr(fed), 12);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expected);
    EXPECT_EQ(liveReport(), expectedReport);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LiveStreams,
    ::testing::Combine(
        ::testing::Values(StreamCase{"plain_11025Hz_8bit_N256", 11025, 8, 256, StreamCase::Plain},
                          StreamCase{"format18_8000Hz_16bit_N128", 8000, 16, 128, StreamCase::Format18},
                          StreamCase{"extensible_48000Hz_16bit_N1024", 48000, 16, 1024, StreamCase::Format40},
                          StreamCase{"list_before_22050Hz_8bit_N512", 22050, 8, 512, StreamCase::ListBefore},
                          StreamCase{"list_after_16000Hz_16bit_N256", 16000, 16, 256, StreamCase::ListAfter},
                          StreamCase{"zero_length_11025Hz_16bit_N256", 11025, 16, 256, StreamCase::ZeroLength},
                          StreamCase{"list_backwards_11025Hz_8bit_N256", 11025, 8, 256, StreamCase::ListBackwards},
                          StreamCase{"ffmpeg_44100Hz_16bit_N1024", 44100, 16, 1024, StreamCase::Ffmpeg},
                          StreamCase{"sox_8000Hz_8bit_N128", 8000, 8, 128, StreamCase::Sox},
                          StreamCase{"arecord_11025Hz_16bit_N256", 11025, 16, 256, StreamCase::Arecord},
                          StreamCase{"raw_22050Hz_16bit_N512", 22050, 16, 512, StreamCase::Raw},
                          StreamCase{"raw_11025Hz_8bit_N256", 11025, 8, 256, StreamCase::Raw},
                          StreamCase{"raw_11025Hz_24bit_stereo_N256", 11025, 16, 256, StreamCase::Raw, 24, 2},
                          StreamCase{"raw_11025Hz_8bit_stereo_N256", 11025, 8, 256, StreamCase::Raw, 8, 2},
                          StreamCase{"raw_8000Hz_32bit_N128", 8000, 16, 128, StreamCase::Raw, 32, 1},
                          StreamCase{"raw_16000Hz_16bit_3ch_N512", 16000, 16, 512, StreamCase::Raw, 16, 3}),
        ::testing::ValuesIn(kLivePrograms)),
    [](const ::testing::TestParamInfo<std::tuple<StreamCase, LiveProgram>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class LiveEnds : public ::testing::TestWithParam<LiveProgram> {
protected:
    const char* program() const { return GetParam().path; }
    // What the program said on its console: the Windows one ends its lines
    // with CR LF there.
    std::string console(std::string text) const
    {
        if (GetParam().windows)
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

    void SetUp() override
    {
        levels = passLevels(11025, 16);
        ASSERT_EQ(writeWav(dir.file("pass.wav"), levels, 11025, 16, {}), "");
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"pass.wav", "256", "9"}, dir.path()).status, 0);
        ASSERT_EQ(runProgram(SATBEEP_PROGRAM, {"pass", "256", "9"}, dir.path()).status, 0);
        bytes = readWholeFile(dir.file("pass.wav"));
        std::filesystem::create_directory(dir.file("live"));
    }

    TempDirectory dir;
    std::vector<std::int32_t> levels;
    std::string bytes;
};

TEST_P(LiveEnds, AStopSignalFinishesWhatWasFound)
{
    const std::string csv = readWholeFile(dir.file("pass.csv"));
    const std::string report = readWholeFile(dir.file("pass.tlm"));
    for (int signalNumber : stopSignals(GetParam())) {
        LiveProcess live({"--report", "pass", "256", "9"}, dir.file("live"), program());
        // The report's header is out before any audio has come; the
        // records' header waits for the stream's, which may be refused.
        EXPECT_TRUE(awaitFile(dir.file("live/pass.tlm"), reportUpToChunk(report, 0)));
        EXPECT_EQ(live.received(), "");
        // Half the pass, every row of it out, then the stop with the stream
        // still open: the run ends by itself at once, with those rows
        // written and nothing else.
        const std::size_t fed = bytes.size() / 2;
        live.feed(bytes.substr(0, fed), 3);
        const long long whole = static_cast<long long>((fed - 44) / (256 * 2));
        const std::string due = csvUpToChunk(csv, whole);
        ASSERT_GT(std::count(due.begin(), due.end(), '\n'), 2) << "the first half should have rows";
        ASSERT_TRUE(live.awaitText(due)) << live.received();
        live.sendSignal(signalNumber);
        EXPECT_EQ(live.waitWithInputOpen(), 0) << "signal " << signalNumber;
        EXPECT_EQ(live.received(), due) << "signal " << signalNumber;
        EXPECT_EQ(readWholeFile(dir.file("live/pass.tlm")), reportUpToChunk(report, whole))
            << "signal " << signalNumber;
    }
}

TEST_P(LiveEnds, AStopBeforeTheHeaderHasArrivedIsANormalEnd)
{
    const std::string report = readWholeFile(dir.file("pass.tlm"));
    // Nothing yet, or the stream cut inside its header: no records, so no
    // records' header either.
    for (std::size_t arrived : {std::size_t{0}, std::size_t{20}, std::size_t{40}}) {
        for (int signalNumber : stopSignals(GetParam())) {
            LiveProcess live({"--report", "pass", "256", "9"}, dir.file("live"), program());
            ASSERT_TRUE(awaitFile(dir.file("live/pass.tlm"), reportUpToChunk(report, 0)));
            live.feed(bytes.substr(0, arrived), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            live.sendSignal(signalNumber);
            EXPECT_EQ(live.waitWithInputOpen(), 0) << arrived << " bytes, signal " << signalNumber;
            EXPECT_EQ(live.received(), "");
            EXPECT_EQ(console(live.errors()), "") << arrived << " bytes, signal " << signalNumber;
            EXPECT_EQ(readWholeFile(dir.file("live/pass.tlm")), reportUpToChunk(report, 0));
        }
    }
    // Without a report, the same (Linux only: it waits on the process's
    // own signal mask, which Wine's does not show).
    if (GetParam().windows)
        return;
    LiveProcess live({"256", "9"}, dir.file("live"), program());
    ASSERT_TRUE(live.awaitCatching(SIGINT));
    live.feed(bytes.substr(0, 20), 1);
    live.sendSignal(SIGINT);
    EXPECT_EQ(live.waitWithInputOpen(), 0);
    EXPECT_EQ(live.received(), "");
    EXPECT_EQ(console(live.errors()), "");
}

TEST_P(LiveEnds, ALongJumpBackHasTheFilesOutcome)
{
    // A 2 MiB chunk, then one whose length moves 1.5 MiB back into it: the
    // header's bytes are all kept, so the live tool reads there what the
    // file tool reads. Once zeros (no data chunk is found), once the header
    // of a data chunk placed where the jump lands.
    const std::string plain = readWholeFile(dir.file("pass.wav"));
    const std::size_t junkBody = std::size_t{2} << 20;
    const std::int32_t back = -(std::int32_t{3} << 19);
    for (bool dataThere : {false, true}) {
        std::string body(junkBody, '\0');
        // The jump starts after the chunk's 8-byte header, junkBody + 16 bytes
        // past the start of the junk chunk's body.
        const std::size_t landing = junkBody + 8 + static_cast<std::size_t>(static_cast<std::int64_t>(back));
        if (dataThere) {
            std::string data = "data    ";
            patch32(data, 4, 256 * 2 * 30);
            body.replace(landing, data.size(), data);
            for (std::size_t i = landing + 8; i < landing + 8 + 256 * 2 * 30; i++)
                body[i] = plain[44 + (i - landing - 8) % (plain.size() - 44)];
        }
        std::string jump = "JUNK    LIST    ";
        patch32(jump, 4, static_cast<std::uint32_t>(junkBody));
        patch32(jump, 12, static_cast<std::uint32_t>(back));
        const std::string bytes = plain.substr(0, 36) + jump.substr(0, 8) + body + jump.substr(8) + plain.substr(36);
        writeWholeFile(dir.file("jump.wav"), bytes);
        const ProgramRun file = runProgram(SATBEEP_CSV_PROGRAM, {"jump.wav", "256", "9"}, dir.path());
        LiveProcess live({"256", "9"}, dir.file("live"), program());
        live.feed(bytes, 13);
        EXPECT_EQ(live.wait(), file.status) << dataThere;
        if (file.status == 0) {
            const std::string rows = live.received();
            EXPECT_EQ(rows, readWholeFile(dir.file("jump.csv")));
            EXPECT_GT(std::count(rows.begin(), rows.end(), '\n'), 3);
        } else {
            EXPECT_EQ(file.errors, "satbeep-csv: jump.wav: Error in .WAV file\n");
            EXPECT_EQ(console(live.errors()), "satbeep-live: standard input: Error in .WAV file\n");
        }
    }
}

// A chunk whose length moves back to the stream's very first byte: the live
// tool goes there as a file's reader does (and finds the RIFF chunk again,
// whose length runs past every chunk).
TEST_P(LiveEnds, AJumpBackToTheStartHasTheFilesOutcome)
{
    const std::string plain = readWholeFile(dir.file("pass.wav"));
    std::string jump = "LIST    ";
    patch32(jump, 4, static_cast<std::uint32_t>(-44));
    const std::string bytes = plain.substr(0, 36) + jump + plain.substr(36);
    writeWholeFile(dir.file("start.wav"), bytes);
    const ProgramRun file = runProgram(SATBEEP_CSV_PROGRAM, {"start.wav", "256", "9"}, dir.path());
    EXPECT_EQ(file.errors, "satbeep-csv: start.wav: Error in .WAV file\n");
    LiveProcess live({"256", "9"}, dir.file("live"), program());
    live.feed(bytes, 5);
    EXPECT_EQ(live.wait(), file.status);
    EXPECT_EQ(console(live.errors()), "satbeep-live: standard input: Error in .WAV file\n");
}

// Fed a chunk at a time, each chunk's row is out before the next arrives:
// the one whole chunk a batch holds is measured, not kept for more.
TEST_P(LiveEnds, EachChunkAloneGivesItsRow)
{
    const int n = 256;
    std::vector<std::int32_t> tone(6 * n);
    for (std::size_t k = 0; k < tone.size(); k++)
        tone[k] = static_cast<std::int32_t>(std::lround(8000 * std::sin(2 * 3.141592653589793 * 1033.6 * k / 11025)));
    ASSERT_EQ(writeWav(dir.file("tone.wav"), tone, 11025, 16, {}), "");
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"tone.wav", "256", "9"}, dir.path()).status, 0);
    const std::string expected = readWholeFile(dir.file("tone.csv"));
    const std::string bytes = readWholeFile(dir.file("tone.wav"));
    LiveProcess live({"256", "9"}, dir.file("live"), program());
    live.feed(bytes.substr(0, 44), 1);
    for (int chunk = 1; chunk <= 6; chunk++) {
        live.feed(bytes.substr(44 + static_cast<std::size_t>((chunk - 1) * n * 2), static_cast<std::size_t>(n * 2)),
                  static_cast<std::uint64_t>(chunk));
        ASSERT_TRUE(live.awaitText(csvUpToChunk(expected, chunk))) << "chunk " << chunk << ": " << live.received();
    }
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expected);
}

TEST_P(LiveEnds, BeepsReadNoBytesAfterTheDataChunk)
{
    // The last beep ends 30 ms before the data chunk does, so the samples
    // read around it would reach into the chunk after it.
    PassPlan plan = livePlan(11025, 16);
    plan.tailSeconds = 0.03;
    plan.temperatures = {-10, 20, 45};
    ASSERT_EQ(writeWav(dir.file("short.wav"), synthesisePass(plan).samples, 11025, 16, {}), "");
    // A chunk after the data whose bytes, read as samples, would hold a tone
    // a little below the last beep's pitch.
    std::string junk = readWholeFile(dir.file("short.wav")) + "junk" + std::string{'\x40', '\x1f', '\0', '\0'};
    for (int i = 0; i < 4000; i++) {
        const auto level = static_cast<std::int16_t>(
            20000 * std::sin(6.283185307179586 * (frequencyForTemperature(45) - 6) * i / 11025));
        junk += static_cast<char>(level & 0xff);
        junk += static_cast<char>(level >> 8 & 0xff);
    }
    writeWholeFile(dir.file("junk.wav"), junk);
    for (const char* name : {"short.wav", "junk.wav"})
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", name, "256", "9"}, dir.path()).status, 0) << name;
    const std::string expected = readWholeFile(dir.file("short-beeps.csv"));
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4) << expected;
    EXPECT_EQ(readWholeFile(dir.file("junk-beeps.csv")), expected);

    LiveProcess live({"--beeps", "256", "9"}, dir.file("live"), program());
    live.feed(junk, 6);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expected);
    // From a file the tool's first read takes the chunk after the data too,
    // whatever the timing.
    const ProgramRun fromFile = runProgram(program(), {"--beeps", "256", "9"}, dir.path(), dir.file("junk.wav"));
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.output, expected);
}

TEST_P(LiveEnds, BeepsOfALongPass)
{
    // More beeps than the tool keeps between its clean-ups of those written.
    PassPlan plan = livePlan(8000, 8);
    plan.gapSeconds = 0.15;
    plan.beepSeconds = 0.1;
    plan.snrDb = 8;
    plan.temperatures = driftingTemperatures(-30, 120, 150);
    ASSERT_EQ(writeWav(dir.file("long.wav"), synthesisePass(plan).samples, 8000, 8, {}), "");
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "long.wav", "128", "9"}, dir.path()).status, 0);
    const std::string expected = readWholeFile(dir.file("long-beeps.csv"));
    ASSERT_GE(std::count(expected.begin(), expected.end(), '\n'), 140) << expected;
    LiveProcess live({"--beeps", "128", "9"}, dir.file("live"), program());
    live.feed(readWholeFile(dir.file("long.wav")), 9);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_EQ(live.received(), expected);
}

TEST_P(LiveEnds, AReaderThatGoesAwayEndsTheRunQuietly)
{
    LiveProcess live({"--report", "pass", "256", "9"}, dir.file("live"), program());
    ASSERT_TRUE(awaitFile(dir.file("live/pass.tlm"), reportUpToChunk(readWholeFile(dir.file("pass.tlm")), 0)));
    live.stopReading();
    live.feed(bytes, 4);
    EXPECT_EQ(live.wait(), 0);
    EXPECT_TRUE(isLinePrefix(readWholeFile(dir.file("live/pass.tlm")), readWholeFile(dir.file("pass.tlm"))));
}

// A read error is no end of the input, and a write that fails for any
// reason but a reader gone is said: one line, status 1, in either mode.
TEST_P(LiveEnds, FailedReadsAndWritesAreSaid)
{
    const std::string header = "time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk\r\n";
    const std::string folder = dir.file("live");
    // Wine's C run time says EINVAL for a folder read as a stream.
    const std::string folderRead = std::string("satbeep-live: standard input: cannot read: ") +
                                   (GetParam().windows ? "Invalid argument" : "Is a directory") + "\n";
    const struct {
        std::vector<std::string> args;
        std::string errors;
        std::string output;
    } reads[] = {
        {{"256", "9"}, folderRead, ""},
        {{"--raw", "--rate", "11025", "--bits", "16", "256", "9"},
         std::string("satbeep-live: ") + kNoStart + "\n" + folderRead,
         header},
        {{"--raw", "--rate", "11025", "--bits", "24", "--channels", "2", "256", "9"},
         std::string("satbeep-live: ") + kNoStart + "\n" + folderRead,
         header},
    };
    for (const auto& c : reads) {
        const ProgramRun r = runProgram(program(), c.args, dir.path(), folder);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(console(r.errors), c.errors);
        EXPECT_EQ(r.output, c.output) << c.args[0];
    }
    // Standard output that takes no byte fails at the records' header,
    // before any chunk is decoded; the report then holds its own header only.
    const std::string wholeReport = readWholeFile(dir.file("pass.tlm"));
    std::string reportHeader = wholeReport.substr(0, wholeReport.find("Chunk\n") + 6);
    reportHeader.replace(reportHeader.find("Filename: pass"), 14, "Filename: full");
    const ProgramRun none =
        runProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", program(), "--report", "full", "256", "9"},
                   dir.path(), dir.file("pass.wav"));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(console(none.errors), "satbeep-live: error writing standard output: No space left on device\n");
    EXPECT_EQ(readWholeFile(dir.file("full.tlm")), reportHeader);
    // The same without a report.
    const ProgramRun alone = runProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", program(), "256", "9"},
                                        dir.path(), dir.file("pass.wav"));
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(console(alone.errors), "satbeep-live: error writing standard output: No space left on device\n");
    // A file that may grow to 512 bytes: the records up to there, then the
    // failure said, rows or beeps.
    // The beeps of a pass longer than the others' fill those bytes too.
    const std::string rows = readWholeFile(dir.file("pass.csv"));
    ASSERT_EQ(runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "long.wav"}, dir.path()).status, 0);
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--beeps", "long.wav", "256", "9"}, dir.path()).status, 0);
    const std::string beepRecords = readWholeFile(dir.file("long-beeps.csv"));
    ASSERT_GT(rows.size(), 600u);
    ASSERT_GT(beepRecords.size(), 600u);
    for (const bool beeps : {false, true}) {
        std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\" >out.csv", program()};
        if (beeps)
            args.push_back("--beeps");
        args.insert(args.end(), {"256", "9"});
        const ProgramRun r = runProgram("/bin/sh", args, dir.path(), dir.file(beeps ? "long.wav" : "pass.wav"));
        EXPECT_EQ(r.status, 1) << beeps;
        // Wine's C run time has no EFBIG either.
        EXPECT_EQ(console(r.errors), std::string("satbeep-live: ") + kNoStart +
                                         "\nsatbeep-live: error writing standard output: " +
                                         (GetParam().windows ? "Invalid argument" : "File too large") + "\n")
            << beeps;
        EXPECT_EQ(readWholeFile(dir.file("out.csv")), (beeps ? beepRecords : rows).substr(0, 512)) << beeps;
    }
}

TEST_P(LiveEnds, RefusalsAreOneLineWithStatusOne)
{
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{}, "needs FFTLEN and THRESHOLD (see --help)"},
        {{"256"}, "needs FFTLEN and THRESHOLD (see --help)"},
        {{"--udp", "256", "12"}, "needs FFTLEN and THRESHOLD (see --help); --udp took '256' as its port"},
        {{"--report", "256", "12"}, "needs FFTLEN and THRESHOLD (see --help); --report took '256' as its value"},
        {{"256", "12", "13"}, "one argument too many: '13' (see --help)"},
        {{"256x", "12"}, "FFTLEN must be a whole number, not '256x'"},
        {{"256", "12abc"}, "THRESHOLD must be a number of dB, not '12abc'"},
        {{"-o", "256", "12"}, "unknown option -o (see --help)"},
        {{"--raw", "256", "12"}, "--raw needs --rate and --bits"},
        {{"--raw", "--rate", "11025", "256", "12"}, "--raw needs --rate and --bits"},
        {{"--raw", "--bits", "8", "256", "12"}, "--raw needs --rate and --bits"},
        {{"--rate", "11025", "--bits", "16", "256", "12"},
         "--rate, --bits and --channels describe --raw input; a WAV stream brings its own"},
        {{"--raw", "--rate", "0", "--bits", "16", "256", "12"},
         "--rate must be a positive number of samples per second, not 0"},
        {{"--raw", "--rate", "2147483648", "--bits", "16", "256", "12"},
         "--rate must be a positive number of samples per second, not 2147483648"},
        {{"--raw", "--rate", "8000x", "--bits", "16", "256", "12"},
         "--rate must be a positive number of samples per second, not 8000x"},
        {{"--raw", "--rate", "11025", "--bits", "12", "256", "12"}, "--bits must be 8, 16, 24 or 32, not 12"},
        {{"--raw", "--rate", "11025", "--bits", "16", "--channels", "0", "256", "12"},
         "--channels must be a number of channels from 1 to 64, not 0"},
        {{"--raw", "--rate", "11025", "--bits", "16", "--channels", "65", "256", "12"},
         "--channels must be a number of channels from 1 to 64, not 65"},
        {{"--raw", "--rate", "11025", "--bits", "16", "--channels", "2", "--channel", "3", "256", "12"},
         "--channel 3: the stream has 2 channels"},
        {{"--raw", "--rate", "11025", "--bits", "16", "--channel", "2", "256", "12"},
         "--channel 2: the stream has 1 channel"},
        {{"--raw", "--rate", "11025", "--bits", "16", "--channel", "0", "256", "12"},
         "--channel takes a channel number from 1, or mix, not '0'"},
        {{"--channel", "2", "256", "12"}, "--channel picks a channel of --raw or --udp audio; a WAV stream is mono"},
        {{"--channels", "2", "256", "12"},
         "--rate, --bits and --channels describe --raw input; a WAV stream brings its own"},
        {{"--start", "yesterday", "256", "12"},
         "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z or now, not 'yesterday'"},
        {{"--start", "2026-12-24T10:15:00", "256", "12"},
         "--start takes an ISO 8601 date-time with its zone, as 2026-12-24T10:15:00Z or now, not "
         "'2026-12-24T10:15:00'"},
        {{"--udp", "seventy", "256", "12"}, "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not 'seventy'"},
        {{"--udp", "70000", "256", "12"}, "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '70000'"},
        {{"--udp", "65536", "256", "12"}, "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '65536'"},
        {{"--udp", "73a5", "256", "12"}, "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '73a5'"},
        {{"--udp", "99999999999", "256", "12"},
         "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '99999999999'"},
        {{"--udp", "127.0.0.1:0", "256", "12"},
         "--udp takes [ADDRESS:]PORT, as 7355 or 127.0.0.1:7355, not '127.0.0.1:0'"},
        {{"--udp", "localhost:7355", "256", "12"}, "--udp: 'localhost' is no numeric address"},
        {{"--udp-from", "127.0.0.1", "256", "12"},
         "--udp-from names the sender of --udp datagrams: it goes with --udp"},
        {{"--udp", "7355", "--udp-from", "here", "256", "12"}, "--udp-from: 'here' is no numeric address"},
        {{"--report"}, "--report needs a value (see --help)"},
        {{"256", "12", "--rate"}, "--rate needs a value (see --help)"},
        {{"--loud", "256", "12"}, "unknown option --loud (see --help)"},
        {{"1", "12"}, "FFT length must be 2 to 16777216"},
        {{"33554432", "12"}, "FFT length must be 2 to 16777216"},
    };
    for (const auto& [args, message] : bad) {
        const ProgramRun r = runProgram(program(), args, dir.path());
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(console(r.errors), std::string("satbeep-live: ") + message + "\n");
        EXPECT_EQ(r.output, "") << message;
    }
    // The most channels there may be: an empty stream of 64 ends at once.
    writeWholeFile(dir.file("empty.raw"), "");
    const ProgramRun most = runProgram(
        program(), {"--raw", "--rate", "8000", "--bits", "8", "--channels", "64", "--channel", "64", "256", "12"},
        dir.path(), dir.file("empty.raw"));
    EXPECT_EQ(most.status, 0) << most.errors;
    // FFTLEN and THRESHOLD swapped: a word of it, with both as given.
    LiveProcess swapped({"12", "256"}, dir.path(), program());
    swapped.feed(bytes, 3);
    EXPECT_EQ(swapped.wait(), 0);
    EXPECT_EQ(console(swapped.errors()),
              "satbeep-live: no beep stands 256 dB above its noise, and FFTLEN 12 is short: FFTLEN and THRESHOLD "
              "swapped? (FFTLEN comes first; see --help)\nsatbeep-live: " +
                  std::string(kNoStart) + "\n");
    // A stream the decoder refuses gets the decoder's message, and no CSV
    // header comes before it.
    std::string stereo = bytes;
    stereo[22] = 2;
    LiveProcess live({"256", "12"}, dir.path(), program());
    live.feed(stereo, 1);
    EXPECT_EQ(live.wait(), 1);
    EXPECT_EQ(console(live.errors()), "satbeep-live: standard input: Stereo file not allowed\n");
    EXPECT_EQ(live.received(), "");
    // A report that takes no byte is said at the end, with status 1.
    std::filesystem::create_symlink("/dev/full", dir.file("full.tlm"));
    LiveProcess full({"--report", "full", "256", "9"}, dir.path(), program());
    full.feed(bytes, 2);
    EXPECT_EQ(full.wait(), 1);
    EXPECT_EQ(console(full.errors()),
              std::string("satbeep-live: ") + kNoStart + "\nsatbeep-live: error writing full.tlm\n");
    EXPECT_EQ(full.received(), readWholeFile(dir.file("pass.csv")));
    // The bounds of --rate are taken.
    writeWholeFile(dir.file("empty"), "");
    for (const char* rate : {"1", "2147483647"}) {
        const ProgramRun r =
            runProgram(program(), {"--raw", "--rate", rate, "--bits", "8", "256", "12"}, dir.path(), dir.file("empty"));
        EXPECT_EQ(r.status, 0) << rate << ": " << console(r.errors);
        EXPECT_EQ(r.output, "time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk\r\n") << rate;
    }
    const ProgramRun help = runProgram(program(), {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: satbeep-live"), std::string::npos);
}

// Sends the bytes to 127.0.0.1:port as gqrx does, in datagrams of 50 ms of
// 48000 Hz audio, in bursts of up to ten with pauses between them.
void sendDatagrams(const std::string& bytes, int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    std::mt19937 random(7);
    // An empty datagram first: no end of the input.
    sendto(fd, bytes.data(), 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    constexpr std::size_t kDatagram = 4800;
    for (std::size_t at = 0, sent = 0; at < bytes.size(); at += kDatagram, sent++) {
        const std::size_t size = std::min(kDatagram, bytes.size() - at);
        sendto(fd, bytes.data() + at, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent % (1 + random() % 10) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    close(fd);
}

TEST_P(LiveEnds, GqrxAudioOverUdpGivesTheFilesRows)
{
    // gqrx's stream: raw 16-bit mono at 48000 Hz, in datagrams.
    const std::vector<std::int32_t> pass = passLevels(48000, 16);
    ASSERT_EQ(writeWav(dir.file("udp.wav"), pass, 48000, 16, {}), "");
    const std::string start = "2026-12-24T10:15:00.250Z";
    for (const bool beeps : {false, true}) {
        std::vector<std::string> file = {"--start", start, "udp.wav", "1024", "9"};
        if (beeps)
            file.insert(file.begin(), "--beeps");
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, file, dir.path()).status, 0);
        const std::string expected = readWholeFile(dir.file(beeps ? "udp-beeps.csv" : "udp.csv"));
        ASSERT_NE(expected.find(",2026-12-24T10:15:0"), std::string::npos) << expected;

        const int port = freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        std::vector<std::string> args = {"--udp", "127.0.0.1:" + std::to_string(port), "--start", start, "1024", "9"};
        if (beeps)
            args.insert(args.begin(), "--beeps");
        LiveProcess live(args, dir.file("live"), program());
        // The header is out once the port is bound.
        ASSERT_TRUE(live.awaitLines(1)) << console(live.errors());
        std::string raw = readWholeFile(dir.file("udp.wav"));
        raw.erase(0, raw.find("data") + 8);
        sendDatagrams(raw, port);
        // A datagram stream has no end: the operator stops it.
        ASSERT_TRUE(live.awaitText(expected)) << live.received();
        live.sendSignal(SIGINT);
        EXPECT_EQ(live.waitWithInputOpen(), 0);
        EXPECT_EQ(live.received(), expected);
        EXPECT_EQ(console(live.errors()), "satbeep-live: start 2026-12-24T10:15:00.250Z, from --start\n");
    }
    // Started with no standard input at all, as a service may be: the socket
    // then gets descriptor 0, which is a socket like any other.
    if (!GetParam().windows) {
        const int port = freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        LiveProcess live({"-c", "exec \"$0\" \"$@\" <&-", program(), "--udp", "127.0.0.1:" + std::to_string(port),
                          "--start", start, "1024", "9"},
                         dir.file("live"), "/bin/sh");
        ASSERT_TRUE(live.awaitLines(1)) << console(live.errors());
        std::string raw = readWholeFile(dir.file("udp.wav"));
        raw.erase(0, raw.find("data") + 8);
        sendDatagrams(raw, port);
        const std::string expected = readWholeFile(dir.file("udp.csv"));
        ASSERT_TRUE(live.awaitText(expected)) << live.received();
        live.sendSignal(SIGINT);
        EXPECT_EQ(live.waitWithInputOpen(), 0);
        EXPECT_EQ(live.received(), expected);
    }
    // A port already taken: one line, status 1, nothing on standard output.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const ProgramRun r = runProgram(program(), {"--udp", taken, "256", "9"}, dir.path());
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(console(r.errors), "satbeep-live: cannot listen on UDP " + taken + ": Address already in use\n");
}

// A UDP socket of this test's, bound to `address` on loopback (any port),
// that sends datagrams to 127.0.0.1:port.
class Sender {
public:
    Sender(const char* address, int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in own = {};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, address, &own.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own);
        socklen_t size = sizeof own;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size);
        name_ = std::string(address) + ":" + std::to_string(ntohs(own.sin_port));
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
    }
    ~Sender() { close(fd_); }
    void send(const char* bytes, std::size_t size) const
    {
        sendto(fd_, bytes, size, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
    const std::string& name() const { return name_; }

private:
    int fd_;
    sockaddr_in to_ = {};
    std::string name_;
};

// Datagrams of whole frames from one sender are the stream: one that is no
// whole number of frames, and every one from another sender, is dropped,
// said once and counted, and the rows are the file's; --udp-from names the
// sender. Datagrams the system drops are said and counted too.
TEST_P(LiveEnds, UdpTakesWholeFramesFromOneSender)
{
    const std::vector<std::int32_t> pass = passLevels(48000, 16);
    ASSERT_EQ(writeWav(dir.file("udp.wav"), pass, 48000, 16, {}), "");
    const std::string start = "2026-12-24T10:15:00.250Z";
    ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, {"--start", start, "udp.wav", "1024", "9"}, dir.path()).status, 0);
    const std::string expected = readWholeFile(dir.file("udp.csv"));
    std::string raw = readWholeFile(dir.file("udp.wav"));
    raw.erase(0, raw.find("data") + 8);
    constexpr std::size_t kDatagram = 4800;
    const std::string said = "satbeep-live: start 2026-12-24T10:15:00.250Z, from --start\n";

    enum class Fault { OddByte, SecondSender, NamedSender };
    for (const Fault fault : {Fault::OddByte, Fault::SecondSender, Fault::NamedSender}) {
        const int port = freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        std::vector<std::string> args = {"--udp", "127.0.0.1:" + std::to_string(port), "--start", start, "1024", "9"};
        if (fault == Fault::NamedSender)
            args.insert(args.begin(), {"--udp-from", "127.0.0.2"});
        LiveProcess live(args, dir.file("live"), program());
        ASSERT_TRUE(live.awaitLines(1)) << console(live.errors());
        const Sender stream(fault == Fault::NamedSender ? "127.0.0.2" : "127.0.0.1", port);
        const Sender other(fault == Fault::NamedSender ? "127.0.0.1" : "127.0.0.2", port);
        // The named sender's stream comes after another's first datagram.
        if (fault == Fault::NamedSender)
            other.send(raw.data(), kDatagram);
        for (std::size_t at = 0, sent = 0; at < raw.size(); at += kDatagram, sent++) {
            stream.send(raw.data() + at, std::min(kDatagram, raw.size() - at));
            if (fault == Fault::OddByte && sent == 20)
                stream.send("x", 1);
            if (fault == Fault::SecondSender && sent % 3 == 0)
                other.send(raw.data() + at, std::min(kDatagram, raw.size() - at));
            if (sent % 8 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(live.awaitText(expected)) << live.received();
        // The datagrams after the last row's are read too before the stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        live.sendSignal(SIGINT);
        EXPECT_EQ(live.waitWithInputOpen(), 0);
        EXPECT_EQ(live.received(), expected);
        const std::size_t copies = ((raw.size() + kDatagram - 1) / kDatagram + 2) / 3;
        switch (fault) {
        case Fault::OddByte:
            EXPECT_EQ(console(live.errors()),
                      said + "satbeep-live: UDP: a datagram of 1 byte is no whole number of 2-byte frames: dropped\n"
                             "satbeep-live: UDP: 1 datagram dropped in all: 1 not whole frames, 0 from other senders, "
                             "0 by the system\n");
            break;
        case Fault::SecondSender:
            EXPECT_EQ(console(live.errors()), said + "satbeep-live: UDP: datagrams from " + other.name() +
                                                  " are dropped: the stream is " + stream.name() +
                                                  "'s, the first sender\nsatbeep-live: UDP: " + std::to_string(copies) +
                                                  " datagrams dropped in all: 0 not whole frames, " +
                                                  std::to_string(copies) + " from other senders, 0 by the system\n");
            break;
        case Fault::NamedSender:
            EXPECT_EQ(console(live.errors()),
                      said + "satbeep-live: UDP: datagrams from " + other.name() +
                          " are dropped: the stream is 127.0.0.2's (--udp-from)\nsatbeep-live: UDP: 1 datagram "
                          "dropped in all: 0 not whole frames, 1 from other senders, 0 by the system\n");
            break;
        }
    }
    if (GetParam().windows)
        return;  // a stopped Wine process is not stopped here, and Windows keeps no count

    // Stopped while a burst overruns the socket's buffer: the system's drops.
    const int port = freeLoopbackPort(SOCK_DGRAM);
    LiveProcess live({"--udp", "127.0.0.1:" + std::to_string(port), "1024", "9"}, dir.file("live"), program());
    ASSERT_TRUE(live.awaitLines(1)) << console(live.errors());
    live.sendSignal(SIGSTOP);
    const Sender burst("127.0.0.1", port);
    for (int round = 0; round < 40; round++)
        for (std::size_t at = 0; at + kDatagram <= raw.size(); at += kDatagram)
            burst.send(raw.data() + at, kDatagram);
    live.sendSignal(SIGCONT);
    // The next datagram after the drops brings their count: said at once.
    bool counted = false;
    for (int i = 0; i < 200 && !counted; i++) {
        burst.send(raw.data(), kDatagram);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        counted = live.errors().find("the system dropped") != std::string::npos;
    }
    EXPECT_TRUE(counted) << live.errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    live.sendSignal(SIGINT);
    EXPECT_EQ(live.waitWithInputOpen(), 0);
    // The burst's drops are said first; a follow-up datagram sent while the
    // buffer was still full may be dropped too and said on its own line.
    const std::string errors = live.errors();
    const std::regex dropped("satbeep-live: UDP: the system dropped ([0-9]+) datagrams? \\(its receive buffer was "
                             "full\\): the samples after (them|it) come early\n");
    const std::regex total("satbeep-live: UDP: ([0-9]+) datagrams dropped in all: 0 not whole frames, 0 from other "
                           "senders, ([0-9]+) by the system\n$");
    long dropCount = 0;
    long first = 0;
    for (auto line = std::sregex_iterator(errors.begin(), errors.end(), dropped); line != std::sregex_iterator();
         ++line) {
        EXPECT_EQ((*line)[2] == "it", (*line)[1] == "1") << errors;
        if (dropCount == 0)
            first = std::stol((*line)[1]);
        dropCount += std::stol((*line)[1]);
    }
    EXPECT_GT(first, 100) << errors;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(errors, counts, total)) << errors;
    EXPECT_EQ(std::stol(counts[1]), dropCount);
    EXPECT_EQ(std::stol(counts[2]), dropCount);
}

// Seconds added to a time_utc of the form ...:MM:SS.mmmZ within its minute.
std::string laterUtc(const std::string& utc, int milliseconds)
{
    const int ms = std::stoi(utc.substr(17, 2)) * 1000 + std::stoi(utc.substr(20, 3)) + milliseconds;
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%03d", ms / 1000 % 100, ms % 1000);
    return utc.substr(0, 17) + text + "Z";
}

// A sender pacing its datagrams in real time, ten of which are lost: the
// gap their arrival shows is said, and every UTC time after it is moved on
// by it, the rows' and the beeps'; the rest is the file's without them.
TEST_P(LiveEnds, AGapInPacedArrivalsMovesTheUtcTimesOn)
{
    const std::vector<std::int32_t> pass = passLevels(8000, 16);
    ASSERT_EQ(writeWav(dir.file("paced.wav"), pass, 8000, 16, {}), "");
    std::string raw = readWholeFile(dir.file("paced.wav"));
    raw.erase(0, raw.find("data") + 8);
    // Datagrams of 256 frames, 32 ms; those from 1.504 s to 1.824 s lost.
    constexpr std::size_t kDatagram = 512, kFirstLost = 47, kLost = 10;
    std::vector<std::int32_t> kept(pass);
    kept.erase(kept.begin() + kFirstLost * 256, kept.begin() + (kFirstLost + kLost) * 256);
    ASSERT_EQ(writeWav(dir.file("kept.wav"), kept, 8000, 16, {}), "");
    const std::string start = "2026-12-24T10:15:00.000Z";
    for (const bool beeps : {false, true}) {
        std::vector<std::string> file = {"--start", start, "kept.wav", "256", "9"};
        if (beeps)
            file.insert(file.begin(), "--beeps");
        ASSERT_EQ(runProgram(SATBEEP_CSV_PROGRAM, file, dir.path()).status, 0);
        // Each record's UTC times after the gap 320 ms on (rows have a
        // time_s and time_utc, beeps a start_s and start_utc, end_utc).
        std::istringstream records(readWholeFile(dir.file(beeps ? "kept-beeps.csv" : "kept.csv")));
        std::string expected, line;
        std::size_t moved = 0, seconds = 0;
        std::vector<std::size_t> utc;
        for (bool header = true; std::getline(records, line); header = false) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string f; std::getline(split, f, ',');)
                fields.push_back(f);
            for (std::size_t i = 0; header && i < fields.size(); i++) {
                if (fields[i] == "time_s" || fields[i] == "start_s")
                    seconds = i;
                if (fields[i].find("_utc") != std::string::npos)
                    utc.push_back(i);
            }
            if (!header && std::stod(fields[seconds]) >= kFirstLost * 0.032 - 1e-9) {
                for (std::size_t i : utc)
                    fields[i] = laterUtc(fields[i], 320);
                moved++;
            }
            for (std::size_t i = 0; i < fields.size(); i++)
                expected += (i > 0 ? "," : "") + fields[i];
            expected += "\n";
        }
        ASSERT_GT(moved, 0u);

        const int port = freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        std::vector<std::string> args = {
            "--udp", "127.0.0.1:" + std::to_string(port), "--rate", "8000", "--start", start, "256", "9"};
        if (beeps)
            args.insert(args.begin(), "--beeps");
        LiveProcess live(args, dir.file("live"), program());
        ASSERT_TRUE(live.awaitLines(1)) << console(live.errors());
        const Sender sender("127.0.0.1", port);
        const auto begin = std::chrono::steady_clock::now();
        for (std::size_t d = 0; d * kDatagram < raw.size(); d++) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(32 * (d + 1)));
            if (d < kFirstLost || d >= kFirstLost + kLost)
                sender.send(raw.data() + d * kDatagram, std::min(kDatagram, raw.size() - d * kDatagram));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        live.sendSignal(SIGINT);
        EXPECT_EQ(live.waitWithInputOpen(), 0);
        EXPECT_EQ(console(live.received()), console(expected));
        const std::regex said("satbeep-live: start 2026-12-24T10:15:00Z, from --start\n"
                              "satbeep-live: UDP: the datagrams after 1.504 s of audio came 0.320 s late \\(10 "
                              "datagrams missing\\), beyond the arrivals' jitter bound of 0.0[0-9][0-9] s: time_utc "
                              "after them is moved on by it\n"
                              "satbeep-live: UDP: 1 gap in the arrival times, 0.320 s in all\n");
        EXPECT_TRUE(std::regex_match(console(live.errors()), said)) << console(live.errors());
    }
}

TEST_P(LiveEnds, StartNowIsWhenTheFirstBytesArrive)
{
    LiveProcess live({"--start", "now", "--report", "pass", "256", "9"}, dir.file("live"), program());
    ASSERT_TRUE(awaitFile(dir.file("live/pass.tlm"), reportUpToChunk(readWholeFile(dir.file("pass.tlm")), 0)));
    const auto before = std::chrono::system_clock::now();
    live.feed(bytes, 5);
    EXPECT_EQ(live.wait(), 0);
    const auto after = std::chrono::system_clock::now();
    // One start for every row: time_utc less time_s, to the rounding of a millisecond.
    const std::string errors = console(live.errors());
    const std::string prefix = "satbeep-live: start ";
    ASSERT_EQ(errors.rfind(prefix, 0), 0u) << errors;
    EXPECT_NE(errors.find(", from the arrival of the first bytes (--start now)\n"), std::string::npos) << errors;
    const std::optional<UnixNanoseconds> start =
        parseIsoInstant(errors.substr(prefix.size(), errors.find(',') - prefix.size()));
    ASSERT_TRUE(start) << errors;
    const auto ns = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    };
    EXPECT_GE(*start, ns(before) - 1000000);
    EXPECT_LE(*start, ns(after));
    std::istringstream rows(live.received());
    std::string line;
    std::getline(rows, line);
    int count = 0;
    while (std::getline(rows, line)) {
        const std::string timeS = line.substr(0, line.find(','));
        const std::string utc = line.substr(timeS.size() + 1, line.find(',', timeS.size() + 1) - timeS.size() - 1);
        const std::optional<UnixNanoseconds> at = parseIsoInstant(utc);
        ASSERT_TRUE(at) << line;
        EXPECT_NEAR(static_cast<double>(*at - *start) / 1e9, std::stod(timeS), 0.0006) << line;
        count++;
    }
    EXPECT_GT(count, 5);
    // The report is satbeep's, whatever the time.
    EXPECT_EQ(readWholeFile(dir.file("live/pass.tlm")), readWholeFile(dir.file("pass.tlm")));
}

INSTANTIATE_TEST_SUITE_P(Programs, LiveEnds, ::testing::ValuesIn(kLivePrograms),
                         [](const ::testing::TestParamInfo<LiveProgram>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
