// SATBEEP.COM, the real DOS program, in DOSBox against satbeep-dos, its
// host double: every run the program tests make of satbeep-dos, and a table
// of cases of its own, replayed in one DOSBox session and compared byte for
// byte (console, exit status, and every file each run leaves).
#include "beacon_pass.h"
#include "noise_survey.h"
#include "run_program.h"
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
    std::string origin;  // "program tests" or "own table"
    std::vector<std::string> args;
    replay::Files in;
    std::map<std::string, std::string> out;  // upper-case name, bytes
    std::string output;
    int status = -1;
    std::string dosFolder;  // where it ran in DOSBox, empty when it could not
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isDosNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("-~!#$&'(){}@^", c) != nullptr;
}

// An 8.3 name (a folder's with a slash after it); names beginning with "_"
// are the harness's own.
bool isDosFileName(const std::string& path)
{
    const std::string name = !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && base[0] != '_' &&
           std::all_of(base.begin(), base.end(), isDosNameChar) &&
           std::all_of(extension.begin(), extension.end(), isDosNameChar);
}

// What COMMAND.COM passes through unchanged: no blanks, no redirection, no
// batch variables, printable ASCII.
bool isDosArgument(const std::string& a)
{
    return !a.empty() && std::all_of(a.begin(), a.end(),
                                     [](char c) { return c > ' ' && c < 127 && std::strchr("<>|%\"", c) == nullptr; });
}

// Whether DOS can carry a case: its arguments, and 8.3 names for the files
// the program opens (the base name with its extensions). Files of the
// folder with other names are none of the program's business; they are
// left out of the replay on both sides.
bool replayable(Case& c)
{
    std::size_t tail = 0;
    for (const std::string& a : c.args) {
        if (!isDosArgument(a))
            return false;
        tail += a.size() + 1;
    }
    if (tail > 110)
        return false;
    if (c.args.size() >= 3 && !isDosFileName(c.args[0] + ".wav"))
        return false;
    std::erase_if(c.in, [](const auto& file) { return !isDosFileName(file.first); });
    std::erase_if(c.out, [](const auto& file) { return !isDosFileName(file.first); });
    std::vector<std::string> inNames;
    for (const auto& [name, bytes] : c.in)
        inNames.push_back(upper(name));
    std::sort(inNames.begin(), inNames.end());
    return std::adjacent_find(inNames.begin(), inNames.end()) == inNames.end();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// A file's name, or a folder's with a slash after it.
std::string entryName(const fs::directory_entry& entry)
{
    return entry.path().filename().string() + (entry.is_directory() ? "/" : "");
}

// A file's bytes; a folder has none.
std::string contentsOf(const fs::directory_entry& entry)
{
    return entry.is_directory() ? std::string() : readWholeFile(entry.path().string());
}

std::vector<Case> loadRecorded(const fs::path& root, const std::string& origin)
{
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(root))
        runs.push_back(entry.path());
    std::sort(runs.begin(), runs.end());
    std::vector<Case> cases;
    for (const fs::path& run : runs) {
        Case c;
        c.origin = origin;
        c.args = lines(readWholeFile((run / "args").string()));
        for (const auto& entry : fs::directory_iterator(run / "in"))
            c.in.emplace_back(entryName(entry), contentsOf(entry));
        for (const auto& entry : fs::directory_iterator(run / "out"))
            c.out[upper(entryName(entry))] = contentsOf(entry);
        c.output = readWholeFile((run / "stdout").string());
        c.status = std::atoi(readWholeFile((run / "status").string()).c_str());
        cases.push_back(c);
    }
    return cases;
}

// While it lives, satbeep-dos's runs are recorded into `record`.
class RecordedRuns {
public:
    explicit RecordedRuns(const std::string& record)
    {
        setenv("SATBEEP_RECORD_PROGRAM", SATBEEP_DOS_PROGRAM, 1);
        setenv("SATBEEP_RECORD_DIR", record.c_str(), 1);
    }
    ~RecordedRuns()
    {
        unsetenv("SATBEEP_RECORD_PROGRAM");
        unsetenv("SATBEEP_RECORD_DIR");
    }
};

