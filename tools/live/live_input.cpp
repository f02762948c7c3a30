#include "live_input.h"

#include "stop_request.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The header's bytes are kept for skips back within them: this much in
// memory, the rest in a file of its own (a real header is small; one that
// is not still gets the outcome it has in a file).
constexpr std::size_t kMaxKept = std::size_t{1} << 20;
constexpr std::size_t kReadBytes = 64 * 1024;

// A file that goes when it is closed. Windows' C run time makes tmpfile()'s
// in the root folder of the drive, where a user may not write: there it is
// made in the user's folder for temporary files instead.
std::FILE* temporaryFile()
{
#ifdef _WIN32
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return nullptr;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path name = folder / ("satbeep-live-" + std::to_string(stamp) + ".spool");
    // D: deleted when closed.
    return _wfopen(name.c_str(), L"w+bD");
#else
    return std::tmpfile();
#endif
}

}  // namespace

LiveInput::LiveInput(std::unique_ptr<LiveSource> source) : source_(std::move(source)) {}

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
        spool_ = temporaryFile();
    if (spool_ == nullptr || fseeko(spool_, 0, SEEK_END) != 0 || std::fwrite(buffer_.data(), 1, count, spool_) != count)
        return false;
    spoolEnd_ += static_cast<long long>(count);
    return true;
}

bool LiveInput::spooled(long long position) const
{
    return position >= 0 && position < spoolEnd_;
}

namespace {

void sayNotes(LiveSource& source)
{
    for (const std::string& note : source.takeNotes())
        std::fprintf(stderr, "satbeep-live: UDP: %s\n", note.c_str());
}

}  // namespace

long long LiveInput::missingBefore(long long position) const
{
    const auto after =
        std::upper_bound(gaps_.begin(), gaps_.end(), position,
                         [](long long p, const std::pair<long long, long long>& g) { return p < g.first; });
    return after == gaps_.begin() ? 0 : std::prev(after)->second;
}

std::string LiveInput::dropTotals()
{
    const std::string totals = source_->dropTotals();
    sayNotes(*source_);
    return totals;
}

bool LiveInput::fill(bool wait)
{
    if (ended_)
        return false;
    for (;;) {
        if (stopped_ || stopWasRequested()) {
            ended_ = true;
            return false;
        }
        unsigned char piece[kReadBytes];
        // Waits in slices, so that a stop request is seen soon.
        const long long heldBefore = source_->heldFrom();
        const long long got = source_->receive(piece, sizeof piece, wait ? 200 : 0);
        sayNotes(*source_);
        for (const StreamGap& gap : source_->takeGaps())
            gaps_.emplace_back(gap.position, (gaps_.empty() ? 0 : gaps_.back().second) + gap.nanoseconds);
        if (got == LiveSource::kReceiveFailed) {
            ended_ = true;
            failure_ = "cannot read: " + source_->failure();
            return false;
        }
        if (got < 0) {
            // Nothing new, but held bytes may have been let go.
            if (!wait || source_->heldFrom() != heldBefore)
                return true;
            continue;
        }
        if (got == 0) {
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
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            firstArrival_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
        }
        return true;
    }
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

long long LiveInput::readable() const
{
    const long long arrived = bufferStart_ + static_cast<long long>(buffer_.size());
    const long long held = source_->heldFrom();
    return ended_ || held < 0 ? arrived : std::min(arrived, held);
}

bool LiveInput::ready(std::size_t bytes)
{
    for (;;) {
        const long long end = readable();
        if (ended_ || end - position_ >= static_cast<long long>(bytes))
            return true;  // there, or at the end, where a read does not wait
        if (!fill(false))
            return true;
        if (readable() == end)
            return false;  // nothing more can be read yet
    }
}

long long LiveInput::readSome(unsigned char* to, std::size_t bytes)
{
    for (;;) {
        if (spooled(position_)) {
            // Back in the header's older bytes.
            const std::size_t n =
                static_cast<std::size_t>(std::min<long long>(static_cast<long long>(bytes), spoolEnd_ - position_));
            if (fseeko(spool_, position_, SEEK_SET) != 0 || std::fread(to, 1, n, spool_) != n)
                return -1;
            position_ += static_cast<long long>(n);
            return static_cast<long long>(n);
        }
        if (position_ < bufferStart_)
            return -1;  // bytes that a failed spool lost: a read error
        if (const long long end = readable(); position_ < end) {
            const auto offset = static_cast<std::size_t>(position_ - bufferStart_);
            const std::size_t n = std::min(bytes, static_cast<std::size_t>(end - position_));
            std::memcpy(to, buffer_.data() + offset, n);
            position_ += static_cast<long long>(n);
            return static_cast<long long>(n);
        }
        // A skip forward past what has arrived reads and forgets up to there.
        if (!fill(true))
            return failure_.empty() ? 0 : -1;
    }
}

bool LiveInput::seekTo(long long target)
{
    if (target < bufferStart_ && !spooled(target))
        return false;
    position_ = target;
    return true;
}
