#include "live_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

// The header's bytes are kept for skips back within them: this much in
// memory, the rest in a file of its own (a real header is small; one that
// is not still gets the outcome it has in a file).
constexpr std::size_t kMaxKept = std::size_t{1} << 20;
constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

LiveInput::LiveInput(int fd, bool datagrams) : fd_(fd), datagrams_(datagrams) {}

LiveInput::~LiveInput()
{
    if (spool_ != nullptr)
        std::fclose(spool_);
}

bool LiveInput::spoolOut(std::size_t count)
{
    if (spoolFailed_)
        return false;
    if (spool_ == nullptr)
        spool_ = std::tmpfile();
    if (spool_ == nullptr || fseeko(spool_, 0, SEEK_END) != 0 || std::fwrite(buffer_.data(), 1, count, spool_) != count)
        return false;
    spoolEnd_ += static_cast<long long>(count);
    return true;
}

bool LiveInput::spooled(long long position) const
{
    return position >= 0 && position < spoolEnd_;
}

void LiveInput::requestStop()
{
    stopRequested = 1;
}

bool LiveInput::stopWasRequested()
{
    return stopRequested != 0;
}

std::FILE* LiveInput::open()
{
    cookie_io_functions_t hooks = {};
    hooks.read = readHook;
    hooks.seek = seekHook;
    hooks.close = closeHook;
    stream_ = fopencookie(this, "rb", hooks);
    if (stream_ != nullptr)
        std::setvbuf(stream_, nullptr, _IOFBF, kReadBytes);
    return stream_;
}

bool LiveInput::fill(bool wait)
{
    if (ended_)
        return false;
    for (;;) {
        if (stopped_ || stopRequested != 0) {
            ended_ = true;
            return false;
        }
        pollfd in = {fd_, POLLIN, 0};
        // Waits in slices, so that a stop request is seen soon.
        const int polled = poll(&in, 1, wait ? 200 : 0);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0) {
            if (!wait)
                return true;
            continue;
        }
        unsigned char piece[kReadBytes];
        const ssize_t got = ::read(fd_, piece, sizeof piece);
        if ((got < 0 && (errno == EINTR || errno == EAGAIN)) || (got == 0 && datagrams_))
            continue;
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        // Once the header is done, what has been read is forgotten; before,
        // all of it stays for skips back, the last megabyte in memory and
        // what came before it in the spool.
        const long long arrived = bufferStart_ + static_cast<long long>(buffer_.size());
        long long keepFrom = std::max(bufferStart_, std::min(position_, arrived) - static_cast<long long>(keep_));
        if (keepAll_) {
            keepFrom = std::max(bufferStart_, std::min(keepFrom, arrived - static_cast<long long>(kMaxKept)));
            if (keepFrom > bufferStart_ && !spoolOut(static_cast<std::size_t>(keepFrom - bufferStart_)))
                spoolFailed_ = true;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + (keepFrom - bufferStart_));
        bufferStart_ = keepFrom;
        buffer_.insert(buffer_.end(), piece, piece + got);
        if (firstArrival_ == 0) {
            timespec now = {};
            clock_gettime(CLOCK_REALTIME, &now);
            firstArrival_ = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
        }
        return true;
    }
}

long long LiveInput::unreadInStream() const
{
    // glibc's FILE keeps its buffer's unread bytes between these two fields.
    return stream_ != nullptr ? stream_->_IO_read_end - stream_->_IO_read_ptr : 0;
}

long long LiveInput::position() const
{
    return position_ - unreadInStream();
}

std::vector<unsigned char> LiveInput::kept(long long from, std::size_t count, long long* start) const
{
    const long long arrived = bufferStart_ + static_cast<long long>(buffer_.size());
    const long long begin = std::max(from, bufferStart_);
    *start = begin;
    const long long end = std::min(from + static_cast<long long>(count), arrived);
    if (end <= begin)
        return {};
    return std::vector<unsigned char>(buffer_.begin() + (begin - bufferStart_), buffer_.begin() + (end - bufferStart_));
}

bool LiveInput::ready(std::size_t bytes)
{
    // What the stream's own buffer holds and has not handed out yet.
    const long long inStream = unreadInStream();
    for (;;) {
        const long long arrived = bufferStart_ + static_cast<long long>(buffer_.size());
        if (ended_ || inStream + arrived - position_ >= static_cast<long long>(bytes))
            return true;  // there, or at the end, where a read does not wait
        if (!fill(false))
            return true;
        if (bufferStart_ + static_cast<long long>(buffer_.size()) == arrived)
            return false;  // nothing more has arrived yet
    }
}

ssize_t LiveInput::readHook(void* self, char* to, std::size_t bytes)
{
    auto& in = *static_cast<LiveInput*>(self);
    for (;;) {
        if (in.spooled(in.position_)) {
            // Back in the header's older bytes.
            const std::size_t n =
                static_cast<std::size_t>(std::min<long long>(static_cast<long long>(bytes), in.spoolEnd_ - in.position_));
            if (fseeko(in.spool_, in.position_, SEEK_SET) != 0 || std::fread(to, 1, n, in.spool_) != n)
                return -1;
            in.position_ += static_cast<long long>(n);
            return static_cast<ssize_t>(n);
        }
        if (in.position_ < in.bufferStart_)
            return -1;  // bytes that a failed spool lost: a read error
        const long long arrived = in.bufferStart_ + static_cast<long long>(in.buffer_.size());
        if (in.position_ < arrived) {
            const auto offset = static_cast<std::size_t>(in.position_ - in.bufferStart_);
            const std::size_t n = std::min(bytes, in.buffer_.size() - offset);
            std::memcpy(to, in.buffer_.data() + offset, n);
            in.position_ += static_cast<long long>(n);
            return static_cast<ssize_t>(n);
        }
        // A skip forward past what has arrived reads and forgets up to there.
        if (!in.fill(true))
            return 0;
    }
}

int LiveInput::seekHook(void* self, off64_t* offset, int whence)
{
    auto& in = *static_cast<LiveInput*>(self);
    long long target = 0;
    if (whence == SEEK_SET)
        target = *offset;
    else if (whence == SEEK_CUR)
        target = in.position_ + *offset;
    else
        return -1;  // a pipe's end is not known
    // Before the start of the stream, or before what is kept: as a seek
    // before the start of a file, it fails and nothing moves.
    if (target < in.bufferStart_ && !in.spooled(target))
        return -1;
    in.position_ = target;
    *offset = target;
    return 0;
}

int LiveInput::closeHook(void*)
{
    return 0;
}
