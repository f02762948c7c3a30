// Losses that only the datagrams' arrival times show: a sender that paces
// its audio in real time sends each datagram as its samples are complete,
// so datagrams lost on the way (or dropped before the system counted them)
// make the next one arrive later than the samples received say it should.
// Such a lateness beyond the stream's own jitter is a gap, once the
// datagrams after it stay late too (a sender held up a moment catches up):
// the audio after it is that much later than its sample count says. The
// bytes from the late datagram on wait for that verdict, so that no record
// goes out with the wrong time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct StreamGap {
    long long position = 0;     // the stream's byte at which the audio resumed
    long long nanoseconds = 0;  // how much audio is missing before it
    long long datagrams = 0;    // as whole datagrams, where they are all of a size; else 0
};

// Nanoseconds of audio in `bytes` of a stream, to the nearest.
long long audioNanoseconds(long long bytes, long long bytesPerSecond);

class ArrivalGaps {
public:
    // A stream of `bytesPerSecond` bytes (frames times rate).
    explicit ArrivalGaps(long long bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    // A datagram of `bytes` that goes into the stream at byte `position`,
    // arrived at `arrival` (nanoseconds, any steady origin): a gap found
    // now, at the late datagram's position.
    std::optional<StreamGap> arrived(long long arrival, long long position, std::size_t bytes);
    // Nothing has arrived up to `now`: a lateness not followed by others
    // for that long is taken for jitter.
    void quiet(long long now);
    // Where the bytes waiting for a verdict start, or -1 where none wait.
    long long heldFrom() const { return suspect_ ? suspectPosition_ : -1; }

    // The bound a lateness must pass to be a gap, now (nanoseconds).
    long long bound() const;
    // Whether the sender keeps to real time, as far as the last second showed.
    bool paced() const { return paced_; }

    // Lateness is measured from the earliest arrivals, which may follow a
    // sender's clock that is slower than this one by up to this much.
    static constexpr double kClockDrift = 500e-6;
    // The least bound, and the bound's multiple of the jitter measured.
    static constexpr long long kLeastBound = 5000000;
    static constexpr long long kJitterTimes = 4;
    // A sender is paced where, over a second, its audio ran ahead of the
    // arrivals by less than this: a file sent as fast as it can be runs
    // ahead by far more, and its arrival times say nothing.
    static constexpr long long kPacedSlack = 20000000;
    // A lateness is a gap once this many datagrams after it, over this
    // long (or twice the bound) at least, stayed late: a sender held up a
    // moment has caught up by then. It is jitter where none follow within
    // the bound and the same time.
    static constexpr int kConfirmingDatagrams = 2;
    static constexpr long long kConfirmingTime = 100000000;
    static constexpr long long kQuietWait = kConfirmingTime;

private:
    long long bytesPerSecond_;
    bool started_ = false;
    long long origin_ = 0;  // the first arrival, less its audio
    long long moved_ = 0;   // the gaps so far
    long long floor_ = 0;   // the earliest lateness, drifting up slowly
    long long last_ = 0;    // the arrival before
    std::size_t size_ = 0;  // the datagrams' size, while they are all of one
    bool oneSize_ = true;
    bool paced_ = false;
    long long markArrival_ = 0, markFloor_ = 0;  // the start of the second judged
    long long jitter_ = 0, jitterBefore_ = 0;    // the largest lateness this second, and last
    // A lateness waiting for its verdict: where and when, the floor then,
    // and the least lateness since, past that floor.
    bool suspect_ = false;
    long long suspectPosition_ = 0, suspectArrival_ = 0, suspectFloor_ = 0, suspectBound_ = 0;
    long long suspectLeast_ = 0, suspectMost_ = 0;
    int suspectAfter_ = 0;
};
