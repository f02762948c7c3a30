// When a recording that changed under a watched folder is complete: closed
// after writing and left alone for a moment (a recorder that appends opens
// it again at once), not grown for the settle time, moved in whole, or gone.
// Until then it is unsettled, and a decoding pass leaves it out.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

class FileSettling {
public:
    using Clock = std::chrono::steady_clock;
    enum class Change {
        Written,  // its bytes or size changed
        Closed,   // a writer closed it
        Arrived,  // renamed or moved in, whole
        Gone,     // deleted or moved away
    };

    explicit FileSettling(Clock::duration settle);

    void changed(const std::string& path, Change what, Clock::time_point when);

    // Whether a pass is due: some change is complete at `now`.
    bool due(Clock::time_point now) const;

    // The paths still being written at `now`: a pass leaves them out. The
    // complete ones are let go.
    std::set<std::string> takeUnsettled(Clock::time_point now);

    // When the next of the changes waiting becomes complete; max() for none.
    Clock::time_point nextDue() const;

    // How long a closed file must be left alone.
    Clock::duration closedQuiet() const { return closedQuiet_; }

private:
    struct Waiting {
        Clock::time_point last;
        bool closed = false;
        bool final = false;  // arrived whole or gone: complete at once
    };
    Clock::time_point completeAt(const Waiting& w) const;

    Clock::duration settle_;
    Clock::duration closedQuiet_;
    std::map<std::string, Waiting> waiting_;
};
