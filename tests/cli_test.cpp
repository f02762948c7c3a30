// The built programs from outside: command lines, console bytes, exit
// statuses and report bytes, each run in a temporary directory.
#include "programs.h"
#include "run_program.h"
#include "wav_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace wavimage;

const char kBanner[] = "Korvelin 3  (KV-52)          Telemetry decoder   v1.1                     QZ8JOV";

const char kUsage[] = "Korvelin 3  (KV-52)          Telemetry decoder   v1.1                    QZ8JOV\n"
                      "Usage:\n      SATBEEP  <filename> <fftlen> <snr threshold>\n"
                      "      \t<filename> input wav file WITHOUT EXTENSION, output ext. is .TLM\n"
                      "      \t<fftlen> # of point of FFT algorithm (will be rounded to a power of 2)\n"
                      "\t\t\t   [128 to 1024 should work fine]\n"
                      "      \t<snr threshold> level for tone recognition (see below)\n"
                      "\n***** Real FFT: the SATBEEP project's own realfftf module, source file realfftf.cpp *****\n"
                      "\n                    ***SNR Threshold Adjustment***\n"
                      "1)Record a .wav with FM demodulator noise only (usefull to check level, too)\n"
                      "2)Try to increase <snr threshold> untill no data is written on TLM.OUT\n"
                      "3)Use the previous value for <snr threshold> to decode real wav record\n"
                      "\n This is a very first attempt to decode this telemtry and my first attempt\n"
                      "to use DSP techniques, I can't assure it will work fine! Version 1.1 as only\n"
                      "minor changes respect to v1.0. If you want to reach me:\n\n"
                      "The SATBEEP project, no postal address: please write by e-mail\n"
                      "satbeep@example.org (read rarely)\n"
                      "or bugs@example.org, reports@example.org; no telephone\n";

std::string reportHeader(const std::string& baseName, int n, const char* threshold)
{
    return std::string(kBanner) + "\n\nFilename: " + baseName + "\tFFTlen " + std::to_string(n) + " points\tSNRthr " +
           threshold + " dB\n\n\tFreq[Hz]\tTemp[\370C]\tSNR[dB]\t     Chunk\n";
}

std::string stars(int count)
{
    return std::string(static_cast<std::size_t>(count), '*');
}

// A recording of `chunks` chunks of n samples with a noiseless tone in the
// chunks listed (1-based chunk number, bin), silence elsewhere, and `tail`
// samples more.
Bytes toneRecording(int n, int chunks, const std::vector<std::pair<int, double>>& tones, int tail = 0, int bits = 16,
                    std::int32_t rate = 11025)
{
    Bytes samples;
    const double amplitude = bits == 8 ? 100.0 : 20000.0;
    for (int c = 1; c <= chunks; c++) {
        std::vector<Tone> inChunk;
        for (const auto& [chunk, bin] : tones)
            if (chunk == c)
                inChunk.push_back({bin, amplitude});
        appendSamples(samples, bits, static_cast<std::size_t>(n), n, inChunk);
    }
    appendSamples(samples, bits, static_cast<std::size_t>(tail), n, {});
    Format f;
    f.bitsPerSample = static_cast<std::uint16_t>(bits);
    f.sampleRate = rate;
    return simpleWav(samples, f);
}

class Cli : public ::testing::TestWithParam<Program> {
protected:
    ProgramRun run(const std::vector<std::string>& args) { return runProgram(GetParam().path, args, dir.path()); }

    // Expected text with the program's own line ends.
    std::string text(const std::string& lf) const
    {
        std::string out;
        for (char c : lf) {
            if (c == '\n')
                out += GetParam().lineEnd;
            else
                out += c;
        }
        return out;
    }

    std::string report(const std::string& baseName) const { return readWholeFile(dir.file(baseName + ".tlm")); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    void write(const std::string& name, const Bytes& bytes) const { ASSERT_TRUE(writeFile(dir.file(name), bytes)); }

    TempDirectory dir;
};

TEST_P(Cli, TooFewArgumentsPrintTheUsageText)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"pass1"}, {"pass1", "256"}}) {
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, text(kUsage));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_P(Cli, MissingInputLeavesAHeaderOnlyReport)
{
    write("pass1.tlm", Bytes(5000, 'x'));  // an earlier report is emptied
    const ProgramRun r = run({"pass1", "1000", "12.7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\nCannot open inputfile\n"));
    EXPECT_EQ(report("pass1"), text(reportHeader("pass1", 512, "13")));
}

