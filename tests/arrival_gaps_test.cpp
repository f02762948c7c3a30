// The gaps a paced sender's arrival times show: each loss past the jitter
// found once, as the whole datagrams it was; nothing from jitter, a
// drifting clock, or a sender that runs ahead of real time.
#include "arrival_gaps.h"
#include "udp_datagrams.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr long long kSecond = 1000000000;

// A sender of `frames`-frame datagrams of 16-bit mono audio at `rate`.
struct Sender {
    long long rate = 48000;
    long long frames = 512;
    long long jitter = 1000000;    // each arrival up to this much late
    double speed = 1.0;            // its audio a second of this one's
    long long burst = 1;           // datagrams sent at once
    std::vector<long long> lost;   // numbers of the datagrams lost
    std::vector<long long> sizes;  // frames of each datagram, where they differ
    long long heldUp = -1;         // the datagram from which the sender was held up
    long long heldUpBy = 0;        // for so long, then caught up
    long long pauseEvery = 0;      // datagrams between its pauses, 0 for none
    long long pauseFor = 0;        // each pause's length
};

struct Found {
    std::vector<StreamGap> gaps;
    long long lastBound = 0;
};

Found run(const Sender& s, long long datagrams, unsigned seed = 1)
{
    std::mt19937 random(seed);
    ArrivalGaps gaps(s.rate * 2);
    Found found;
    long long position = 0, audio = 0, heldUntil = 0;
    for (long long d = 0; d < datagrams; d++) {
        const long long frames = s.sizes.empty() ? s.frames : s.sizes[static_cast<std::size_t>(d) % s.sizes.size()];
        audio += frames;
        // Sent once its audio is complete (a burst's once the last is).
        const long long sentFrames = (d / s.burst + 1) * s.burst * s.frames;
        long long sent = static_cast<long long>(static_cast<double>((s.burst > 1 ? sentFrames : audio) * kSecond) /
                                                static_cast<double>(s.rate) / s.speed);
        if (s.pauseEvery > 0)
            sent += d / s.pauseEvery * s.pauseFor;
        // Held up: what it would have sent meanwhile goes out at once after.
        if (d == s.heldUp)
            heldUntil = sent + s.heldUpBy;
        const long long arrival =
            5 * kSecond + std::max(sent, heldUntil) + static_cast<long long>(random() % (s.jitter + 1));
        if (std::find(s.lost.begin(), s.lost.end(), d) != s.lost.end())
            continue;
        if (const auto gap = gaps.arrived(arrival, position, static_cast<std::size_t>(frames * 2)))
            found.gaps.push_back(*gap);
        position += frames * 2;
    }
    found.lastBound = gaps.bound();
    return found;
}

std::vector<long long> range(long long from, long long count)
{
    std::vector<long long> r;
    for (long long i = 0; i < count; i++)
        r.push_back(from + i);
    return r;
}

TEST(ArrivalGaps, ALossPastTheJitterIsFoundOnceAsWholeDatagrams)
{
    // gqrx's 512 frames at 48000 Hz: ten lost are 106.667 ms.
    Sender s;
    s.lost = range(300, 10);
    for (unsigned seed = 1; seed <= 20; seed++) {
        const Found f = run(s, 1000, seed);
        ASSERT_EQ(f.gaps.size(), 1u) << seed;
        EXPECT_EQ(f.gaps[0].position, 300 * 1024);
        EXPECT_EQ(f.gaps[0].datagrams, 10);
        EXPECT_EQ(f.gaps[0].nanoseconds, 106666667);
    }
    // Two losses, each found; the second measured from where the first left it.
    s.lost = range(200, 3);
    for (long long d : range(700, 40))
        s.lost.push_back(d);
    const Found two = run(s, 1000);
    ASSERT_EQ(two.gaps.size(), 2u);
    EXPECT_EQ(two.gaps[0].datagrams, 3);
    EXPECT_EQ(two.gaps[1].datagrams, 40);
    EXPECT_EQ(two.gaps[1].position, (700 - 3) * 1024);
}

