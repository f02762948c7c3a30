/*
 * Finds recordings by file name in a folder tree and dates files on the steady clock. walkFolder
 * calls itself for each subfolder isWalkedFolder lets through, and adds to the caller's two lists,
 * so what it found before a folder failed is kept.
 */
#include "recording_folders.h"

#include "iq_recording.h"
#include "output_files.h"

std::string textOf(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.generic_u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool isRecordingName(const std::filesystem::path& name)
{
    return hasSoundFileExtension(name) || hasIqRecordingName(textOf(name.filename()));
}

bool isWatchedName(const std::filesystem::path& name)
{
    return isRecordingName(name) || isSigmfPath(textOf(name.filename()));
}

std::chrono::steady_clock::time_point modifiedAt(const std::string& path, std::chrono::steady_clock::time_point now)
{
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(namedPath(path), error);
    if (error)
        return now;
    const auto age = std::filesystem::file_time_type::clock::now() - modified;
    // The two clocks have different epochs, so only the file's age carries over: modified 5 s ago
    // gives now - 5 s, and a time in the future gives now.
    return age > std::filesystem::file_time_type::duration::zero()
               ? now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age)
               : now;
}

bool isWalkedFolder(const std::filesystem::path& folder)
{
    return folder.filename() != ".satbeep-history";
}

void walkFolder(const std::filesystem::path& folder, std::vector<std::string>& found, std::vector<UnreadFolder>& unread)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        // An entry that cannot be examined is passed over without ending the loop, which stops
        // only on `error`.
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            if (isWalkedFolder(it->path()))
                walkFolder(it->path(), found, unread);
        } else if (it->is_regular_file(kind) && isRecordingName(it->path())) {
            found.push_back(textOf(it->path()));
        }
    }
    if (error)
        unread.push_back({textOf(folder), "cannot read the folder: " + error.message()});
}
