/*
 * Runs one forked child per job and turns the way each child ended into that job's failure text. A
 * child works on its own copy of the memory, so it hands back only an exit status and a store
 * file, and the parent alone fills in `jobs`. The other function tells a process that still exists
 * from one that is gone.
 */
#include "decode_pool.h"

#include "stop_request.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

std::size_t decodeInPool(std::vector<DecodeJob>& jobs, std::size_t processes, const DecodeSettings& settings,
                         void (*done)(std::size_t finished, std::size_t total))
{
    std::map<pid_t, std::size_t> running;
    std::size_t next = 0;
    std::size_t finished = 0;
    while ((next < jobs.size() && !stopWasRequested()) || !running.empty()) {
        while (next < jobs.size() && running.size() < processes && !stopWasRequested()) {
            const std::size_t j = next++;
            const pid_t pid = fork();
            if (pid == 0) {
                // The fork hands down the parent's handlers; with the default action restored, a
                // signal that reaches a child ends it at once.
                std::signal(SIGINT, SIG_DFL);
                std::signal(SIGTERM, SIG_DFL);
                // _exit runs no exit handlers and does not flush the stdio buffers copied from the
                // parent.
                _exit(decodeOne(jobs[j], settings));
            }
            if (pid < 0) {
                jobs[j].failure = "cannot start a process to decode it";
                continue;
            }
            running[pid] = j;
        }
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        // Also reached with no child at all, when no start succeeded; the outer condition then
        // decides.
        if (ended < 0)
            continue;  // a signal came; see whether to stop
        const auto it = running.find(ended);
        if (it == running.end())
            continue;
        DecodeJob& job = jobs[it->second];
        running.erase(it);
        finished++;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            job.failure = "cannot write " + job.storeName;
        else if (WIFEXITED(status) && WEXITSTATUS(status) == kChangedWhileDecoded)
            job.failure = kChangedMessage;
        else if (!WIFEXITED(status) && !stopWasRequested())
            job.failure = "the decoder ended by signal " + std::to_string(WTERMSIG(status));
        if (done != nullptr)
            done(finished, jobs.size());
    }
    return finished;
}

bool processRuns(long pid)
{
    // Signal 0 only asks whether the process is there, and EPERM means it is, under another user.
    // Zero and negative numbers would address process groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}