TEST(ArrivalGaps, NothingIsFoundWhereNothingWasLost)
{
    struct Case {
        const char* what;
        Sender sender;
        long long datagrams;
    };
    Sender jittery;
    jittery.jitter = 9000000;
    Sender slowClock, fastClock, burst, ahead, aheadLossy, heldUp, pausing;
    // Twice real time for 2.5 s, then 0.6 s of nothing: the pause is late
    // against the floor past the bound for longer than the wait, but the
    // sender is not pacing its audio.
    pausing.speed = 2;
    pausing.pauseEvery = 470;
    pausing.pauseFor = 600000000;
    // Held up 60 ms once (a busy machine), then catching up.
    heldUp.heldUp = 300;
    heldUp.heldUpBy = 60000000;
    slowClock.speed = 1 - 300e-6;
    fastClock.speed = 1 + 300e-6;
    slowClock.jitter = fastClock.jitter = 100000;
    // Ten datagrams at once every 107 ms: a jitter of 96 ms, whose bound
    // passes over a loss of the same size.
    burst.burst = 10;
    burst.jitter = 0;
    burst.lost = range(505, 10);
    // A file sent five times as fast as it plays, with losses: its
    // arrival times say nothing of them.
    ahead.speed = 5;
    aheadLossy.speed = 5;
    aheadLossy.lost = range(2000, 50);
    const Case cases[] = {
        {"jitter of 9 ms", jittery, 5000},
        {"a sender held up once", heldUp, 1000},
        {"twice real time, with a pause", pausing, 700},
        {"a sender's clock 300 ppm slow, an hour", slowClock, 340000},
        {"a sender's clock 300 ppm fast, an hour", fastClock, 340000},
        {"bursts of ten", burst, 3000},
        {"five times real time", ahead, 5000},
        {"five times real time, with a loss", aheadLossy, 5000},
    };
    for (const Case& c : cases) {
        const Found f = run(c.sender, c.datagrams);
        EXPECT_TRUE(f.gaps.empty()) << c.what << ": " << f.gaps.size() << ", the first of "
                                    << (f.gaps.empty() ? 0 : f.gaps[0].nanoseconds) << " ns";
    }
}

TEST(ArrivalGaps, TheBoundIsTheLeastOrFourTimesTheJitter)
{
    // Datagrams of 1 ms, no jitter: the least bound, 5 ms, holds; a loss of
    // exactly that is not past it, one datagram more is.
    Sender s;
    s.frames = 48;
    s.jitter = 0;
    EXPECT_EQ(run(s, 6000).lastBound, ArrivalGaps::kLeastBound);
    s.lost = range(3000, 5);
    EXPECT_TRUE(run(s, 6000).gaps.empty());
    s.lost = range(3000, 6);
    Found f = run(s, 6000);
    ASSERT_EQ(f.gaps.size(), 1u);
    EXPECT_EQ(f.gaps[0].datagrams, 6);
    EXPECT_EQ(f.gaps[0].nanoseconds, 6000000);

    // A jitter of 10 ms: the bound near 40 ms; a loss of 32 ms passes it
    // not (and is taken for jitter after), one of 53 ms does.
    s.frames = 512;
    s.jitter = 10000000;
    s.lost.clear();
    f = run(s, 1000);
    EXPECT_GT(f.lastBound, 36000000);
    EXPECT_LE(f.lastBound, 40000000);
    s.lost = range(500, 3);
    EXPECT_TRUE(run(s, 1000).gaps.empty());
    s.lost = range(500, 5);
    f = run(s, 1000);
    ASSERT_EQ(f.gaps.size(), 1u);
    EXPECT_EQ(f.gaps[0].datagrams, 5);
}

