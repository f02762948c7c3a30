// satbeep-history --watch from outside: recordings copied in slowly,
// renamed in, changed, deleted and put in a folder made meanwhile, each
// decoded once complete, the history after each the bytes of a run from
// scratch over what the folder holds then.
#include "live_process.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class HistoryWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"rec", "spare", "out", "scratch"})
            std::filesystem::create_directory(dir.file(folder));
    }

    // A pass of a few beeps in spare/, its bytes returned.
    std::string pass(const std::string& name, const char* seed)
    {
        EXPECT_EQ(
            runProgram(SATBEEP_SYNTH_PROGRAM, {"--quiet", "--seed", seed, "--beeps", "4", "spare/" + name}, dir.path())
                .status,
            0);
        return readWholeFile(dir.file("spare/" + name));
    }

    // What a run from scratch over rec/ writes, against the watch's history.
    std::string scratch()
    {
        std::filesystem::remove_all(dir.file("scratch"));
        const ProgramRun run =
            runProgram(SATBEEP_HISTORY_PROGRAM, {"-j", "2", "--out", "../scratch", "256", "9", "."}, dir.file("rec"));
        return run.status == 0 ? history("scratch") : "scratch run failed: " + run.errors;
    }
    std::string history(const std::string& folder) const
    {
        std::string all;
        for (const char* name : {"history-beeps.csv", "history-beeps.jsonl", "history.svg", "history-errors.csv"})
            all += readWholeFile(dir.file(folder + "/" + name)) + "\n--\n";
        return all;
    }

    // Waits up to 20 s for the watch's history to be that of a run from
    // scratch, which is looked at again each time.
    bool awaitScratch()
    {
        for (int i = 0; i < 40; i++) {
            if (history("out") == scratch())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }

    static std::size_t beepsOf(const std::string& history, const std::string& name)
    {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = history.find("\"" + name + "\"", at)) != std::string::npos; at++)
            count++;
        return count;
    }

    TempDirectory dir;
};

TEST_F(HistoryWatch, EachRecordingIsDecodedOnceCompleteAsARunFromScratchWould)
{
    const std::string first = pass("a.wav", "41");
    const std::string second = pass("b.wav", "42");
    const std::string changed = pass("a2.wav", "43");
    const std::string third = pass("c.wav", "44");
    const std::string fourth = pass("d.wav", "45");
    // A recording there before the watch, written within the settle time.
    writeWholeFile(dir.file("rec/early.wav"), third);
    LiveProcess watch({"--watch", "--settle", "3", "-j", "2", "--out", "../out", "256", "9", "."}, dir.file("rec"),
                      SATBEEP_HISTORY_PROGRAM);
    ASSERT_TRUE(watch.awaitLines(1)) << watch.errors();
    EXPECT_NE(watch.errors().find("satbeep-history: watching . for new recordings"), std::string::npos)
        << watch.errors();
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./early.wav"), 4u);

    // Copied in over 20 s, the file kept open: never decoded half.
    {
        std::ofstream slow(dir.file("rec/a.wav"), std::ios::binary);
        const std::size_t piece = first.size() / 20 + 1;
        for (std::size_t at = 0; at < first.size(); at += piece) {
            slow.write(first.data() + at, static_cast<std::streamsize>(std::min(piece, first.size() - at)));
            slow.flush();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./a.wav"), 0u) << at;
        }
    }
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./a.wav"), 4u);

    // Renamed in whole, changed in place, deleted, and a folder made with a
    // recording in it: the history follows each.
    std::filesystem::rename(dir.file("spare/b.wav"), dir.file("rec/b.wav"));
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./b.wav"), 4u);
    writeWholeFile(dir.file("rec/a.wav"), changed);
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    std::filesystem::remove(dir.file("rec/b.wav"));
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./b.wav"), 0u);
    std::filesystem::create_directory(dir.file("rec/sub"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    writeWholeFile(dir.file("rec/sub/d.wav"), fourth);
    ASSERT_TRUE(awaitScratch()) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "./sub/d.wav"), 4u);

    // Each pass said its line; SIGTERM ends the watch with status 0.
    ASSERT_TRUE(watch.awaitCatching(SIGTERM));
    watch.sendSignal(SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.errors();
    EXPECT_NE(watch.errors().find("satbeep-history: stopped watching\n"), std::string::npos) << watch.errors();
    const std::string said = watch.received();
    EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 6) << said;
    EXPECT_EQ(said.substr(said.rfind('\n', said.size() - 2) + 1),
              "../out/history-beeps.csv: 12 beeps from 3 recordings (1 decoded now)\n")
        << said;
}

// A recording named alone is watched through its folder, for its name only.
TEST_F(HistoryWatch, ARecordingNamedAloneIsWatchedForItsNameOnly)
{
    const std::string first = pass("a.wav", "46");
    const std::string second = pass("b.wav", "47");
    writeWholeFile(dir.file("rec/a.wav"), first);
    LiveProcess watch({"--watch", "--settle", "1", "--out", "../out", "256", "9", "a.wav"}, dir.file("rec"),
                      SATBEEP_HISTORY_PROGRAM);
    // The first pass waits out the settle time of a file written just now.
    ASSERT_TRUE(watch.awaitLines(2)) << watch.errors();
    // Another recording beside it is no part of this history.
    writeWholeFile(dir.file("rec/b.wav"), second);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string before = watch.received();
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 2) << before;
    // It changing is.
    writeWholeFile(dir.file("rec/a.wav"), second);
    ASSERT_TRUE(watch.awaitLines(3)) << watch.errors();
    EXPECT_EQ(beepsOf(readWholeFile(dir.file("out/history-beeps.jsonl")), "a.wav"), 4u);
    watch.sendSignal(SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.errors();
    const std::string said = watch.received();
    EXPECT_EQ(said.substr(said.rfind('\n', said.size() - 2) + 1),
              "../out/history-beeps.csv: 4 beeps from 1 recordings (1 decoded now)\n");
}

TEST_F(HistoryWatch, RefusesWhatItCannotDo)
{
    // --settle goes with --watch, and takes a time it can wait.
    for (const auto& [args, line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--settle", "3", "256", "9", "rec"},
              "satbeep-history: --settle says when a file that appears while watching is complete: it goes with "
              "--watch\n"},
             {{"--watch", "--settle", "0.05", "256", "9", "rec"},
              "satbeep-history: --settle takes a number of seconds from 0.1 to 86400, not '0.05'\n"},
             {{"--watch", "--settle", "x", "256", "9", "rec"},
              "satbeep-history: --settle takes a number of seconds from 0.1 to 86400, not 'x'\n"},
             {{"--watch", "256", "9", "missing"}, "satbeep-history: missing: no such file or folder\n"},
             {{"-j", "3x", "256", "9", "rec"},
              "satbeep-history: -j takes a number of processes from 1 to 1024, not '3x'\n"},
         }) {
        const ProgramRun run = runProgram(SATBEEP_HISTORY_PROGRAM, args, dir.path());
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_EQ(run.errors, line);
        EXPECT_EQ(run.output, "");
    }
}

}  // namespace
