#include "standard_output.h"

#include "tool_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include <stdlib.h>
#endif

namespace {

// Whether the failed write met a pipe whose reader has gone: EPIPE; on
// Windows the C run time says EINVAL for that, and the system's own error
// (one of three, as the pipe is closing or closed) tells it from the others.
bool readerGone()
{
#ifdef _WIN32
    return _doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE || _doserrno == ERROR_PIPE_NOT_CONNECTED;
#else
    return errno == EPIPE;
#endif
}

// Clears what a write is told apart by.
void clearErrors()
{
    errno = 0;
#ifdef _WIN32
    _doserrno = 0;
#endif
}

// Whether everything written so far is out; when not, `failure` says why,
// and stays empty for a reader that went away. The errors must have been
// cleared before what was written, so that a stale one gives no wrong reason.
bool flushed(std::string& failure)
{
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return true;
    if (!readerGone()) {
        failure = "error writing standard output";
        if (errno != 0)
            failure += std::string(": ") + std::strerror(errno);
    }
    return false;
}

}  // namespace

bool RecordOutput::put(const std::string& text)
{
    if (closed_)
        return false;
    clearErrors();
    std::fputs(text.c_str(), stdout);
    closed_ = !flushed(failure_);
    return !closed_;
}

void finishStandardOutput(const char* program)
{
    clearErrors();
    if (std::string failure; !flushed(failure) && !failure.empty())
        failTool(program, failure);
}
