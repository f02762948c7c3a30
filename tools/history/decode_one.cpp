#include "decode_pool.h"

#include "history_store.h"
#include "host_system.h"
#include "tool_cli.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

bool writeAtomically(const std::string& path, const std::string& text)
{
    // A name of this process's own: the pool's processes write side by side.
    const std::string part = path + ".part" + std::to_string(getpid());
    std::FILE* f = openNamedFile(part.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    std::error_code error;
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // in the test so that the file is closed even after a short fwrite.
    if (std::fclose(f) != 0 || !written) {
        std::filesystem::remove(namedPath(part), error);
        return false;
    }
    // Replaces a result already there, on every system.
    std::filesystem::rename(namedPath(part), namedPath(path), error);
    if (error) {
        std::filesystem::remove(namedPath(part), error);
        return false;
    }
    return true;
}

int decodeOne(const DecodeJob& job, const DecodeSettings& settings)
{
    // Unwritten from its digest to the end of its decoding, or its result
    // would be kept under a content it no longer had.
    if (fileStamp(job.recording) != job.stamp)
        return kChangedWhileDecoded;
    const DecodedRecording decoded = decodeRecording(job.recording, settings.n, settings.threshold, settings.channel);
    if (!decoded.carrier.empty())
        std::fprintf(stderr, "satbeep-history: %s: %s\n", job.recording.c_str(), decoded.carrier.c_str());
    if (fileStamp(job.recording) != job.stamp)
        return kChangedWhileDecoded;
    return writeAtomically(job.storeName, storeText(decoded)) ? 0 : 3;
}