void writeRecording(const std::string& path, int bits, std::int32_t rate, const WavLayout& layout)
{
    PassPlan plan;
    plan.sampleRate = rate;
    plan.bitsPerSample = bits;
    plan.leadInSeconds = 0.3;
    plan.gapSeconds = 0.25;
    plan.tailSeconds = 0.3;
    plan.beepSeconds = 0.12;
    plan.snrDb = 6;
    plan.temperatures = {-20, 0, 25, 60};
    ASSERT_EQ(writeWav(path, synthesisePass(plan).samples, rate, bits, layout), "");
}

// Runs on a recording of this base name are replayed with a tab, not a
// blank, between the base name and the FFT length: DOS separates
// arguments by either.
const char kTabbedBase[] = "TABBED";

// The DOS program's own table: every FFT length from 1 to beyond 16 bits,
// the thresholds a text-to-number conversion can stumble on, the WAV layouts
// recorders write, 8- and 16-bit samples.
void runOwnTable()
{
    const std::vector<std::string> lengths = {
        "1",    "2",    "3",    "4",    "8",    "16",    "64",    "128",   "256",   "300", "512", "1000",  "1024",
        "1025", "2047", "2048", "4095", "4096", "32767", "32768", "65536", "70000", "-5",  "abc", "0x100", "+256"};
    const std::vector<std::string> thresholds = {"12",
                                                 "inf",
                                                 "-inf",
                                                 "INFINITY",
                                                 "nan",
                                                 "-nan",
                                                 "NaN(12)",
                                                 "nan(",
                                                 "0x1.8p3",
                                                 "0X10",
                                                 "1e1",
                                                 "12abc",
                                                 "-3",
                                                 "0",
                                                 "-0",
                                                 "1e39",
                                                 "-1e39",
                                                 "3.4028235e38",
                                                 "0x1p-149",
                                                 "abc",
                                                 "+7.5",
                                                 ".5e1",
                                                 "1e-50",
                                                 "12.000000000000000000000000000001",
                                                 "0x1.fffffep127",
                                                 "1e"};
    for (int bits : {8, 16}) {
        TempDirectory dir;
        const std::string base = bits == 8 ? "REC8" : "rec16";
        writeRecording(dir.file(base + ".wav"), bits, bits == 8 ? 11025 : 8000, {});
        for (const std::string& n : lengths)
            runProgram(SATBEEP_DOS_PROGRAM, {base, n, "12"}, dir.path());
        for (const std::string& t : thresholds)
            runProgram(SATBEEP_DOS_PROGRAM, {base, "256", t}, dir.path());
        // Thresholds set exactly on measured SNRs, and one float below:
        // there the last bit of the arithmetic decides whether a row is written.
        for (const char* n : {"128", "256", "1024"}) {
            Recording measured;
            ASSERT_EQ(measured.open(dir.file(base + ".wav"), static_cast<WordInt>(std::atoi(n))), "");
            NoiseSurvey survey;
            ASSERT_EQ(surveyNoise(measured, survey), "");
            std::vector<float> snrs = survey.inBandSnrs;
            std::sort(snrs.begin(), snrs.end());
            ASSERT_GE(snrs.size(), 4u);
            for (std::size_t i : {std::size_t{0}, snrs.size() / 2, snrs.size() - 1}) {
                for (float t : {snrs[i], std::nextafter(snrs[i], -HUGE_VALF)}) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(t));
                    runProgram(SATBEEP_DOS_PROGRAM, {base, n, text}, dir.path());
                }
            }
        }
        // The longest 8.3 base name at the heap's tightest length.
        writeRecording(dir.file("ABCDEFGH.wav"), bits, 11025, {});
        runProgram(SATBEEP_DOS_PROGRAM, {"ABCDEFGH", "2048", "12"}, dir.path());
        runProgram(SATBEEP_DOS_PROGRAM, {"ABCDEFGH", "1024", "12", "extra", "args"}, dir.path());
        writeRecording(dir.file(std::string(kTabbedBase) + ".wav"), bits, 11025, {});
        runProgram(SATBEEP_DOS_PROGRAM, {kTabbedBase, "256", "12"}, dir.path());
        for (const WavLayout layout :
             {WavLayout{18, ListChunk::None, false}, WavLayout{40, ListChunk::None, false},
              WavLayout{16, ListChunk::BeforeData, false}, WavLayout{16, ListChunk::AfterData, false},
              WavLayout{16, ListChunk::None, true}, WavLayout{40, ListChunk::BeforeData, true}}) {
            TempDirectory layoutDir;
            writeRecording(layoutDir.file("LAYOUT.wav"), bits, 22050, layout);
            runProgram(SATBEEP_DOS_PROGRAM, {"LAYOUT", "512", "9"}, layoutDir.path());
        }
    }
}

