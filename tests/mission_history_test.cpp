// The history's merge: every beep in the order a sort of them all gives,
// with a recording read only once the merge has reached its start.
#include "mission_history.h"
#include "output_parts.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <tuple>
#include <vector>

namespace {

struct Mission {
    std::vector<KeptRecording> recordings;
    std::vector<DecodedRecording> decoded;
};

// Recordings of 0 to 6 beeps, starting within a few minutes of each other
// (so that many overlap, some at the same instant), one in five undated.
Mission randomMission(std::mt19937& random, std::size_t count)
{
    Mission m;
    for (std::size_t r = 0; r < count; r++) {
        KeptRecording k;
        k.path = "pass-" + std::to_string(random() % 1000) + "-" + std::to_string(r) + ".wav";
        if (random() % 5 != 0)
            k.start.instant = static_cast<UnixNanoseconds>(random() % 8) * 30000000000LL;
        DecodedRecording d;
        d.sampleRate = random() % 2 ? 8000 : 11025;
        d.n = 256;
        // A first beep in the first chunk ties with other recordings' starts.
        std::int64_t chunk = random() % 3 == 0 ? 1 : 1 + random() % 100;
        for (std::int64_t b = 1; b <= static_cast<std::int64_t>(random() % 7); b++) {
            d.beeps.push_back({b, chunk, chunk + 2, "1000.00", std::to_string(b) + ".00", "10.0"});
            chunk += 3 + random() % 400;
        }
        d.chunks = chunk;
        m.recordings.push_back(k);
        m.decoded.push_back(d);
    }
    std::sort(m.recordings.begin(), m.recordings.end(),
              [](const KeptRecording& a, const KeptRecording& b) { return a.path < b.path; });
    return m;
}

using BeepKey = std::tuple<std::string, std::int64_t>;

TEST(MissionHistory, MergesInTheOrderOfASortReadingEachRecordingAtItsStart)
{
    std::mt19937 random(20270104);
    for (int trial = 0; trial < 200; trial++) {
        const Mission m = randomMission(random, 1 + random() % 12);
        std::vector<MissionBeep> all;
        for (std::size_t r = 0; r < m.recordings.size(); r++) {
            for (const HistoryBeep& b : m.decoded[r].beeps)
                all.push_back(missionBeep(m.recordings[r].path, m.recordings[r].start, m.decoded[r], b));
        }
        std::sort(all.begin(), all.end(), [](const MissionBeep& a, const MissionBeep& b) {
            return std::make_tuple(!a.instant, a.instant.value_or(0), a.recording, a.beep.beep) <
                   std::make_tuple(!b.instant, b.instant.value_or(0), b.recording, b.beep.beep);
        });
        std::vector<BeepKey> expected;
        for (const MissionBeep& b : all)
            expected.emplace_back(b.recording, b.beep.beep);

        std::vector<BeepKey> merged;
        std::vector<int> reads(m.recordings.size(), 0);
        std::optional<UnixNanoseconds> lastOut;
        bool undatedOut = false;
        mergeMissionBeeps(
            m.recordings,
            [&](std::size_t r) {
                reads[r]++;
                // Nothing at or after its start has gone out yet, nor too
                // long before it: the beeps between are of open recordings.
                if (m.recordings[r].start.instant) {
                    EXPECT_FALSE(undatedOut);
                    if (lastOut) {
                        EXPECT_LT(*lastOut, *m.recordings[r].start.instant) << m.recordings[r].path;
                    }
                }
                return m.decoded[r];
            },
            [&](const MissionBeep& b) {
                merged.emplace_back(b.recording, b.beep.beep);
                if (b.instant)
                    lastOut = b.instant;
                else
                    undatedOut = true;
            });
        ASSERT_EQ(merged, expected) << "trial " << trial;
        EXPECT_EQ(reads, std::vector<int>(m.recordings.size(), 1));
    }
}

TEST(MissionHistory, HoldsOnlyTheRecordingsThatOverlap)
{
    // A year of ten-minute passes, one an hour, none overlapping: each is
    // read after the one before it has gone out whole.
    Mission m;
    for (int r = 0; r < 2000; r++) {
        char name[32];
        std::snprintf(name, sizeof name, "pass-%05d.wav", r);
        m.recordings.push_back({name, {static_cast<UnixNanoseconds>(r) * 3600000000000LL, "name"}});
        DecodedRecording d;
        d.sampleRate = 11025;
        d.n = 256;
        for (std::int64_t b = 1; b <= 3; b++)
            d.beeps.push_back({b, b * 100, b * 100 + 2, "1000.00", "1.00", "10.0"});
        m.decoded.push_back(d);
    }
    std::size_t read = 0, out = 0, mostHeld = 0;
    mergeMissionBeeps(
        m.recordings,
        [&](std::size_t r) {
            read++;
            return m.decoded[r];
        },
        [&](const MissionBeep&) {
            out++;
            mostHeld = std::max(mostHeld, read * 3 - out);
        });
    EXPECT_EQ(out, 6000u);
    // The one recording being written out, and none ahead of it.
    EXPECT_LE(mostHeld, 3u);
}

// The picture's temperature grid: every multiple of its step from a degree
// below the coolest beep to a degree above the warmest, both ends drawn;
// steps of 5 degrees up to a range of 40, 10 up to 100, then 20.
TEST(MissionHistory, ThePictureLabelsEveryStepOfItsTemperatures)
{
    const struct {
        std::vector<const char*> celsius;
        std::vector<const char*> labels;  // all of them
    } cases[] = {
        // -5 (a degree below -3.5, floored) to 20 (18.5 up to 19, one more).
        {{"-3.50", "18.50", "7.25"}, {"-5", "0", "5", "10", "15", "20"}},
        // A range of 40 (-1 to 39) in fives; of 41 (-1 to 40) in tens.
        {{"0.50", "37.50"}, {"0", "5", "10", "15", "20", "25", "30", "35"}},
        {{"0.50", "38.50"}, {"0", "10", "20", "30", "40"}},
        // 100 (-1 to 99) in tens, 101 in twenties.
        {{"0.50", "97.50"}, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        {{"0.50", "98.50"}, {"0", "20", "40", "60", "80", "100"}},
    };
    DecodedRecording d;
    d.sampleRate = 8000;
    d.n = 256;
    const RecordingStart start = {0, "name"};
    for (const auto& c : cases) {
        HistoryExtent extent;
        for (const char* celsius : c.celsius)
            extent.add(missionBeep("pass.wav", start, d, {1, 10, 12, "1000.00", celsius, "10.0"}));
        const HistoryPicture picture(extent, {1, 0, 0});
        std::vector<std::string> labels;
        const std::string& svg = picture.frame();
        const std::string anchor = " text-anchor=\"end\">";
        for (std::size_t at = svg.find(anchor); at != std::string::npos; at = svg.find(anchor, at + 1))
            labels.push_back(svg.substr(at + anchor.size(), svg.find('<', at) - at - anchor.size()));
        EXPECT_EQ(labels, std::vector<std::string>(c.labels.begin(), c.labels.end())) << c.celsius[1];
    }
}

// The outputs written in large blocks: every byte once and in order, past
// several blocks, and nothing in place until all are whole.
TEST(HistoryOutputParts, EveryByteOnceInOrderAndInPlaceOnlyWhenWhole)
{
    TempDirectory dir;
    writeWholeFile(dir.file("b.txt"), "the last history");
    OutputParts parts("satbeep-history", {dir.file("a.txt"), dir.file("b.txt")});
    std::string a, b;
    for (int i = 0; i < 40000; i++) {
        const std::string record =
            "record " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.') + "\n";
        parts.write(0, record);
        a += record;
        if (i % 3 == 0) {
            parts.write(1, record);
            b += record;
        }
    }
    ASSERT_GT(a.size(), std::size_t{2} << 20);  // past two blocks
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.txt")));
    EXPECT_EQ(readWholeFile(dir.file("b.txt")), "the last history");
    parts.commit();
    EXPECT_EQ(readWholeFile(dir.file("a.txt")), a);
    EXPECT_EQ(readWholeFile(dir.file("b.txt")), b);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files++;
    EXPECT_EQ(files, 2u);  // no part left
}

TEST(HistoryOutputParts, AFailureRemovesThePartsAndSaysWhy)
{
    TempDirectory dir;
    std::filesystem::create_directories(dir.file("out"));
    EXPECT_EXIT(
        {
            OutputParts parts("satbeep-history", {dir.file("out/a.txt"), dir.file("missing/b.txt")});
        },
        ::testing::ExitedWithCode(1), "satbeep-history: cannot create .*missing/b.txt: No such file or directory");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
}

}  // namespace
