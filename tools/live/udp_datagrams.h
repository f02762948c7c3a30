// What satbeep-live takes of the datagrams on its port: whole frames from
// one sender. A datagram that is not a whole number of frames would shift
// every later sample, and one from a second sender would mix its audio in:
// each is dropped, said once, and counted, as are the datagrams the system
// dropped for want of room; and the gaps their arrival times show.
#pragma once

#include "arrival_gaps.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class DatagramFilter {
public:
    // `sender`: the numeric address whose datagrams are the stream (any
    // port); empty for the first sender heard, address and port.
    // `rate`: frames a second, for the arrival times.
    DatagramFilter(std::size_t frameBytes, std::string sender, long long rate = 1)
        : frameBytes_(frameBytes == 0 ? 1 : frameBytes), named_(std::move(sender)), rate_(rate < 1 ? 1 : rate),
          arrivals_(static_cast<long long>(frameBytes_) * rate_)
    {
    }

    // Whether a datagram of `size` bytes from `address` (numeric) and `port`
    // is the stream's; `cut`: it was larger than the room for it. `arrival`:
    // when it came (nanoseconds, a steady clock's), for the gaps.
    bool take(std::size_t size, const std::string& address, int port, bool cut = false, long long arrival = 0);
    // The gaps found since the last call, in the stream's order.
    std::vector<StreamGap> takeGaps();
    // Nothing came up to `now` (the clock of `arrival`); where the stream's
    // bytes wait for the arrivals' verdict (-1: none wait).
    void quiet(long long now) { arrivals_.quiet(now); }
    long long heldFrom() const { return arrivals_.heldFrom(); }
    // The system's count of datagrams it dropped on this socket, so far.
    void systemDropped(std::uint64_t total);

    // What happened since the last call, a line each.
    std::vector<std::string> takeNotes();
    // The totals, for the end of the run; empty where nothing was dropped.
    std::string totals() const;

private:
    std::size_t frameBytes_;
    std::string named_;
    long long rate_;
    std::string stream_;  // "address port" of the stream, once heard
    std::set<std::string> othersSaid;
    std::vector<std::string> notes_;
    std::uint64_t partial_ = 0, foreign_ = 0, system_ = 0, systemSeen_ = 0;
    ArrivalGaps arrivals_;
    long long taken_ = 0;  // bytes of the stream so far
    std::vector<StreamGap> gaps_;
    std::uint64_t gapCount_ = 0;
    long long gapNanoseconds_ = 0;
};

// ADDRESS:PORT as people write it: [ADDRESS]:PORT for IPv6.
std::string senderText(const std::string& address, int port);
