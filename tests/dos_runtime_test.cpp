// The DOS program's streams and heap, run on the host over POSIX calls in
// place of INT 21h: reads, seeks and the end-of-file indicator as glibc's
// streams give them (where the DOS run time differs on purpose, as it
// says), buffered writes and their failures, and the heap's budget.
#include "dos_streams.h"
#include "heap.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One step on an input stream: a read of `count` bytes, or a seek.
struct Step {
    enum { Read, Seek } kind;
    long amount;
    int origin = SEEK_CUR;
};

struct Observed {
    std::vector<std::string> reads;
    std::vector<int> seekResults;
    std::vector<bool> ends;

    bool operator==(const Observed&) const = default;
};

Observed withGlibc(const std::string& path, const std::vector<Step>& steps)
{
    Observed o;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (const Step& s : steps) {
        if (s.kind == Step::Read) {
            std::string bytes(static_cast<std::size_t>(s.amount), '\0');
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            o.reads.push_back(bytes);
        } else {
            o.seekResults.push_back(std::fseek(f, s.amount, s.origin) == 0 ? 0 : -1);
        }
        o.ends.push_back(std::feof(f) != 0);
    }
    std::fclose(f);
    return o;
}

Observed withDosStream(const std::string& path, const std::vector<Step>& steps)
{
    Observed o;
    std::FILE* f = openStream(path.c_str(), "rb");
    for (const Step& s : steps) {
        if (s.kind == Step::Read) {
            std::string bytes(static_cast<std::size_t>(s.amount), '\0');
            bytes.resize(dos_stream::read(f, bytes.data(), bytes.size()));
            o.reads.push_back(bytes);
        } else {
            o.seekResults.push_back(dos_stream::seek(f, s.amount, s.origin));
        }
        o.ends.push_back(dos_stream::atEnd(f));
    }
    closeStream(f);
    return o;
}

std::string testBytes(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; i++)
        bytes += static_cast<char>(i * 7 + i / 256);
    return bytes;
}

TEST(DosRuntime, ReadsAndSeeksAsGlibcStreams)
{
    TempDirectory dir;
    const std::string path = dir.file("data.bin");
    writeWholeFile(path, testBytes(1500));
    const std::vector<std::vector<Step>> table = {
        // The header stage's pattern: 36 bytes, the format skip, chunk headers.
        {{Step::Read, 36}, {Step::Seek, 2}, {Step::Read, 8}, {Step::Seek, 100}, {Step::Read, 8}},
        // Reads across the 512-byte buffer and larger than it.
        {{Step::Read, 500}, {Step::Read, 30}, {Step::Read, 1000}, {Step::Read, 10}},
        // A whole read to the very end, then one more.
        {{Step::Read, 1500}, {Step::Read, 1}, {Step::Read, 1}},
        // Backwards within and beyond the buffer; to the start.
        {{Step::Read, 700}, {Step::Seek, -600}, {Step::Read, 20}, {Step::Seek, -120}, {Step::Read, 4}},
        // Past the end succeeds, and the read there finds nothing.
        {{Step::Seek, 5000}, {Step::Read, 4}, {Step::Seek, -4000}, {Step::Read, 4}},
        {{Step::Seek, 2147483647}, {Step::Seek, 2147483647}, {Step::Read, 8}},
        // Seeks from the start and from the end.
        {{Step::Seek, 1490, SEEK_SET}, {Step::Read, 20}, {Step::Seek, -3, SEEK_END}, {Step::Read, 8}},
        // A seek before the start fails and leaves the position.
        {{Step::Read, 10}, {Step::Seek, -11}, {Step::Read, 5}, {Step::Seek, -16}, {Step::Read, 2}},
    };
    for (std::size_t i = 0; i < table.size(); i++)
        EXPECT_TRUE(withDosStream(path, table[i]) == withGlibc(path, table[i])) << "sequence " << i;
}