TEST(ArrivalGaps, OnlyOnceTheSenderIsKnownToBePaced)
{
    // A loss in the first second, before a second of arrivals has shown
    // the pace, is not judged; one just after it is.
    Sender s;
    s.lost = range(50, 10);
    EXPECT_TRUE(run(s, 1000).gaps.empty());
    s.lost = range(100, 10);
    EXPECT_EQ(run(s, 1000).gaps.size(), 1u);
}

TEST(ArrivalGaps, DatagramsOfMixedSizesGiveTheGapAsMeasured)
{
    Sender s;
    s.jitter = 0;
    s.sizes = {512, 256};
    s.lost = range(400, 6);  // three of each: 2304 frames, 48 ms
    const Found f = run(s, 1000);
    ASSERT_EQ(f.gaps.size(), 1u);
    EXPECT_EQ(f.gaps[0].datagrams, 0);
    // Less what the clocks may drift over it.
    EXPECT_NEAR(static_cast<double>(f.gaps[0].nanoseconds), 48000000, 48000);
}

TEST(ArrivalGaps, TheFilterSaysEachGapAndTheirTotal)
{
    DatagramFilter filter(2, "", 8000);
    const std::string block(512, '\0');  // 32 ms
    long long at = 0;
    for (int d = 0; d < 250; d++, at += 32000000) {
        if (d >= 125 && d < 129)
            continue;
        ASSERT_TRUE(filter.take(block.size(), "127.0.0.1", 5000, false, at));
        // The late datagram's bytes on wait for 100 ms of those after it.
        if (d >= 129 && d <= 132) {
            EXPECT_EQ(filter.heldFrom(), 125 * 512) << d;
        }
    }
    EXPECT_EQ(filter.heldFrom(), -1);
    const std::vector<StreamGap> gaps = filter.takeGaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].nanoseconds, 128000000);
    EXPECT_EQ(filter.takeNotes(),
              std::vector<std::string>{"the datagrams after 4.000 s of audio came 0.128 s late (4 datagrams missing), "
                                       "beyond the arrivals' jitter bound of 0.005 s: time_utc after them is moved on "
                                       "by it"});
    EXPECT_EQ(filter.totals(), "1 gap in the arrival times, 0.128 s in all");
    EXPECT_TRUE(filter.takeGaps().empty());
}

TEST(ArrivalGaps, ALateDatagramThatNoneFollowIsLetGo)
{
    ArrivalGaps gaps(16000);  // 8000 Hz, 16-bit
    long long at = 0;
    for (int d = 0; d < 100; d++, at += 32000000)
        EXPECT_FALSE(gaps.arrived(at, d * 512, 512));
    // 200 ms late, then nothing: held while the wait lasts, let go after it.
    at += 200000000;
    EXPECT_FALSE(gaps.arrived(at, 100 * 512, 512));
    EXPECT_EQ(gaps.heldFrom(), 100 * 512);
    gaps.quiet(at + ArrivalGaps::kLeastBound + ArrivalGaps::kQuietWait);
    EXPECT_EQ(gaps.heldFrom(), 100 * 512);
    gaps.quiet(at + ArrivalGaps::kLeastBound + ArrivalGaps::kQuietWait + 1);
    EXPECT_EQ(gaps.heldFrom(), -1);
}

TEST(ArrivalGaps, TheGapIsMeasuredFromTheEarliestArrivals)
{
    // The first datagram 5 ms late: the earliest arrivals, the floor, lie
    // 5 ms before it, and the gap is measured from them, not from it.
    ArrivalGaps gaps(96000);          // 48000 Hz, 16-bit
    const long long each = 10666667;  // 512 frames
    std::vector<StreamGap> found;
    for (long long d = 0; d < 300; d++) {
        if (d >= 150 && d < 160)
            continue;
        const long long arrival = (d + 1) * each + (d == 0 ? 5000000 : 0);
        const long long position = (d < 150 ? d : d - 10) * 1024;
        if (const auto gap = gaps.arrived(arrival, position, 1024))
            found.push_back(*gap);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].datagrams, 10);
    EXPECT_EQ(found[0].position, 150 * 1024);
}

}  // namespace
