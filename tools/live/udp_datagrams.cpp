/*
 * Decides for each arriving datagram whether its bytes belong to the audio stream, and keeps the
 * counts, gaps and messages that follow from it. Accepted bytes advance the stream position
 * against which late arrivals are placed. Notes and gaps pile up until the caller takes them,
 * while the counters run on for the closing totals.
 */
#include "udp_datagrams.h"

namespace {

std::string datagrams(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " datagram" : " datagrams");
}

// Seconds to the millisecond, as time_utc gives them.
std::string seconds(long long nanoseconds)
{
    const long long ms = (nanoseconds + 500000) / 1000000;
    std::string text = std::to_string(ms / 1000) + ".";
    // Adding 1000 keeps the leading zeros: 2004600000 ns rounds to 2005 ms, whose rest 5 becomes
    // 1005 and then 005, giving 2.005.
    const std::string rest = std::to_string(1000 + ms % 1000);
    return text + rest.substr(1);
}

}  // namespace

std::string senderText(const std::string& address, int port)
{
    // An IPv6 address gets brackets, as in [::1]:7355, so that its own colons stay apart from the
    // port's.
    const bool six = address.find(':') != std::string::npos;
    return (six ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// Returns true only when the caller should use the bytes. Sender, truncation and frame size are
// checked in this order, so a foreign datagram counts as foreign whatever its size.
bool DatagramFilter::take(std::size_t size, const std::string& address, int port, bool cut, long long arrival)
{
    const std::string sender = senderText(address, port);
    // Until a stream is fixed, a named address matches with any port, and with no name any sender
    // does; afterwards address and port must both match.
    const bool theStream = stream_.empty() ? named_.empty() || address == named_ : sender == stream_;
    if (!theStream) {
        foreign_++;
        // Every foreign datagram is counted, but each sender is noted only once, or a busy one
        // would flood the messages.
        if (othersSaid.insert(sender).second)
            notes_.push_back("datagrams from " + sender + " are dropped: " +
                             (stream_.empty() ? "the stream is " + named_ + "'s (--udp-from)"
                                              : "the stream is " + stream_ + "'s, the first sender"));
        return false;
    }
    if (cut) {
        partial_++;
        notes_.push_back("a datagram larger than " + std::to_string(size) + " bytes: dropped");
        return false;
    }
    // A partial frame would shift all later samples: with 4-byte frames, 1022 bytes leave 2 over,
    // so the whole datagram is dropped.
    if (size % frameBytes_ != 0) {
        partial_++;
        notes_.push_back("a datagram of " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                         " is no whole number of " + std::to_string(frameBytes_) + "-byte frames: dropped");
        return false;
    }
    // Fixed only after the checks above, so a malformed datagram cannot claim the stream for its
    // sender.
    if (stream_.empty())
        stream_ = sender;
    // taken_ still excludes this datagram here, so it is the stream position at which the datagram
    // begins.
    if (const std::optional<StreamGap> gap = arrivals_.arrived(arrival, taken_, size)) {
        gaps_.push_back(*gap);
        gapCount_++;
        gapNanoseconds_ += gap->nanoseconds;
        const long long audio = audioNanoseconds(gap->position, static_cast<long long>(frameBytes_) * rate_);
        notes_.push_back(
            "the datagrams after " + seconds(audio) + " s of audio came " + seconds(gap->nanoseconds) + " s late" +
            (gap->datagrams > 0 ? " (" + datagrams(static_cast<std::uint64_t>(gap->datagrams)) + " missing)" : "") +
            ", beyond the arrivals' jitter bound of " + seconds(arrivals_.bound()) +
            " s: time_utc after them is moved on by it");
    }
    taken_ += static_cast<long long>(size);
    return true;
}

std::vector<StreamGap> DatagramFilter::takeGaps()
{
    // Swapping empties the member, so each gap is handed out once; the count and sum for totals()
    // stay.
    std::vector<StreamGap> gaps;
    gaps.swap(gaps_);
    return gaps;
}

void DatagramFilter::systemDropped(std::uint64_t total)
{
    // The total is cumulative, so only its growth is added: 3 and then 5 report 3 and then 2 more.
    if (total <= systemSeen_)
        return;
    const std::uint64_t now = total - systemSeen_;
    systemSeen_ = total;
    system_ += now;
    notes_.push_back("the system dropped " + datagrams(now) + " (its receive buffer was full): the samples after " +
                     (now == 1 ? "it" : "them") + " come early");
}

std::vector<std::string> DatagramFilter::takeNotes()
{
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

std::string DatagramFilter::totals() const
{
    const std::uint64_t all = partial_ + foreign_ + system_;
    std::string totals;
    if (all > 0)
        totals = datagrams(all) + " dropped in all: " + std::to_string(partial_) + " not whole frames, " +
                 std::to_string(foreign_) + " from other senders, " + std::to_string(system_) + " by the system";
    if (gapCount_ > 0)
        totals += std::string(totals.empty() ? "" : "; ") + std::to_string(gapCount_) +
                  (gapCount_ == 1 ? " gap" : " gaps") + " in the arrival times, " + seconds(gapNanoseconds_) +
                  " s in all";
    return totals;
}
