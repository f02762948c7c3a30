// Windows has no fork: each recording is decoded by this program started
// again with kWorkerOption, and waited for with the others.
#include "decode_pool.h"

#include "command_line_quoting.h"
#include "host_system.h"
#include "stop_request.h"
#include "tool_cli.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The resize cuts the buffer to the length the call returns, so that no padding nulls end up in
// the command line. A call that fails returns 0, which gives an empty path.
std::wstring programPath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Passes the job as words in the order in which runWorker reads argv[1] to argv[7]. The caller
// owns the returned process handle and closes it; null means that no process was started.
HANDLE startWorker(const DecodeJob& job, const DecodeSettings& settings)
{
    const std::string channel = channelChoiceText(settings.channel);
    std::wstring line = quotedArgument(programPath());
    for (const std::string& argument : {std::string(kWorkerOption), std::to_string(settings.n), settings.thresholdText,
                                        channel, job.recording, job.storeName, job.stamp})
        line += L" " + quotedArgument(wideText(argument.c_str()));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // With no application name given, Windows takes the program from the first word of the line,
    // so a path with spaces depends on its quotes. The call may write into the line, which is why
    // it gets a buffer that can be changed.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // Only the process is waited for; the thread's handle would otherwise stay open for each
    // recording.
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

std::size_t decodeInPool(std::vector<DecodeJob>& jobs, std::size_t processes, const DecodeSettings& settings,
                         void (*done)(std::size_t finished, std::size_t total))
{
    // WaitForMultipleObjects waits on 64 at most.
    processes = std::min<std::size_t>(processes, MAXIMUM_WAIT_OBJECTS);
    // Kept in step with runningJobs: the handle at an index decodes the job whose number stands at
    // the same index there.
    std::vector<HANDLE> running;
    std::vector<std::size_t> runningJobs;
    std::size_t next = 0;
    std::size_t finished = 0;
    while ((next < jobs.size() && !stopWasRequested()) || !running.empty()) {
        while (next < jobs.size() && running.size() < processes && !stopWasRequested()) {
            const std::size_t j = next++;
            HANDLE worker = startWorker(jobs[j], settings);
            if (worker == nullptr) {
                jobs[j].failure = "cannot start a process to decode it";
                continue;
            }
            running.push_back(worker);
            runningJobs.push_back(j);
        }
        // Each start failed, or a stop came first: there is no handle to wait on, and the outer
        // condition decides whether to go on.
        if (running.empty())
            continue;
        // In slices, so that a stop is seen while the workers go on.
        const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, 200);
        // A time-out and a failed wait both give values above the range of the handles; the loop
        // then looks for a stop and waits again.
        if (woke < WAIT_OBJECT_0 || woke >= WAIT_OBJECT_0 + running.size())
            continue;
        const std::size_t at = woke - WAIT_OBJECT_0;
        DWORD status = 0;
        GetExitCodeProcess(running[at], &status);
        CloseHandle(running[at]);
        DecodeJob& job = jobs[runningJobs[at]];
        // Both lists lose the same index, or later statuses would be booked to the wrong
        // recordings.
        running.erase(running.begin() + static_cast<long>(at));
        runningJobs.erase(runningJobs.begin() + static_cast<long>(at));
        finished++;
        if (status == 3) {
            job.failure = "cannot write " + job.storeName;
        } else if (status == kChangedWhileDecoded) {
            job.failure = kChangedMessage;
        } else if (status != 0 && !stopWasRequested()) {
            // Exception codes are known by their eight hex digits, such as 0xC0000005 for an
            // access violation.
            char text[64];
            std::snprintf(text, sizeof text, "the decoder ended with status 0x%08lX",
                          static_cast<unsigned long>(status));
            job.failure = text;
        }
        if (done != nullptr)
            done(finished, jobs.size());
    }
    return finished;
}

int runWorker(int argc, char* argv[])
{
    // The program's name, kWorkerOption and six values: FFT length, threshold, channel, recording,
    // store file and stamp.
    if (argc != 8)
        return 2;
    DecodeSettings settings;
    settings.n = toolFftLength("satbeep-history", argv[2]);
    settings.threshold = toolThreshold("satbeep-history", argv[3]);
    const std::optional<ChannelChoice> channel = choiceOfText(argv[4]);
    if (!channel)
        return 2;
    settings.channel = *channel;
    DecodeJob job;
    job.recording = argv[5];
    job.storeName = argv[6];
    job.stamp = argv[7];
    return decodeOne(job, settings);
}

bool processRuns(long pid)
{
    // Access denied still shows that the process exists. One that has ended can be opened while
    // somebody holds a handle to it, so its exit code is asked for as well.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD status = 0;
    const bool running = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
