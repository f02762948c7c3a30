// A receiver's audio arriving on a pipe or by UDP, as bytes the decoder's reader can
// read: reads take whatever has arrived (waiting only when nothing
// has), the header's skips move forward by reading, and the header's bytes
// are kept so that a skip back within them works as it does in a file.
#pragma once

#include "input_stream.h"
#include "live_source.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LiveInput final : public ByteSource {
public:
    explicit LiveInput(std::unique_ptr<LiveSource> source);
    ~LiveInput();
    LiveInput(const LiveInput&) = delete;
    LiveInput& operator=(const LiveInput&) = delete;

    // The header has been read: from here on, read bytes are forgotten
    // once `keep` more have been read after them.
    void headerDone(std::size_t keep = 0)
    {
        keepAll_ = false;
        keep_ = keep;
    }

    // Reads take whatever has arrived, waiting only when nothing has.
    long long readSome(unsigned char* to, std::size_t bytes) override;
    // The stream's position of the next byte the decoder will read.
    long long position() const override { return position_; }
    // Before the start or before what is kept, it fails as a seek before
    // the start of a file does; forward, the next read waits until there.
    bool seekTo(long long target) override;

    // The bytes of stream positions [from, from + count) that are still
    // kept and have arrived; *start is where the first of them stood.
    std::vector<unsigned char> kept(long long from, std::size_t count, long long* start) const;

    // Whether `bytes` more can be read without waiting (they have arrived,
    // or the input has ended).
    bool ready(std::size_t bytes);

    // Ends the input as if the pipe had closed: the next read finds nothing.
    void stop() { stopped_ = true; }

    // Why the input ended in a read error ("cannot read: REASON"), or empty
    // while it has not.
    const std::string& failure() const { return failure_; }
    // What the source dropped, in all (empty where nothing), after a line
    // for each drop not said yet.
    std::string dropTotals();

    // The UTC time (nanoseconds since 1970) at which the first bytes
    // arrived, or 0 before.
    long long firstArrival() const { return firstArrival_; }

    // The audio missing before stream byte `position`, as the arrivals
    // showed it (nanoseconds): what the UTC times from there on move by.
    long long missingBefore(long long position) const;

private:
    // Takes what the pipe has (waiting for it when `wait`); false at its end.
    bool fill(bool wait);
    // The end of the bytes that can be read now: those arrived, less those
    // whose time the source still judges (until the input's end).
    long long readable() const;

    // Moves the first `count` bytes of the buffer to the end of the spool.
    bool spoolOut(std::size_t count);
    // Whether a stream position lies in the spool.
    bool spooled(long long position) const;

    std::unique_ptr<LiveSource> source_;
    long long firstArrival_ = 0;
    bool keepAll_ = true;
    std::size_t keep_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    std::string failure_;
    std::vector<unsigned char> buffer_;  // bytes from bufferStart_ on, as they arrived
    long long bufferStart_ = 0;
    // The header's bytes that left the buffer, stream positions 0 to
    // spoolEnd_; none more once one could not be written.
    std::FILE* spool_ = nullptr;
    long long spoolEnd_ = 0;
    bool spoolFailed_ = false;
    long long position_ = 0;  // where the next read starts
    // Each gap's position, and the audio missing up to and with it.
    std::vector<std::pair<long long, long long>> gaps_;
};
