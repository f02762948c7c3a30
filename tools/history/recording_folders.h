// The recordings satbeep-history takes from its folders: sound files and IQ
// recordings, found by walking the folders below a path.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// With / between its parts on every system, so that the history names a
// recording alike everywhere (Windows takes / too).
std::string textOf(const std::filesystem::path& path);

// Whether a file's name is one a walk takes: a sound file, a SigMF meta
// file, gqrx's raw IQ file.
bool isRecordingName(const std::filesystem::path& name);

// Whether a change to a file of that name can change a recording: a
// recording's own name, or a SigMF data file.
bool isWatchedName(const std::filesystem::path& name);

// When a file was last modified, on the steady clock; `now` when that is
// later or cannot be had.
std::chrono::steady_clock::time_point modifiedAt(const std::string& path, std::chrono::steady_clock::time_point now);

// Whether a folder is walked: not the history's own kept results.
bool isWalkedFolder(const std::filesystem::path& folder);

// A folder that cannot be read, with the reason.
struct UnreadFolder {
    std::string path;
    std::string reason;
};

// The recordings in a folder and the folders below it (not those a link
// leads to, nor the kept results), and each folder that cannot be read.
void walkFolder(const std::filesystem::path& folder, std::vector<std::string>& found,
                std::vector<UnreadFolder>& unread);