TEST_P(Cli, ABaseNameIsUsedAsTyped)
{
    write("pass1.wav", toneRecording(256, 2, {}));
    const ProgramRun r = run({"pass1.wav", "256", "12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\nCannot open inputfile\n"));
    EXPECT_EQ(report("pass1.wav"), text(reportHeader("pass1.wav", 256, "12")));
}

TEST_P(Cli, DecodesBeepsIntoTheReport)
{
    // Chunks 15-17 and 41-42 hold tones in bins 23, 23, 24, 22 and 22 at
    // 11025 Hz (990.53, 1033.59 and 947.46 Hz); a partial chunk follows.
    write("pass1.wav", toneRecording(256, 50, {{15, 23}, {16, 23}, {17, 24}, {41, 22}, {42, 22}}, 100));
    const ProgramRun r = run({"pass1", "300", "12", "ignored", "too"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + stars(50) + "\nDone!\n"));
    EXPECT_EQ(report("pass1"), text(reportHeader("pass1", 256, "12") + "\nBeep #1\n"
                                                                       "\t990.5\t\t-14.94\t\t22.5\t\t#15\n"
                                                                       "\t990.5\t\t-14.94\t\t22.5\t\t#16\n"
                                                                       "\t1033.6\t\t-11.30\t\t22.5\t\t#17\n"
                                                                       "\nBeep #2\n"
                                                                       "\t947.5\t\t-17.98\t\t22.5\t\t#41\n"
                                                                       "\t947.5\t\t-17.98\t\t22.5\t\t#42\n"));
}

