// Where the live tool's bytes arrive from: standard input (a pipe from the
// receiver) or a UDP port, each read with a bounded wait, so that a stop
// request is seen soon. How to wait differs between systems.
#pragma once

#include "arrival_gaps.h"
#include "udp_datagrams.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class LiveSource {
public:
    virtual ~LiveSource() = default;
    // Up to `size` bytes into `to`: the count; 0 at the input's end; -1
    // when nothing came within `waitMs`; kReceiveFailed on a read error,
    // whose reason failure() then says.
    virtual long long receive(unsigned char* to, std::size_t size, int waitMs) = 0;
    static constexpr long long kReceiveFailed = -2;
    const std::string& failure() const { return failure_; }

    // What the source dropped since the last call, a line each, and the
    // totals for the end of the run (empty where it drops nothing).
    virtual std::vector<std::string> takeNotes() { return {}; }
    virtual std::string dropTotals() { return {}; }
    // The gaps the arrivals showed since the last call, and where the bytes
    // waiting for the arrivals' verdict start, -1 where none wait (see
    // ArrivalGaps).
    virtual std::vector<StreamGap> takeGaps() { return {}; }
    virtual long long heldFrom() const { return -1; }

protected:
    std::string failure_;
};

// A UDP socket's source on either system: what its DatagramFilter says of
// the datagrams, in one place.
class FilteredDatagrams : public LiveSource {
public:
    FilteredDatagrams(std::size_t frameBytes, const std::string& from, long long rate) : filter_(frameBytes, from, rate)
    {
    }
    std::vector<std::string> takeNotes() override { return filter_.takeNotes(); }
    std::vector<StreamGap> takeGaps() override { return filter_.takeGaps(); }
    long long heldFrom() const override { return filter_.heldFrom(); }
    std::string dropTotals() override { return filter_.totals(); }

protected:
    DatagramFilter filter_;
};

std::unique_ptr<LiveSource> standardInputSource();

// "[ADDRESS:]PORT" (ADDRESS numeric, IPv4 or [IPv6]; 127.0.0.1 when left
// out, so that nothing beyond this machine is heard unless asked for): the
// bound socket, or nullptr with the reason in `failure`. Its bytes are the
// datagrams of whole frames of `frameBytes` from one sender: `from`'s (an
// address), or the first one heard (see DatagramFilter), at `rate` frames
// a second.
std::unique_ptr<LiveSource> udpSource(const std::string& where, std::size_t frameBytes, long long rate,
                                      const std::string& from, std::string& failure);

// The numeric address of "[ADDRESS:]PORT" to bind (freeaddrinfo's to
// free), or nullptr with the reason in `failure`. On Windows, Winsock must
// have started.
struct addrinfo;
addrinfo* resolveUdpAddress(const std::string& where, std::string& failure);

// A numeric address as the system writes it back, so that it compares with a
// sender's; empty, with the reason in `failure`, where it is none.
std::string numericAddress(const std::string& address, std::string& failure);
