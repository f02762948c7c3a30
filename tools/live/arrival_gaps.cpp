/*
 * Measures how late each datagram is against an origin set by the first one, and turns lateness
 * that lasts into a gap. arrived() either updates the floor and the jitter, or opens a suspicion
 * that later calls confirm or drop; quiet() drops it when nothing follows. A confirmed gap goes
 * into moved_, so later datagrams are measured with it taken off.
 */
#include "arrival_gaps.h"

#include <algorithm>

namespace {

constexpr long long kSecond = 1000000000;
__extension__ using Wide = __int128;

}  // namespace

long long audioNanoseconds(long long bytes, long long bytesPerSecond)
{
    // The product passes 64 bits from about 9.2 billion bytes on, hence the wide type; adding half
    // the divisor rounds to the nearest.
    const Wide ns = static_cast<Wide>(bytes) * kSecond;
    return static_cast<long long>((ns + bytesPerSecond / 2) / bytesPerSecond);
}

long long ArrivalGaps::bound() const
{
    return std::max(kLeastBound, kJitterTimes * std::max(jitter_, jitterBefore_));
}

std::optional<StreamGap> ArrivalGaps::arrived(long long arrival, long long position, std::size_t bytes)
{
    const auto end = position + static_cast<long long>(bytes);
    if (!started_) {
        started_ = true;
        origin_ = arrival - audioNanoseconds(end, bytesPerSecond_);
        last_ = markArrival_ = arrival;
        size_ = bytes;
        return std::nullopt;
    }
    oneSize_ = oneSize_ && bytes == size_;
    const long long lateness = arrival - origin_ - audioNanoseconds(end, bytesPerSecond_) - moved_;
    const long long since = std::max(0LL, arrival - last_);
    last_ = arrival;
    // The earliest arrivals follow the sender's clock; its drift lifts them.
    const long long floor = floor_ + static_cast<long long>(static_cast<double>(since) * kClockDrift);
    std::optional<StreamGap> gap;
    if (suspect_) {
        const long long past = lateness - suspectFloor_;
        if (past <= suspectBound_) {
            // Caught up: the lateness was the sender's, not a loss.
            suspect_ = false;
            jitter_ = std::max(jitter_, suspectMost_);
        } else {
            suspectLeast_ = std::min(suspectLeast_, past);
            suspectMost_ = std::max(suspectMost_, past);
            if (++suspectAfter_ < kConfirmingDatagrams ||
                arrival - suspectArrival_ < std::max(kConfirmingTime, 2 * suspectBound_))
                return std::nullopt;
            suspect_ = false;
            // Each excess is the loss plus that datagram's own jitter, so the least one is closest
            // to the loss.
            long long missing = suspectLeast_;
            long long datagrams = 0;
            if (oneSize_) {
                // Whole datagrams went missing: the jitter is no part of the gap.
                const long long each = audioNanoseconds(static_cast<long long>(size_), bytesPerSecond_);
                // With datagrams of 10 ms, a missing 19 ms gives (19 + 5) / 10 = 2 datagrams, so
                // 20 ms.
                datagrams = (missing + each / 2) / each;
                missing = audioNanoseconds(datagrams * static_cast<long long>(size_), bytesPerSecond_);
            }
            if (missing > 0) {
                moved_ += missing;
                gap = StreamGap{suspectPosition_, missing, datagrams};
            }
        }
    } else if (paced_ && lateness - floor > bound()) {
        suspect_ = true;
        suspectPosition_ = position;
        suspectArrival_ = arrival;
        suspectFloor_ = floor;
        suspectBound_ = bound();
        suspectLeast_ = suspectMost_ = lateness - floor;
        suspectAfter_ = 0;
        return std::nullopt;
    }
    // lateness was taken before moved_ grew, so a gap just found comes off here too.
    const long long now = lateness - (gap ? gap->nanoseconds : 0);
    floor_ = std::min(now, floor);
    if (!gap)
        jitter_ = std::max(jitter_, now - floor_);
    // Each second: whether the sender kept to real time in it, and its jitter.
    if (arrival - markArrival_ >= kSecond) {
        // Audio sent faster than real time pulls the floor down: ten seconds of it within one
        // lowers it by about nine, far past the slack.
        paced_ = markFloor_ - floor_ < kPacedSlack;
        markArrival_ = arrival;
        markFloor_ = floor_;
        // Keeping the last second's jitter stops bound() from dropping to its least as each second
        // starts.
        jitterBefore_ = jitter_;
        jitter_ = 0;
    }
    return gap;
}

void ArrivalGaps::quiet(long long now)
{
    if (suspect_ && now - last_ > suspectBound_ + kQuietWait) {
        suspect_ = false;
        jitter_ = std::max(jitter_, suspectMost_);
    }
}