TEST_P(Cli, NoiselessBinCentredToneSnrGrowsWithN)
{
    // 1000 Hz at 8000 Hz: the window spreads the tone over the two bins on
    // each side, which count as noise; about 3 dB more per doubling of N.
    const std::pair<int, const char*> cases[] = {{128, "19.4"}, {256, "22.5"}, {512, "25.5"}, {1024, "28.5"}};
    for (const auto& [n, snr] : cases) {
        write("tone.wav", toneRecording(n, 1, {{1, n / 8.0}}, 0, 16, 8000));
        const ProgramRun r = run({"tone", std::to_string(n), "3"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(report("tone"),
                  text(reportHeader("tone", n, "3") + "\nBeep #1\n\t1000.0\t\t-14.20\t\t" + snr + "\t\t#1\n"))
            << "N=" << n;
    }
}

TEST_P(Cli, HalfwayValuesRoundToEven)
{
    // Bin 33 at 8000 Hz and N = 256 is exactly 1031.25 Hz.
    write("half.wav", toneRecording(256, 1, {{1, 33}}, 0, 16, 8000));
    EXPECT_EQ(run({"half", "256", "12"}).status, 0);
    const std::string r = report("half");
    EXPECT_NE(r.find(text("\t1031.2\t\t")), std::string::npos) << r;
}

TEST_P(Cli, SilenceAndShortRecordingsGiveNoRows)
{
    write("quiet.wav", toneRecording(256, 4, {}, 255));
    ProgramRun r = run({"quiet", "256", "-100"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + stars(4) + "\nDone!\n"));
    EXPECT_EQ(report("quiet"), text(reportHeader("quiet", 256, "-100")));

    write("short.wav", toneRecording(256, 0, {}, 255));
    r = run({"short", "256", "12"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\n\nDone!\n"));
}

TEST_P(Cli, RefusedInputsEndWithTheirMessage)
{
    Format stereo;
    stereo.channels = 2;
    Format wide;
    wide.bitsPerSample = 24;
    // A format chunk that states 14 bytes for its 16: the reader moves back
    // 2 bytes and finds no data chunk header there.
    Bytes shortFormat = simpleWav(Bytes(512, 128));
    shortFormat[16] = 14;
    const std::pair<Bytes, const char*> cases[] = {
        {shortFormat, "Error in .WAV file"},
        {Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}, "No .WAV file signature"},
        {riffWithFormat() + chunk("LIST", Bytes(4, 0)), "Error in .WAV file"},
        {riffWithFormat() + chunk("data", Bytes(512, 128), 0x80000000u), "No action"},
        {simpleWav(Bytes(512, 128), stereo), "Stereo file not allowed"},
        {simpleWav(Bytes(512, 128), wide), "Wrong # of bit per sample"},
    };
    for (const auto& [bytes, message] : cases) {
        write("bad.wav", bytes);
        const ProgramRun r = run({"bad", "256", "12"});
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + message + "\n"));
        EXPECT_EQ(report("bad"), text(reportHeader("bad", 256, "12"))) << message;
    }
    // A folder in place of the recording: Linux opens it and cannot read it;
    // DOS does not open it at all.
    ASSERT_EQ(mkdir(dir.file("folder.wav").c_str(), 0700), 0);
    const char* folderMessage = GetParam().opensFolders ? "No .WAV file signature" : "Cannot open inputfile";
    EXPECT_EQ(run({"folder", "256", "12"}).output, text(std::string(kBanner) + "\n" + folderMessage + "\n"));
    // A folder in place of the report.
    ASSERT_EQ(mkdir(dir.file("taken.tlm").c_str(), 0700), 0);
    write("taken.wav", simpleWav(Bytes(512, 128)));
    const ProgramRun taken = run({"taken", "256", "12"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_EQ(taken.output, text(std::string(kBanner) + "\nCannot create outputfile\n"));
}

// The bytes of a recording with `insert` put in at `at`.
Bytes withInserted(Bytes bytes, std::size_t at, const Bytes& insert)
{
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
    return bytes;
}

TEST_P(Cli, ASeekBeforeTheStartLeavesThePositionAlone)
{
    // A chunk after the format chunk whose length would move 100000 bytes
    // back, and a format length that would move before byte 0: the seek
    // fails, the position stays, and the next chunk header is read there,
    // the data chunk's. Both decode as the plain recording does.
    const Bytes plain = toneRecording(256, 50, {{15, 23}, {16, 23}, {41, 22}}, 100);
    write("v.wav", plain);
    const ProgramRun expected = run({"v", "256", "12"});
    ASSERT_EQ(expected.status, 0);
    const std::string expectedReport = report("v");
    ASSERT_NE(expectedReport.find("Beep #2"), std::string::npos);
    Bytes backFromTheFormat = plain;
    for (int i = 0; i < 4; i++)
        backFromTheFormat[16 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(0xffffff00u >> (8 * i));
    Bytes longChunkBack;
    putText(longChunkBack, "JUNK");
    put32(longChunkBack, static_cast<std::uint32_t>(-100000));
    const std::pair<const char*, Bytes> cases[] = {
        {"a chunk of length -100000", withInserted(plain, 36, longChunkBack)},
        {"a format length of 0xFFFFFF00", backFromTheFormat},
    };
    for (const auto& [name, bytes] : cases) {
        write("v.wav", bytes);
        const ProgramRun r = run({"v", "256", "12"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.output, expected.output) << name;
        EXPECT_EQ(report("v"), expectedReport) << name;
    }
}

TEST_P(Cli, ARecordingThroughANamedPipe)
{
    if (!GetParam().readsNamedPipes)
        GTEST_SKIP() << "no named pipes here";
    // Skips forward are read through, so a pipe gives the file's outcome; a
    // skip back fails there as one before the start does.
    Format mono16;
    mono16.bitsPerSample = 16;
    Format ext18 = mono16;
    ext18.extraBytes = 2;
    Format extensible = mono16;
    extensible.extraBytes = 24;
    const Bytes plain = toneRecording(256, 20, {{5, 23}, {6, 23}, {12, 30}});
    const Bytes samples(plain.begin() + 44, plain.end());
    const Bytes list = chunk("LIST", Bytes(300, 'm'));
    struct PipeCase {
        const char* name;
        Bytes bytes;
        Bytes asFile;  // the file with the same outcome
    } cases[] = {
        {"18-byte format", riffWithFormat(ext18) + chunk("data", samples), plain},
        {"extensible format", riffWithFormat(extensible) + chunk("data", samples), plain},
        {"LIST before the data", riffWithFormat(mono16) + list + chunk("data", samples), plain},
        {"a chunk that points back at itself",
         riffWithFormat(mono16) + chunk("LIST", {}, 0xFFFFFFF8u) + chunk("data", samples), plain},
    };
    for (const PipeCase& c : cases) {
        std::filesystem::remove(dir.file("p.wav"));
        write("p.wav", c.asFile);
        const ProgramRun expected = run({"p", "256", "12"});
        const std::string expectedReport = report("p");
        std::filesystem::remove(dir.file("p.wav"));
        ASSERT_EQ(mkfifo(dir.file("p.wav").c_str(), 0600), 0);
        std::thread writer([&] {
            std::FILE* fifo = std::fopen(dir.file("p.wav").c_str(), "wb");
            if (fifo == nullptr)
                return;
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), fifo);
            std::fclose(fifo);
        });
        const ProgramRun r = run({"p", "256", "12"});
        writer.join();
        EXPECT_EQ(r.status, expected.status) << c.name;
        EXPECT_EQ(r.output, expected.output) << c.name;
        EXPECT_EQ(report("p"), expectedReport) << c.name;
    }
}

// Ctrl-C or SIGTERM while a slow pipe holds the run up: the report keeps
// its header and every row of the samples read, as a file of just those
// samples gives, and the run says it stopped, with status 130; stopped
// before the recording's header came, the report is its own header.
TEST_P(Cli, AStoppedRunKeepsTheRowsOfWhatItRead)
{
    if (!GetParam().readsNamedPipes)
        GTEST_SKIP() << "no named pipes here";
    const int n = 256;
    const Bytes whole = toneRecording(n, 40, {{2, 23}, {3, 23}, {7, 30}, {30, 30}});
    const Bytes tenChunks(whole.begin(), whole.begin() + 44 + 10 * 2 * n);
    write("p.wav", tenChunks);
    const ProgramRun expected = run({"p", "256", "12"});
    ASSERT_EQ(expected.status, 0);
    const std::string rowsReport = report("p");
    ASSERT_GT(rowsReport.size(), text(reportHeader("p", n, "12")).size() + 20) << "rows to keep";
    std::string rowsOutput = expected.output;
    rowsOutput.replace(rowsOutput.rfind("Done!"), 5, "Stopped");

    const struct {
        int signal;
        Bytes sent;
        std::string output;
        std::string report;
    } cases[] = {
        {SIGINT, tenChunks, rowsOutput, rowsReport},
        {SIGTERM, tenChunks, rowsOutput, rowsReport},
        {SIGINT, {}, text(std::string(kBanner) + "\n\nStopped\n"), text(reportHeader("p", n, "12"))},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.signal) + " after " + std::to_string(c.sent.size()) + " bytes";
        std::filesystem::remove(dir.file("p.wav"));
        std::filesystem::remove(dir.file("p.tlm"));
        ASSERT_EQ(mkfifo(dir.file("p.wav").c_str(), 0600), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(dir.file(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0)
                _exit(127);
            execl(GetParam().path, GetParam().path, "p", "256", "12", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The pipe opens once the run has opened it to read; what is sent
        // goes in, and the pipe is held open without more until the run
        // has taken it all.
        int fifo = -1;
        for (int i = 0; i < 2000 && fifo < 0; i++) {
            fifo = open(dir.file("p.wav").c_str(), O_WRONLY | O_NONBLOCK);
            if (fifo < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(fifo, 0) << name;
        ASSERT_EQ(fcntl(fifo, F_SETFL, 0), 0);
        ASSERT_EQ(::write(fifo, c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
        int unread = 1;
        for (int i = 0; i < 2000 && unread > 0; i++) {
            ASSERT_EQ(ioctl(fifo, FIONREAD, &unread), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(unread, 0) << name << ": the run did not read it";
        // Sent again until the run ends: one that comes before the run
        // waits in its read is taken, but interrupts no read.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 400 && ended == 0; i++) {
            kill(pid, c.signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = waitpid(pid, &status, WNOHANG);
        }
        close(fifo);
        if (ended == 0)
            ended = waitpid(pid, &status, 0);
        ASSERT_EQ(ended, pid);
        ASSERT_TRUE(WIFEXITED(status)) << name << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 130) << name;
        EXPECT_EQ(readWholeFile(dir.file(".stdout")), c.output) << name;
        EXPECT_EQ(report("p"), c.report) << name;
    }
}

TEST_P(Cli, EveryTruncationEndsInItsDocumentedOutcome)
{
    // 44 header bytes, then three chunks of 16 16-bit samples, a tone in
    // chunk 2. Cut at every offset: the signature, the header checks, the
    // data chunk header, then a normal run with the whole chunks left.
    const int n = 16;
    const Bytes whole = toneRecording(n, 3, {{2, 3}});
    ASSERT_EQ(whole.size(), 44u + 3 * 2 * n);
    for (std::size_t cut = 0; cut <= whole.size(); cut++) {
        write("cut.wav", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const ProgramRun r = run({"cut", "16", "-100"});
        std::string expected;
        if (cut < 16)
            expected = "\nNo .WAV file signature\n";
        else if (cut < 44)
            expected = "\nError in .WAV file\n";
        else
            expected = "\n" + stars(static_cast<int>(cut - 44) / (2 * n)) + "\nDone!\n";
        EXPECT_EQ(r.output, text(kBanner + expected)) << "cut at " << cut << ", standard error: " << r.errors;
        EXPECT_EQ(r.status, cut < 44 ? 1 : 0) << "cut at " << cut;
        // The tone lies above the band: the report never grows past its header.
        EXPECT_EQ(report("cut"), text(reportHeader("cut", n, "-100"))) << "cut at " << cut;
    }
}

TEST_P(Cli, ThresholdsAtTheExtremes)
{
    // Chunk 2 of 3 holds a tone inside the band; the others are silent.
    write("edge.wav", toneRecording(256, 3, {{2, 23}}));
    const std::string row = "\nBeep #1\n\t990.5\t\t-14.94\t\t22.5\t\t#2\n";
    const struct {
        std::string argument;
        const char* shown;  // as the report header prints it
        bool row;
    } cases[] = {
        {"nan", "nan", false},
        {"inf", "inf", false},
        {"1e39", "inf", false},
        {"-inf", "-inf", true},
        {"-1e39", "-inf", true},
        {"1e-50", "0", true},
        {"22.4", "22", true},
        {"22.6", "23", false},
        {"twelve", "0", true},
        // More digits than any double needs, and exponents beyond 64 bits:
        // 1e50, 1 and 0 as atof reads them.
        {"1" + std::string(900, '0') + "e-850", "inf", false},
        {"0." + std::string(900, '0') + "1e901", "1", true},
        {"1e18446744073709551617", "inf", false},
        {"1e-18446744073709551617", "0", true},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run({"edge", "256", c.argument});
        EXPECT_EQ(r.status, 0) << c.argument;
        EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + stars(3) + "\nDone!\n")) << c.argument;
        EXPECT_EQ(report("edge"), text(reportHeader("edge", 256, c.shown) + (c.row ? row : ""))) << c.argument;
    }
}

TEST_P(Cli, FftLengthOutOfRangeCreatesNoReport)
{
    const std::string justAbove = std::to_string(GetParam().fftLengthMax + 1);
    for (const std::string& length : {std::string("1"), std::string("0"), std::string("-512"), std::string("none"),
                                      justAbove, std::string("4294967552")}) {
        const ProgramRun r = run({"pass1", length, "12"});
        EXPECT_EQ(r.status, 1) << length;
        EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + GetParam().fftLengthMessage + "\n")) << length;
        EXPECT_FALSE(exists("pass1.tlm")) << length;
    }
    // Nothing is cut to 16 bits: 65538 is N = 65536 or refused, never 2.
    write("pass1.wav", toneRecording(256, 1, {}));
    const ProgramRun r = run({"pass1", "65538", "12"});
    if (GetParam().fftLengthMax < 65538) {
        EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + GetParam().fftLengthMessage + "\n"));
    } else {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(report("pass1"), text(reportHeader("pass1", 65536, "12")));
    }
}

TEST_P(Cli, MemoryOutcomesByFftLength)
{
    struct MemoryCase {
        int n;
        const char* dosOutcome;  // nullptr: a normal run
    };
    const MemoryCase cases[] = {
        {1024, nullptr},
        {2048, "Error allocating memory for Sine table."},
        {4096, "Cannot allocate buffers"},
    };
    for (const MemoryCase& c : cases) {
        write("mem.wav", toneRecording(c.n, 2, {{1, c.n / 8.0}}, 0, 16, 8000));
        const ProgramRun r = run({"mem", std::to_string(c.n), "12"});
        const char* outcome = GetParam().dosHeap ? c.dosOutcome : nullptr;
        if (outcome == nullptr) {
            EXPECT_EQ(r.status, 0) << c.n;
            EXPECT_EQ(r.output, text(std::string(kBanner) + "\n**\nDone!\n")) << c.n;
        } else {
            EXPECT_EQ(r.status, 1) << c.n;
            EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + outcome + "\n")) << c.n;
            EXPECT_EQ(report("mem"), text(reportHeader("mem", c.n, "12"))) << c.n;
        }
    }
    // At N = 2048 the table allocation comes only after the header checks.
    if (GetParam().dosHeap) {
        Format stereo;
        stereo.channels = 2;
        write("mem.wav", simpleWav(Bytes(8192, 128), stereo));
        EXPECT_EQ(run({"mem", "2048", "12"}).output, text(std::string(kBanner) + "\nStereo file not allowed\n"));
    }
}

TEST_P(Cli, ChunkAndBeepNumbersBeyond16Bits)
{
    // N = 16 at 8000 Hz: bin 2 is 1000 Hz. Tones around chunk 32767 and after
    // chunk 65536, silence (no noise, so no row) everywhere else.
    const int n = 16;
    std::vector<std::pair<int, double>> tones;
    for (int c : {32766, 32767, 32768, 32770, 65537})
        tones.push_back({c, 2.0});
    write("long.wav", toneRecording(n, 65540, tones, 0, 8, 8000));
    const ProgramRun r = run({"long", "16", "-50"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + stars(65540) + "\nDone!\n"));
    const std::string row = "\t1000.0\t\t-14.20\t\t";
    const std::string body = report("long").substr(text(reportHeader("long", n, "-50")).size());
    std::string expected;
    for (const auto& [beep, chunks] :
         std::vector<std::pair<int, std::vector<int>>>{{1, {32766, 32767, 32768}}, {2, {32770}}, {3, {65537}}}) {
        expected.append("\nBeep #").append(std::to_string(beep)).append("\n");
        for (int c : chunks)
            expected.append("#").append(std::to_string(c)).append("\n");
    }
    // Compare the beep structure and the chunk numbers; the SNR is not the point.
    std::string numbers;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find('\n', at);
        std::string line = body.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(row, 0) == 0)
            numbers += line.substr(line.find('#')) + "\n";
        else
            numbers += line + "\n";
        at = end + 1;
    }
    EXPECT_EQ(numbers, expected);
}

TEST_P(Cli, AReportThatCannotBeCreated)
{
    const ProgramRun r = run({"no-such-folder/pass1", "256", "12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\nCannot create outputfile\n"));
}

TEST_P(Cli, AFailedReportWriteIsNotAnOrdinaryEnd)
{
    if (!GetParam().seesFullDevice)
        GTEST_SKIP() << "a failed write to /dev/full is not seen under Wine";
    write("full.wav", toneRecording(256, 3, {{2, 23}}));
    std::filesystem::create_symlink("/dev/full", dir.file("full.tlm"));
    const ProgramRun r = run({"full", "256", "12"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, text(std::string(kBanner) + "\n" + stars(3) + "\nError writing outputfile\n"));
}

TEST_P(Cli, BaseNamesOfAnyLength)
{
    // With 214 letters the parameter line's line feed is its 256th byte:
    // where line feeds become CR LF piece by piece, the CR ends one piece.
    for (std::size_t length : {1, 200, 213, 214, 215}) {
        const std::string name(length, 'k');
        write(name + ".wav", toneRecording(256, 2, {{2, 23}}));
        const ProgramRun r = run({name, "256", "12"});
        EXPECT_EQ(r.status, 0) << length;
        EXPECT_EQ(report(name), text(reportHeader(name, 256, "12") + "\nBeep #1\n\t990.5\t\t-14.94\t\t22.5\t\t#2\n"))
            << length;
        std::filesystem::remove(dir.file(name + ".wav"));
        std::filesystem::remove(dir.file(name + ".tlm"));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Cli, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
