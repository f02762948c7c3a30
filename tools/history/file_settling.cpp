/*
 * Keeps the last change of each path and works out from its kind when the path counts as complete.
 * A new change replaces the earlier one, so that a write after a close brings back the full settle
 * time. Two of the queries only look, while taking the unsettled paths also forgets those that are
 * complete. No clock is read here: the callers pass the times.
 */
#include "file_settling.h"

#include <algorithm>

// With a settle time of 10 s a closed file waits 2 s; with 1 s it waits 1 s, no longer than one
// still open.
FileSettling::FileSettling(Clock::duration settle)
    : settle_(settle), closedQuiet_(std::min<Clock::duration>(settle, std::chrono::seconds(2)))
{
}

void FileSettling::changed(const std::string& path, Change what, Clock::time_point when)
{
    Waiting& w = waiting_[path];
    w.last = when;
    w.closed = what == Change::Closed;
    w.final = what == Change::Arrived || what == Change::Gone;
}

FileSettling::Clock::time_point FileSettling::completeAt(const Waiting& w) const
{
    if (w.final)
        return w.last;
    return w.last + (w.closed ? closedQuiet_ : settle_);
}

bool FileSettling::due(Clock::time_point now) const
{
    return std::any_of(waiting_.begin(), waiting_.end(), [&](const auto& w) { return completeAt(w.second) <= now; });
}

std::set<std::string> FileSettling::takeUnsettled(Clock::time_point now)
{
    std::set<std::string> unsettled;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // The same comparison as in due(), so a path that made a pass due is let go by that pass.
        if (completeAt(it->second) <= now) {
            it = waiting_.erase(it);
        } else {
            unsettled.insert(it->first);
            ++it;
        }
    }
    return unsettled;
}

FileSettling::Clock::time_point FileSettling::nextDue() const
{
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [path, w] : waiting_)
        next = std::min(next, completeAt(w));
    return next;
}
