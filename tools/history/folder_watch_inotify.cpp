// The folders watched with inotify: one watch per folder, added for each
// folder that comes while it runs.
#include "folder_watch.h"

#include "iq_recording.h"
#include "recording_folders.h"
#include "stop_request.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace {

// The last two are flags and not events: IN_EXCL_UNLINK leaves out files that are unlinked but
// still open, and IN_ONLYDIR makes the call fail with ENOTDIR for a path that is no folder.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                        IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK | IN_ONLYDIR;

}  // namespace

// An event names its folder only by the watch's number, and `folders` turns that back into a path.
// Events in a folder of `wholeFolders` pass by the general name rules; in one that is only in
// `onlyNames`, they pass just for the names listed there.
struct FolderWatch::State {
    int fd = -1;
    std::string failure;
    std::map<int, std::string> folders;  // by watch
    // The folders watched for some of their files only (a file among the
    // paths), and those names.
    // the path of each as the paths name it.
    std::map<std::string, std::map<std::string, std::string>> onlyNames;
    std::set<std::string> wholeFolders;  // watched with everything below them

    // Watches a folder and those below it; the recordings already in them
    // are reported in `found`.
    void add(const std::string& folder, std::vector<FolderEvent>* found)
    {
        // The watch is set before the folder is listed: a file that comes in between may be
        // reported twice, but is not missed. For a folder already watched the call returns the
        // number it has, so adding it again makes no second entry.
        const int watch = inotify_add_watch(fd, folder.c_str(), kFolderEvents);
        if (watch < 0) {
            // A folder that has gone meanwhile, or whose name is now a file's, is no failure of
            // the watch. Of several failures the first is kept.
            if (failure.empty() && errno != ENOENT && errno != ENOTDIR)
                failure = "cannot watch " + folder + ": " + std::strerror(errno) +
                          (errno == ENOSPC ? " (fs.inotify.max_user_watches is too small)" : "");
            return;
        }
        folders[watch] = folder;
        wholeFolders.insert(folder);
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code kind;
            // Linked folders are not entered, so a link back to a parent cannot make the walk
            // endless.
            if (it->is_directory(kind) && !it->is_symlink(kind)) {
                if (isWalkedFolder(it->path()))
                    add(textOf(it->path()), found);
            } else if (found != nullptr && it->is_regular_file(kind) && isWatchedName(it->path())) {
                const std::string path = textOf(it->path());
                found->push_back({path, FileSettling::Change::Written, modifiedAt(path, FileSettling::Clock::now())});
            }
        }
    }
};

FolderWatch::FolderWatch(const std::vector<std::string>& paths) : state_(std::make_unique<State>())
{
    State& s = *state_;
    // Non-blocking because wait() reads until nothing is left, which would otherwise hang on the
    // last read.
    s.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.fd < 0) {
        s.failure = std::string("cannot watch the folders: ") + std::strerror(errno);
        return;
    }
    for (const std::string& given : paths) {
        std::error_code error;
        if (std::filesystem::is_directory(given, error)) {
            // No list is asked for here: the recordings there at the start are listed by main
            // itself, after the watch is set up.
            s.add(textOf(std::filesystem::path(given)), nullptr);
        } else {
            std::filesystem::path file(given);
            // A bare file name has no parent folder and is watched for in the current one.
            const std::string folder = textOf(file.has_parent_path() ? file.parent_path() : ".");
            if (s.onlyNames.count(folder) == 0) {
                const int watch = inotify_add_watch(s.fd, folder.c_str(), kFolderEvents);
                if (watch < 0 && s.failure.empty())
                    s.failure = "cannot watch " + folder + ": " + std::strerror(errno);
                if (watch >= 0)
                    s.folders[watch] = folder;
            }
            std::vector<std::string> named = {given};
            // A change to either file of a pair changes the recording, so both names are let
            // through whichever was given.
            if (isSigmfPath(given))
                named = {sigmfMetaPath(given), sigmfDataPath(given)};
            // The stored path keeps the spelling used in the list of recordings. For the argument
            // x.wav an event would otherwise give ./x.wav, which matches no entry of that list.
            for (const std::string& path : named)
                s.onlyNames[folder][textOf(std::filesystem::path(path).filename())] = path;
        }
    }
}

FolderWatch::~FolderWatch()
{
    if (state_->fd >= 0)
        close(state_->fd);
}

const std::string& FolderWatch::failure() const
{
    return state_->failure;
}

std::vector<FolderEvent> FolderWatch::wait(std::chrono::milliseconds timeout)
{
    State& s = *state_;
    std::vector<FolderEvent> events;
    pollfd ready = {s.fd, POLLIN, 0};
    // A stop asked for just before the wait is seen within a quarter second.
    const auto until = FileSettling::Clock::now() + timeout;
    while (!stopWasRequested()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - FileSettling::Clock::now()).count();
        // The remaining time is cut to slices of at most 250 ms, and a negative rest becomes 0,
        // since poll takes a negative time-out as waiting without end.
        if (poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, 250))) > 0 || left <= 0)
            break;
    }
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // Reads until the queue is empty, when the non-blocking read returns -1. One read can
        // bring many events of different lengths, each a header followed by e->len bytes of name.
        const ssize_t got = read(s.fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        const auto now = FileSettling::Clock::now();
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // This event belongs to no folder (its watch number is -1), so it is handled before
            // the lookup, which would drop it. The loop runs over a copy because add() writes to
            // the map.
            if (e->mask & IN_Q_OVERFLOW) {
                // Changes were lost: every recording is looked at again.
                for (const auto& [watch, folder] : std::map<int, std::string>(s.folders))
                    s.add(folder, &events);
                continue;
            }
            const auto folder = s.folders.find(e->wd);
            if (folder == s.folders.end())
                continue;
            // The kernel has dropped this watch, as it does once the folder is deleted. The entry
            // goes too, so that its number stands for no folder any more.
            if (e->mask & IN_IGNORED) {
                s.wholeFolders.erase(folder->second);
                s.folders.erase(folder);
                continue;
            }
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                events.push_back({folder->second, FileSettling::Change::Gone, now});
                continue;
            }
            // Without a name the event concerns the watched folder itself and no file in it.
            if (e->len == 0)
                continue;
            const std::string name = e->name;
            std::string path = textOf(std::filesystem::path(folder->second) / name);
            if (s.wholeFolders.count(folder->second) == 0) {
                const auto only = s.onlyNames.find(folder->second);
                if (only == s.onlyNames.end() || only->second.count(name) == 0)
                    continue;
                path = only->second.at(name);
            }
            if (e->mask & IN_ISDIR) {
                if (!isWalkedFolder(name))
                    continue;
                // The new folder is walked at once, since files may have landed in it before its
                // watch existed.
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    s.add(path, &events);
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    events.push_back({path, FileSettling::Change::Gone, now});
                continue;
            }
            if (!isWatchedName(name))
                continue;
            // Removal is tested first and plain writing last; a file moved in counts as whole,
            // while one created here still has its bytes to come.
            if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                events.push_back({path, FileSettling::Change::Gone, now});
            else if (e->mask & IN_MOVED_TO)
                events.push_back({path, FileSettling::Change::Arrived, now});
            else if (e->mask & IN_CLOSE_WRITE)
                events.push_back({path, FileSettling::Change::Closed, now});
            else if (e->mask & (IN_CREATE | IN_MODIFY))
                events.push_back({path, FileSettling::Change::Written, now});
        }
    }
    return events;
}
