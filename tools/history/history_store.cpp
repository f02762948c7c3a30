/*
 * Identifies a recording by its bytes or by its file system metadata, turns a digest and decode
 * settings into a file name, and runs the decode itself. The full digest reads all the data, while
 * the stamp costs only a stat call per file. A digest flows into the naming step, where the
 * settings are mixed in; decoding takes the path directly and needs neither. Failures come back as
 * text or as an empty string.
 */
#include "history_store.h"

#include "beep_pass.h"
#include "host_system.h"
#include "iq_recording.h"
#include "output_files.h"
#include "pass_rows.h"
#include "printed.h"
#include "record_formats.h"

#include <sys/stat.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A file's bytes added to a digest; false, with the failure, where they
// cannot all be read.
bool addFileToDigest(XXH3_state_t* state, const std::string& path, std::string& failure)
{
    std::FILE* file = openNamedFile(path.c_str(), "rb");
    if (file == nullptr) {
        failure = std::string("Cannot open inputfile: ") + std::strerror(errno);
        return false;
    }
    // One block of 1 MiB is reused, so memory use does not grow with the size of the recording.
    std::vector<unsigned char> block(1 << 20);
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;)
        XXH3_128bits_update(state, block.data(), got);
    // A zero from fread means either end of file or an error, and ferror tells them apart. errno
    // is saved before fclose, which may overwrite it.
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        failure = std::string("Error reading inputfile: ") + std::strerror(reason);
        return false;
    }
    return true;
}

// The files a recording is: a SigMF recording its meta and its data file.
std::vector<std::string> recordingFiles(const std::string& path)
{
    if (isSigmfPath(path))
        return {sigmfMetaPath(path), sigmfDataPath(path)};
    return {path};
}

// Declared early because fileStamp calls it ahead of its definition.
std::string oneFileStamp(const std::string& path);

}  // namespace

// All the recording's files feed one hash state in list order, meta before data for SigMF, so
// changing that order changes the digest. The path itself is not hashed: a renamed copy keeps its
// digest. An empty result means failure is set.
std::string contentDigest(const std::string& path, std::string& failure)
{
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_128bits_reset(state.get());
    for (const std::string& file : recordingFiles(path)) {
        if (!addFileToDigest(state.get(), file, failure))
            return {};
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(state.get());
    // Two zero-padded halves of 16 hex digits and the terminator take 33 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

// One file without a stamp empties the whole result, so a partial stamp is never returned for a
// two-file recording.
std::string fileStamp(const std::string& path)
{
    std::string stamps;
    for (const std::string& file : recordingFiles(path)) {
        const std::string stamp = oneFileStamp(file);
        if (stamp.empty())
            return {};
        stamps += (stamps.empty() ? "" : " ") + stamp;
    }
    return stamps;
}

namespace {

std::string oneFileStamp(const std::string& path)
{
#ifdef _WIN32
    // The 64-bit form holds sizes over 2 GB. Times here are whole seconds, and st_ctime is the
    // creation time on Windows.
    struct _stat64 info;
    if (_wstat64(namedPath(path).c_str(), &info) != 0)
        return {};
    return printed("%lld %lld %lld", static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtime),
                   static_cast<long long>(info.st_ctime));
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return {};
    // Device and inode reveal a replacement file even when size and modification time match.
    // Nanoseconds are padded to nine digits, so 5 ns reads .000000005 and not .5.
    return printed("%lld %llu %llu %lld.%09ld %lld.%09ld", static_cast<long long>(info.st_size),
                   static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                   static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec),
                   static_cast<long long>(info.st_ctim.tv_sec), static_cast<long>(info.st_ctim.tv_nsec));
#endif
}

}  // namespace

std::string storeName(const std::string& digest, WordInt n, float threshold, const ChannelChoice& channel)
{
    // The threshold exactly (%a), the channel (and the DC block), and the
    // version whose decoder made the result: a new version decodes
    // everything again.
    char settings[192];
    std::snprintf(settings, sizeof settings, "%s-%d-%a-%s-%s", digest.c_str(), static_cast<int>(n),
                  static_cast<double>(threshold), channelChoiceText(channel).c_str(), SATBEEP_VERSION);
    // Hashing the settings text gives a name of fixed length, whatever characters the channel text
    // holds.
    const XXH128_hash_t hash = XXH3_128bits(settings, std::strlen(settings));
    char name[48];
    std::snprintf(name, sizeof name, "%016llx%016llx.txt", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return name;
}

DecodedRecording decodeRecording(const std::string& path, WordInt n, float threshold, const ChannelChoice& channel)
{
    DecodedRecording decoded;
    Recording recording;
    if (std::string failure = recording.open(path, n, channel); !failure.empty()) {
        decoded.failure = failure;
        return decoded;
    }
    decoded.sampleRate = recording.sampleRate();
    decoded.n = n;
    std::vector<PassBeep> beeps;
    // The callback ignores the row and just counts calls as chunks. A failure here does not return
    // early: the beeps gathered so far are still converted and returned beside the failure text.
    decoded.failure = decodeRowsAndBeeps(recording, threshold, beeps, [&](const ToneRow*) { decoded.chunks++; });
    decoded.dc = dcOffset(recording.dcWatch());
    decoded.carrier = carrierReport(recording.input());
    // The values with the digits of the beeps' own records.
    const RecordContext context = csvContext(n, recording.sampleRate(), {});
    for (const PassBeep& b : beeps) {
        // The three texts start empty and stay so if beepFields yields no field of that name.
        HistoryBeep kept = {b.beep, b.firstChunk, b.lastChunk, {}, {}, {}};
        for (const RecordField& field : beepFields(b, context)) {
            const std::string name = field.name;
            if (name == "frequency_hz")
                kept.frequency = field.text;
            else if (name == "temperature_c")
                kept.temperature = field.text;
            else if (name == "snr_db")
                kept.snr = field.text;
        }
        decoded.beeps.push_back(kept);
    }
    return decoded;
}