TEST(DosRuntime, EverySeekClearsTheEndOfFileFirst)
{
    // The one difference on purpose: the DOS run time clears the indicator
    // before it moves, so even a seek that fails leaves it clear.
    TempDirectory dir;
    const std::string path = dir.file("data.bin");
    writeWholeFile(path, testBytes(40));
    const Observed dos = withDosStream(path, {{Step::Read, 50}, {Step::Seek, -100}, {Step::Read, 5}});
    EXPECT_EQ(dos.ends, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(dos.seekResults, std::vector<int>{-1});
    EXPECT_EQ(dos.reads[1], "");
}

TEST(DosRuntime, BufferedWritesReachTheFileAndFailuresAreKept)
{
    TempDirectory dir;
    const std::string path = dir.file("out.txt");
    std::FILE* f = openStream(path.c_str(), "wt");
    ASSERT_NE(f, nullptr);
    std::string expected;
    for (int i = 0; i < 300; i++) {
        const std::string piece = "row " + std::to_string(i) + "\n";
        EXPECT_EQ(dos_stream::write(f, piece.data(), piece.size()), piece.size());
        expected += piece;
    }
    EXPECT_FALSE(dos_stream::failed(f));
    EXPECT_EQ(closeStream(f), 0);
    EXPECT_EQ(readWholeFile(path), expected);

    // A full disk: the error shows at the latest when the stream closes.
    std::FILE* full = openStream("/dev/full", "wt");
    ASSERT_NE(full, nullptr);
    dos_stream::write(full, expected.data(), expected.size());
    EXPECT_TRUE(dos_stream::failed(full));
    EXPECT_EQ(closeStream(full), -1);

    EXPECT_EQ(openStream(dir.file("missing.wav").c_str(), "rb"), nullptr);
    EXPECT_EQ(openStream(dir.file("no/such/folder.tlm").c_str(), "wt"), nullptr);
}

TEST(DosRuntime, HeapBudgetAlignmentAndStreamBuffers)
{
    TempDirectory dir;
    const std::string path = dir.file("data.bin");
    writeWholeFile(path, testBytes(3000));

    // Blocks are aligned for doubles; the newest block goes back.
    auto* a = static_cast<unsigned char*>(heapAllocate(3));
    auto* b = static_cast<unsigned char*>(heapAllocate(8));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 8);
    heapRelease(b);
    EXPECT_EQ(heapAllocate(16), b);
    heapRelease(a);  // not the newest: kept
    EXPECT_NE(heapAllocate(8), a);

    // What is left: the heap refuses what does not fit, whole.
    std::size_t left = 0;
    for (std::size_t step = 32 * 1024; step >= 8; step /= 2) {
        while (heapAllocate(step) != nullptr)
            left += step;
    }
    EXPECT_GT(left, 50u * 1024);
    EXPECT_EQ(heapAllocate(8), nullptr);
    EXPECT_EQ(heapAllocate(~std::size_t{0}), nullptr);

    // With no room for its buffer a stream still opens and reads, unbuffered.
    std::FILE* f = openStream(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes(3000, '\0');
    EXPECT_EQ(dos_stream::read(f, bytes.data(), 1000), 1000u);
    EXPECT_EQ(dos_stream::read(f, bytes.data() + 1000, 2000), 2000u);
    EXPECT_EQ(bytes, testBytes(3000));
    EXPECT_EQ(closeStream(f), 0);
}

TEST(DosRuntime, AtMostTwentyStreamsAtOnce)
{
    TempDirectory dir;
    const std::string path = dir.file("data.bin");
    writeWholeFile(path, "x");
    std::vector<std::FILE*> open;
    for (int i = 0; i < 25; i++) {
        std::FILE* f = openStream(path.c_str(), "rb");
        if (f == nullptr)
            break;
        open.push_back(f);
    }
    EXPECT_EQ(open.size(), 20u);
    for (std::FILE* f : open)
        closeStream(f);
    EXPECT_NE(openStream(path.c_str(), "rb"), nullptr);
}

}  // namespace
