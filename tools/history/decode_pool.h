// satbeep-history's decoding, one process per recording and `jobs` at a
// time (the decoder's tables are one set per process): forked on POSIX; on
// Windows, which has no fork, the program itself started again for one
// recording (runWorker).
#pragma once

#include "level_rule.h"
#include "target.h"

#include <cstddef>
#include <string>
#include <vector>

struct DecodeSettings {
    WordInt n = 0;
    float threshold = 0;
    std::string thresholdText;  // as given, for a worker to read as the same float
    ChannelChoice channel;
};

struct DecodeJob {
    std::string recording;
    std::string storeName;  // where its result is kept
    // The recording's fileStamp when its digest was taken: the worker keeps
    // a result only where the file still has it after decoding.
    std::string stamp;
    std::string failure;  // set when its decoding could not be done
};

// A worker's status for a recording that was written to while it was
// decoded: its result is not kept under the content listed.
inline constexpr int kChangedWhileDecoded = 4;
inline constexpr const char kChangedMessage[] =
    "it was written to while it was decoded; run again to decode what it holds now";

// Decodes every job; `done` is called after each that ended. Returns how
// many processes ended (a stop ends those still running).
std::size_t decodeInPool(std::vector<DecodeJob>& jobs, std::size_t processes, const DecodeSettings& settings,
                         void (*done)(std::size_t finished, std::size_t total));

// Decodes one recording into its store file: what a process of the pool
// does. Returns the process's status: 0, 3 when it cannot be written, or
// kChangedWhileDecoded.
int decodeOne(const DecodeJob& job, const DecodeSettings& settings);

#ifdef _WIN32
// The pool's worker (argv[1] == kWorkerOption): decodes the one recording
// its command line names and returns its status.
inline constexpr const char kWorkerOption[] = "--decode-one";
int runWorker(int argc, char* argv[]);
#endif

// Whether the process of that number still runs: a part file it left is
// its own to finish or remove.
bool processRuns(long pid);

// Written whole or not at all: a run stopped midway leaves no half result.
bool writeAtomically(const std::string& path, const std::string& text);
