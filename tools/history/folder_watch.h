// What changes in the folders satbeep-history watches: inotify on Linux,
// a walk every second elsewhere. Only recordings are reported, and folders
// that come or go.
#pragma once

#include "file_settling.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct FolderEvent {
    std::string path;
    FileSettling::Change what;
    FileSettling::Clock::time_point when;
};

class FolderWatch {
public:
    // Watches the folders under `paths` and, for a file among them, its
    // folder for that name.
    explicit FolderWatch(const std::vector<std::string>& paths);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Why the folders cannot be watched; empty when they are.
    const std::string& failure() const;

    // Waits at most `timeout` (less when a stop is asked for) and returns
    // what happened meanwhile. A file found in a folder that came is
    // reported as written at its time of modification.
    std::vector<FolderEvent> wait(std::chrono::milliseconds timeout);

    struct State;

private:
    std::unique_ptr<State> state_;
};
