// Standard output, checked: a reader that went away (a closed pipe) is no
// fault of the tool's and ends the writing quietly; any other failure to
// write is said, and the run fails.
#pragma once

#include <string>

// Records that go out as they are found, each flushed at once.
class RecordOutput {
public:
    // Writes `text`; false once nothing more goes out.
    bool put(const std::string& text);
    bool closed() const { return closed_; }
    // Why writing stopped ("error writing standard output: REASON"); empty
    // while it has not, or when the reader went away.
    const std::string& failure() const { return failure_; }

private:
    bool closed_ = false;
    std::string failure_;
};

// For the end of a run: what standard output still holds, flushed; a
// failure other than a closed pipe ends the program with its one line and
// status 1.
void finishStandardOutput(const char* program);