// A tiny DOS program that clears (or sets) the coprocessor bit of the
// BIOS equipment word at 0040:0010, which INT 11h reports.
std::string equipmentPatch(bool coprocessor)
{
    const unsigned char clear[] = {0x1e, 0xb8, 0x40, 0x00, 0x8e, 0xd8, 0x80, 0x26, 0x10,
                                   0x00, 0xfd, 0x1f, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
    const unsigned char set[] = {0x1e, 0xb8, 0x40, 0x00, 0x8e, 0xd8, 0x80, 0x0e, 0x10,
                                 0x00, 0x02, 0x1f, 0xb8, 0x00, 0x4c, 0xcd, 0x21};
    return coprocessor ? std::string(reinterpret_cast<const char*>(set), sizeof set)
                       : std::string(reinterpret_cast<const char*>(clear), sizeof clear);
}

const char kStatusLines[] = "if errorlevel 2 goto two\r\nif errorlevel 1 goto one\r\necho 0>_RC.TXT\r\ngoto end\r\n"
                            ":one\r\necho 1>_RC.TXT\r\ngoto end\r\n:two\r\necho 2>_RC.TXT\r\n:end\r\n";

class DosProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        work = new TempDirectory;
        const std::string recordProgramTests = work->file("program-tests");
        const std::string recordOwn = work->file("own");
        fs::create_directories(recordProgramTests);
        fs::create_directories(recordOwn);
        {
            // The program tests' runs of satbeep-dos.
            RecordedRuns recording(recordProgramTests);
            const ProgramRun r =
                runProgram(SATBEEP_PROGRAM_TESTS, {"--gtest_filter=*/satbeep_dos:BuildsAgree.*"}, work->path());
            programTestsStatus = r.status;
        }
        {
            RecordedRuns recording(recordOwn);
            runOwnTable();
        }
        cases = new std::vector<Case>(loadRecorded(recordProgramTests, "program tests"));
        for (Case& c : loadRecorded(recordOwn, "own table"))
            cases->push_back(c);

        // The DOS tree: the program, one folder per case with its own batch
        // file, and one batch file that calls them all.
        const fs::path drive = work->file("drive");
        fs::create_directories(drive);
        fs::copy_file(SATBEEP_COM_IMAGE, drive / "SATBEEP.COM");
        std::string all = "@echo off\r\n";
        int number = 0;
        for (Case& c : *cases) {
            if (!replayable(c))
                continue;
            char folder[16];
            std::snprintf(folder, sizeof folder, "K%05d", ++number);
            c.dosFolder = folder;
            fs::create_directories(drive / folder);
            for (const auto& [name, bytes] : c.in) {
                if (name.back() == '/')
                    fs::create_directory(drive / folder / name.substr(0, name.size() - 1));
                else
                    writeWholeFile((drive / folder / name).string(), bytes);
            }
            std::string command = "\\SATBEEP.COM";
            for (std::size_t i = 0; i < c.args.size(); i++)
                command += (i == 1 && c.args[0] == kTabbedBase ? "\t" : " ") + c.args[i];
            writeWholeFile((drive / folder / "_RUN.BAT").string(),
                           "@echo off\r\n" + command + " >_OUT.TXT\r\n" + kStatusLines);
            all += std::string("cd \\") + folder + "\r\ncall _RUN.BAT\r\n";
        }
        // Without a coprocessor, last: the equipment word is patched around it.
        fs::create_directories(drive / "NOFPU");
        writeWholeFile((drive / "NOFPU" / "_CLEAR.COM").string(), equipmentPatch(false));
        writeWholeFile((drive / "NOFPU" / "_SET.COM").string(), equipmentPatch(true));
        writeWholeFile((drive / "NOFPU" / "_RUN.BAT").string(),
                       std::string("@echo off\r\n_CLEAR.COM\r\n\\SATBEEP.COM pass 256 12 >_OUT.TXT\r\n") +
                           kStatusLines + "_SET.COM\r\n");
        all += "cd \\NOFPU\r\ncall _RUN.BAT\r\ncd \\\r\n";
        writeWholeFile((drive / "ALL.BAT").string(), all);

        const std::string conf = work->file("dosbox.conf");
        writeWholeFile(conf, "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncore=dynamic\ncycles=max\n"
                             "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
                             "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
                             "[joystick]\njoysticktype=none\n[serial]\nserial1=disabled\nserial2=disabled\n"
                             "[autoexec]\nmount c \"" +
                                 drive.string() + "\"\nc:\ncall \\ALL.BAT\nexit\n");
        // Unattended: no window, no sound, and a home of its own, so that no
        // configuration of the machine's user comes into the session.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const char* home = std::getenv("HOME");
        const std::string savedHome = home != nullptr ? home : "";
        setenv("HOME", work->path().c_str(), 1);
        dosboxStatus = runProgram("/usr/bin/timeout", {"1500", DOSBOX_PROGRAM, "-conf", conf}, work->path()).status;
        if (home != nullptr)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        driveRoot = new fs::path(drive);
    }

    static void TearDownTestSuite()
    {
        delete cases;
        delete driveRoot;
        delete work;
    }

    // The files a case's run left in its DOS folder, by upper-case name.
    static std::map<std::string, std::string> filesLeft(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(*driveRoot / folder)) {
            const std::string name = entryName(entry);
            if (name[0] != '_')
                files[upper(name)] = contentsOf(entry);
        }
        return files;
    }

    static void expectReplaysAgree(const std::string& origin, std::size_t atLeast)
    {
        ASSERT_EQ(dosboxStatus, 0) << "DOSBox did not finish the session";
        std::size_t replayed = 0;
        std::size_t skipped = 0;
        for (const Case& c : *cases) {
            if (c.origin != origin)
                continue;
            if (c.dosFolder.empty()) {
                skipped++;
                if (std::getenv("SATBEEP_LIST_LEFT_OUT") != nullptr) {
                    std::string commandLine;
                    for (const std::string& a : c.args)
                        commandLine += " [" + a + "]";
                    std::printf("left out:%s\n", commandLine.c_str());
                }
                continue;
            }
            replayed++;
            std::string commandLine;
            for (const std::string& a : c.args)
                commandLine += " " + a;
            const fs::path folder = *driveRoot / c.dosFolder;
            const std::string status = readWholeFile((folder / "_RC.TXT").string());
            EXPECT_EQ(status.substr(0, 1), std::to_string(c.status)) << c.dosFolder << ":" << commandLine;
            EXPECT_EQ(readWholeFile((folder / "_OUT.TXT").string()), c.output) << c.dosFolder << ":" << commandLine;
            const std::map<std::string, std::string> left = filesLeft(c.dosFolder);
            EXPECT_EQ(left.size(), c.out.size()) << c.dosFolder << ":" << commandLine;
            for (const auto& [name, bytes] : c.out) {
                const auto it = left.find(name);
                if (it == left.end())
                    ADD_FAILURE() << c.dosFolder << ":" << commandLine << ": no " << name;
                else
                    EXPECT_EQ(it->second, bytes) << c.dosFolder << ":" << commandLine << ": " << name;
            }
            if (HasFailure())
                return;
        }
        std::printf("%zu runs replayed in DOSBox, %zu left out (names or arguments DOS cannot carry)\n", replayed,
                    skipped);
        EXPECT_GE(replayed, atLeast);
    }

    static inline TempDirectory* work = nullptr;
    static inline std::vector<Case>* cases = nullptr;
    static inline fs::path* driveRoot = nullptr;
    static inline int programTestsStatus = -1;
    static inline int dosboxStatus = -1;
};

TEST_F(DosProgram, AgreesWithItsHostDoubleOnEveryProgramTestRun)
{
    EXPECT_EQ(programTestsStatus, 0) << "the program tests failed on satbeep-dos itself";
    expectReplaysAgree("program tests", 150);
}

TEST_F(DosProgram, AgreesWithItsHostDoubleOnItsOwnTable)
{
    expectReplaysAgree("own table", 100);
}

TEST_F(DosProgram, RefusesToStartWithoutACoprocessor)
{
    ASSERT_EQ(dosboxStatus, 0);
    const fs::path folder = *driveRoot / "NOFPU";
    EXPECT_EQ(readWholeFile((folder / "_OUT.TXT").string()),
              "SATBEEP needs a math coprocessor (a 387, or a 486DX or later)\r\n");
    EXPECT_EQ(readWholeFile((folder / "_RC.TXT").string()).substr(0, 1), "1");
    EXPECT_TRUE(filesLeft("NOFPU").empty());
}

}  // namespace
