// The folders watched by walking them every second and comparing what each
// recording's file looks like, where there is no inotify.
#include "folder_watch.h"

#include "output_files.h"
#include "recording_folders.h"
#include "stop_request.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

namespace {

// What a walk saw of a file: a change to it changes this.
struct Seen {
    // Size and time are compared together: a rewrite of the same length still shows by its time.
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const Seen&) const = default;
};

// Adds to `seen`, so that several paths and their subfolders gather in one map, where a file
// reached twice is held once. An error ends the listing of that one folder, not of the whole walk.
void look(const std::filesystem::path& folder, std::map<std::string, Seen>& seen)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        // Linked folders are not entered, so that a link to a parent cannot lead the walk round in
        // circles.
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            if (isWalkedFolder(it->path()))
                look(it->path(), seen);
        } else if (it->is_regular_file(kind) && isWatchedName(it->path())) {
            seen[textOf(it->path())] = {it->file_size(kind), it->last_write_time(kind)};
        }
    }
}

}  // namespace

struct FolderWatch::State {
    std::vector<std::string> paths;
    // Stays empty: nothing is set up here that could fail, unlike with inotify.
    std::string failure;
    std::map<std::string, Seen> seen;

    // A path that is neither a folder nor a file at the moment adds nothing, so what it held
    // before shows up as gone.
    std::map<std::string, Seen> walk() const
    {
        std::map<std::string, Seen> now;
        for (const std::string& given : paths) {
            std::error_code error;
            if (std::filesystem::is_directory(namedPath(given), error)) {
                look(namedPath(given), now);
            } else if (std::filesystem::is_regular_file(namedPath(given), error)) {
                // A file named by itself is taken whatever its name; the name rules apply to what
                // is found in folders.
                now[given] = {std::filesystem::file_size(namedPath(given), error),
                              std::filesystem::last_write_time(namedPath(given), error)};
            }
        }
        return now;
    }
};

FolderWatch::FolderWatch(const std::vector<std::string>& paths) : state_(std::make_unique<State>())
{
    state_->paths = paths;
    // What the first wait() compares with: files already there are not reported as changes.
    state_->seen = state_->walk();
}

FolderWatch::~FolderWatch() = default;

const std::string& FolderWatch::failure() const
{
    return state_->failure;
}

// A walk cannot see a close or a move, so only Written and Gone are reported, and a written file
// becomes complete by the settle time alone. A renamed one gives both: Gone for its old name and
// Written for the new.
std::vector<FolderEvent> FolderWatch::wait(std::chrono::milliseconds timeout)
{
    State& s = *state_;
    const auto until =
        FileSettling::Clock::now() + std::min<std::chrono::milliseconds>(timeout, std::chrono::seconds(1));
    // Sleeps in steps of 100 ms, so that a stop ends the wait early; the walk after it is still
    // made.
    while (!stopWasRequested() && FileSettling::Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::map<std::string, Seen> now = s.walk();
    const auto at = FileSettling::Clock::now();
    std::vector<FolderEvent> events;
    for (const auto& [path, file] : now) {
        const auto before = s.seen.find(path);
        if (before == s.seen.end() || !(before->second == file))
            events.push_back({path, FileSettling::Change::Written, modifiedAt(path, at)});
    }
    // A folder that was deleted is not reported itself, but each recording it held is.
    for (const auto& [path, file] : s.seen) {
        if (now.count(path) == 0)
            events.push_back({path, FileSettling::Change::Gone, at});
    }
    // Becomes the state to compare with next time, so that each change is reported once.
    s.seen = now;
    return events;
}
