// satbeep-history: the temperature history of a mission from every
// recording under the given paths, decoded in a pool of processes, each
// recording decoded once for as long as its content and the settings stay.
#include "heap.h"
#include "host_system.h"
#include "iq_recording.h"
#include "mission_history.h"
#include "mqtt_options.h"
#include "output_parts.h"
#include "printed.h"
#include "short_beeps.h"
#include "standard_output.h"
#include "stop_request.h"
#include "text_escapes.h"
#include "tool_cli.h"

#include "decode_pool.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define isatty _isatty
#define getpid _getpid
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kProgram[] = "satbeep-history";

// What a run writes in DIR.
constexpr std::array<const char*, 4> kOutputNames = {"history-beeps.csv", "history-beeps.jsonl", "history.svg",
                                                     "history-errors.csv"};

const char kHelpStart[] = "Usage: satbeep-history [-j JOBS] [--out DIR] [--channel N|mix] [--dc-block]\n"
                          "                       [--timezone ZONE] [--min-chunks K]\n"
                          "                       [--mqtt HOST[:PORT] --topic TOPIC [--mqtt-user USER]\n"
                          "                       [--mqtt-password-file FILE] [--mqtt-cafile FILE]]\n"
                          "                       FFTLEN THRESHOLD PATH...\n"
                          "Decodes every recording under the PATHs (files, and folders walked for the\n";

// Then "sound files in them: " and the extensions, up to 72 columns a line.
const char kHelpRest[] = "as satbeep-csv --beeps does with the same FFTLEN and THRESHOLD, in JOBS\n"
                         "processes at a time (default: one per core), and writes in DIR (default:\n"
                         "the current folder):\n"
                         "  history-beeps.csv    one record per beep, sorted by time: recording,\n"
                         "                       recording_start_utc, beep, time_utc, time_s,\n"
                         "                       frequency_hz, temperature_c, snr_db, chunks (RFC 4180)\n"
                         "  history-beeps.jsonl  the same records as JSON Lines\n"
                         "  history.svg          the temperature over the mission, a point per beep\n"
                         "  history-errors.csv   path,message of each recording that could not be\n"
                         "                       decoded, or only in part (the others go on)\n"
                         "--min-chunks K leaves out the beeps of fewer than K chunks (noise near the\n"
                         "threshold makes one-chunk beeps), counted on standard error.\n"
                         "IQ recordings are demodulated as satbeep-csv demodulates them, with the\n"
                         "same --carrier-offset, --fm-bandwidth, --audio-rate and --fixed-carrier\n"
                         "(see its --help), and SDR++'s baseband_*.wav by their names; each one's\n"
                         "carrier is said on standard error as it is decoded.\n"
                         "--dc-block takes out a DC offset first, as satbeep-csv's does; a recording\n"
                         "whose offset hid tones is named on standard error.\n"
                         "Each recording's start comes from its metadata or its file name as\n"
                         "satbeep-csv finds it (--timezone for SDR++ names); without one, its beeps\n"
                         "are listed last with their UTC fields empty. What each recording gave is\n"
                         "kept in DIR/.satbeep-history/, keyed by its content, FFTLEN, THRESHOLD, the\n"
                         "channel, --dc-block and the program's version: a second run decodes only\n"
                         "what is new or changed and writes the same bytes as a run from scratch,\n"
                         "whatever JOBS.\n"
                         "--mqtt HOST[:PORT] --topic TOPIC also publishes each new beep (of the\n"
                         "recordings decoded now) as its JSON Lines object, QoS 1, once the history\n"
                         "holds it, with satbeep-live's --mqtt options and guarantees: the password\n"
                         "from SATBEEP_MQTT_PASSWORD or --mqtt-password-file, a broker that cannot be\n"
                         "reached refused before anything is decoded, and at the end up to 30 s for\n"
                         "its acknowledgements (what it did not acknowledge is said, status 1).\n"
                         "Ctrl-C stops it with what is finished written; the next run goes on from\n"
                         "there.\n"
                         "--version prints the program's version and those of the libraries it links.\n";

std::string helpText()
{
    std::string text = kHelpStart;
    std::string line = "sound files and IQ recordings in them:";
    std::vector<std::string> words(std::begin(kSoundFileExtensions), std::end(kSoundFileExtensions));
    for (std::string& word : words)
        word += ",";
    words.back() = words.back().substr(0, words.back().size() - 1) + ";";
    for (const char* word : {"SigMF", "pairs", "by", "their", ".sigmf-meta,", "gqrx's", "gqrx_*_fc.raw)"})
        words.push_back(word);
    for (const std::string& word : words) {
        if (line.size() + 1 + word.size() > 72) {
            text += line + "\n";
            line = word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
    }
    return text + line + "\n" + kHelpRest;
}

// With / between its parts on every system, so that the history names a
// recording alike everywhere (Windows takes / too).
std::string textOf(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.generic_u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool terminal = false;
std::chrono::steady_clock::time_point began;

void showProgress(std::size_t done, std::size_t total)
{
    if (!terminal)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double left = seconds / static_cast<double>(done) * static_cast<double>(total - done);
    std::fprintf(stderr, "\r%zu of %zu recordings decoded, %.0f s left   ", done, total, left);
}

// A folder that cannot be read, with the reason.
struct UnreadFolder {
    std::string path;
    std::string reason;
};

// The sound files and IQ recordings in a folder and the folders below it (not those a link
// leads to, nor the kept results), and each folder that cannot be read.
void walkFolder(const std::filesystem::path& folder, std::vector<std::string>& found, std::vector<UnreadFolder>& unread)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            if (it->path().filename() != ".satbeep-history")
                walkFolder(it->path(), found, unread);
        } else if (it->is_regular_file(kind) &&
                   (hasSoundFileExtension(it->path()) || hasIqRecordingName(textOf(it->path().filename())))) {
            found.push_back(textOf(it->path()));
        }
    }
    if (error)
        unread.push_back({textOf(folder), "cannot read the folder: " + error.message()});
}

// The recordings under the paths, each once, in the order of their names.
// A path that is not there ends the run before anything is written.
std::vector<std::string> recordingsUnder(const std::vector<const char*>& paths, std::vector<UnreadFolder>& unread)
{
    std::vector<std::string> found;
    for (const char* given : paths) {
        std::error_code error;
        if (!std::filesystem::exists(namedPath(given), error))
            failTool(kProgram, std::string(given) + ": " + (error ? error.message() : "no such file or folder"));
        if (std::filesystem::is_directory(namedPath(given), error))
            walkFolder(namedPath(given), found, unread);
        else  // a SigMF pair by its meta file, whichever was named
            found.push_back(isSigmfPath(given) ? sigmfMetaPath(given) : given);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::sort(unread.begin(), unread.end(),
              [](const UnreadFolder& a, const UnreadFolder& b) { return a.path < b.path; });
    return found;
}

std::string readFile(const std::string& path)
{
    std::string text;
    if (std::FILE* f = openNamedFile(path.c_str(), "rb")) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, got);
        std::fclose(f);
    }
    return text;
}

// What runs that ended midway left: a ".part<pid>" of one of `names` (any
// name where there are none) whose process is gone.
void removeLeftParts(const std::string& folder, const std::vector<std::string>& names)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(namedPath(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = textOf(it->path().filename());
        const std::size_t part = name.rfind(".part");
        if (part == std::string::npos || part + 5 == name.size() ||
            name.find_first_not_of("0123456789", part + 5) != std::string::npos || name.size() - part > 15)
            continue;
        if (!names.empty() && std::find(names.begin(), names.end(), name.substr(0, part)) == names.end())
            continue;
        if (!processRuns(std::stol(name.substr(part + 5)))) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
#ifdef _WIN32
    if (argc > 1 && std::strcmp(argv[1], kWorkerOption) == 0)
        return runWorker(argc, argv);
#endif
    answerHelpOrVersion(kProgram, helpText().c_str(), argc, argv, inputLibraries() + ", " + mqttLibrary());
    const std::map<std::string, std::string> values =
        takeValueOptions(kProgram, argc, argv, {"-j", "--out", "--min-chunks"});
    const InputOptions input = takeInputOptions(kProgram, argc, argv);
    if (!input.start.start.empty())
        failTool(kProgram, "--start names one recording's start; each recording here brings its own");
    long jobs = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    if (values.count("-j")) {
        const std::string& text = values.at("-j");
        char* end = nullptr;
        jobs = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || jobs < 1 || jobs > 1024)
            failTool(kProgram, "-j takes a number of processes from 1 to 1024, not '" + text + "'");
    }
    jobs = std::max(jobs, 1L);
    const std::string out = values.count("--out") ? values.at("--out") : ".";
    ShortBeeps shortBeeps(values.count("--min-chunks") ? minChunksOption(kProgram, values.at("--min-chunks").c_str())
                                                       : 1);
    const std::optional<MqttSettings> broker = takeMqttOptions(kProgram, argc, argv);
    const std::vector<const char*> words = positionalArguments(kProgram, argc, argv, static_cast<std::size_t>(argc),
                                                               "needs FFTLEN, THRESHOLD and a PATH (see --help)", 3);
    const WordInt n = toolFftLength(kProgram, words[0]);
    const float threshold = toolThreshold(kProgram, words[1]);
    noteSwappedArguments(kProgram, words[0], n, words[1], threshold);
    std::vector<UnreadFolder> unread;
    const std::vector<std::string> recordings =
        recordingsUnder(std::vector<const char*>(words.begin() + 2, words.end()), unread);
    if (recordings.empty() && unread.empty())
        failTool(kProgram, "no sound file under " + std::string(words[2]) + (words.size() > 3 ? " and the rest" : "") +
                               " (see --help for the names taken)");

    // A broker that cannot be reached ends the run before anything is decoded.
    MqttPublisher publisher;
    if (broker) {
        if (std::string failure = publisher.connect(*broker); !failure.empty())
            failTool(kProgram, failure);
    }

    std::error_code error;
    const std::string store = out + "/.satbeep-history";
    std::filesystem::create_directories(namedPath(store), error);
    if (!std::filesystem::is_directory(namedPath(store), error))
        failTool(kProgram, "cannot create " + store);
    removeLeftParts(store, {});
    removeLeftParts(out, {kOutputNames.begin(), kOutputNames.end()});

    // Which recordings have a result kept already; the others are decoded.
    std::vector<std::string> names(recordings.size());
    std::vector<std::string> failures(recordings.size());
    std::vector<DecodeJob> pending;
    std::vector<std::size_t> pendingRecordings;
    // A copy of a recording already listed is decoded and listed once.
    std::map<std::string, std::size_t> firstWithContent;
    std::vector<bool> copies(recordings.size(), false);
    for (std::size_t r = 0; r < recordings.size(); r++) {
        const std::string stamp = fileStamp(recordings[r]);
        const std::string digest = contentDigest(recordings[r], failures[r]);
        if (digest.empty())
            continue;
        if (stamp.empty() || fileStamp(recordings[r]) != stamp) {
            failures[r] = "it was written to while it was read; run again to decode what it holds now";
            continue;
        }
        if (const auto [first, isNew] = firstWithContent.emplace(digest, r); !isNew) {
            copies[r] = true;
            std::fprintf(stderr, "%s: %s has the content of %s: listed once, as %s\n", kProgram, recordings[r].c_str(),
                         recordings[first->second].c_str(), recordings[first->second].c_str());
            continue;
        }
        names[r] = store + "/" + storeName(digest, n, threshold, input.channel);
        const StoreReading kept = parseStoreText(readFile(names[r]), n);
        if (!kept.result) {
            // A damaged result is decoded again and replaced.
            if (!kept.damage.empty())
                std::fprintf(stderr, "%s: the result kept in %s for %s is damaged (%s): decoding it again\n", kProgram,
                             names[r].c_str(), recordings[r].c_str(), kept.damage.c_str());
            pending.push_back({recordings[r], names[r], stamp, {}});
            pendingRecordings.push_back(r);
        }
    }

    // Ctrl-C and SIGTERM stop the run with what is finished written.
    catchStopRequests();
    terminal = isatty(STDERR_FILENO) == 1;
    began = std::chrono::steady_clock::now();
    std::fflush(stdout);
    std::fflush(stderr);
    const DecodeSettings settings = {n, threshold, words[1], input.channel};
    const std::size_t done = decodeInPool(pending, static_cast<std::size_t>(jobs), settings, showProgress);
    // The recordings decoded now, whose beeps are new.
    std::set<std::string> decodedNow;
    for (std::size_t p = 0; p < pending.size(); p++) {
        failures[pendingRecordings[p]] = pending[p].failure;
        if (pending[p].failure.empty())
            decodedNow.insert(recordings[pendingRecordings[p]]);
    }
    if (terminal && !pending.empty())
        std::fputs("\r                                                            \r", stderr);

    // The recordings with a result, in their order, and what the picture's
    // frame needs; their beeps are read again as the outputs are written, so
    // that they are never all held at once.
    std::vector<KeptRecording> kept;
    std::vector<std::string> keptNames;    // the store file of each
    std::vector<std::string> keptDigests;  // of the text read from it
    HistoryExtent extent;
    std::string errors = "path,message\r\n";
    for (const UnreadFolder& folder : unread)
        errors += csvField(folder.path) + "," + csvField(folder.reason) + "\r\n";
    std::size_t errorCount = 0;
    std::size_t partialCount = 0;
    std::size_t unfinished = 0;
    for (std::size_t r = 0; r < recordings.size(); r++) {
        if (copies[r])
            continue;
        std::string text;
        std::optional<DecodedRecording> result;
        if (failures[r].empty()) {
            text = readFile(names[r]);
            result = parseStoreText(text, n).result;
        }
        if (!result && failures[r].empty()) {
            unfinished++;  // stopped before it was done
            continue;
        }
        const std::string failure = result ? result->failure : failures[r];
        if (result && result->partial()) {
            // Where the decoder stopped, as satbeep-csv keeps the beeps before it.
            const double seconds = static_cast<double>(result->chunks) * static_cast<double>(result->n) /
                                   static_cast<double>(result->sampleRate);
            errors += csvField(recordings[r]) + "," +
                      csvField(failure + printed(" after %.3f s (the beeps before it are in the history)", seconds)) +
                      "\r\n";
            partialCount++;
        } else if (!failure.empty()) {
            errors += csvField(recordings[r]) + "," + csvField(failure) + "\r\n";
            errorCount++;
            continue;
        }
        sayDcOffset(kProgram, result->dc, input.channel.dcBlock, recordings[r]);
        kept.push_back({recordings[r], findStart(recordings[r], input.start)});
        keptNames.push_back(names[r]);
        keptDigests.push_back(keptTextDigest(text));
        for (const HistoryBeep& b : result->beeps) {
            if (shortBeeps.keeps(b.firstChunk, b.lastChunk))
                extent.add(missionBeep(kept.back().path, kept.back().start, *result, b));
        }
    }

    HistoryRecordings drawn;
    for (const KeptRecording& k : kept)
        (k.start.instant ? drawn.dated : drawn.undated)++;
    drawn.failed = errorCount;
    OutputParts outputs(kProgram, {out + "/" + kOutputNames[0], out + "/" + kOutputNames[1],
                                   out + "/" + kOutputNames[2], out + "/" + kOutputNames[3]});
    HistoryPicture picture(extent, drawn);
    outputs.write(0, historyCsvHeader());
    outputs.write(2, picture.frame());
    auto beepsOf = [&](std::size_t k) {
        const std::string text = readFile(keptNames[k]);
        std::optional<DecodedRecording> result = parseStoreText(text, n).result;
        if (!result || keptTextDigest(text) != keptDigests[k])
            outputs.fail("the result kept in " + keptNames[k] + " for " + kept[k].path +
                         " changed during the run (another run sharing the folder?); run again");
        std::erase_if(result->beeps,
                      [&](const HistoryBeep& b) { return !shortBeeps.longEnough(b.firstChunk, b.lastChunk); });
        return std::move(*result);
    };
    std::vector<std::string> news;  // the new beeps' JSON objects, in the history's order
    mergeMissionBeeps(kept, beepsOf, [&](const MissionBeep& b) {
        outputs.write(0, historyCsvRecord(b));
        const std::string json = historyJsonRecord(b);
        outputs.write(1, json);
        outputs.write(2, picture.point(b));
        if (broker && decodedNow.count(b.recording) != 0)
            news.push_back(json.ends_with('\n') ? json.substr(0, json.size() - 1) : json);
    });
    outputs.write(2, HistoryPicture::end());
    outputs.write(3, errors);
    outputs.commit();
    shortBeeps.say(kProgram);
    // Each new beep one message, once the history holds it; the broker's
    // acknowledgements awaited as satbeep-live awaits them.
    std::string unsent;
    if (broker) {
        std::size_t refused = 0;
        for (const std::string& message : news)
            refused += publisher.publish(message).empty() ? 0 : 1;
        if (const long long unacknowledged = publisher.finish(30.0); unacknowledged > 0)
            unsent = std::to_string(unacknowledged) + " of " + std::to_string(news.size()) +
                     " new beeps were not acknowledged by the MQTT broker";
        else if (refused > 0)
            unsent = std::to_string(refused) + " of " + std::to_string(news.size()) +
                     " new beeps were not published to the MQTT broker";
    }
    std::printf("%s/history-beeps.csv: %zu beeps from %zu recordings (%zu decoded now)", out.c_str(),
                extent.timed() + extent.untimed(), kept.size(), done);
    if (errorCount > 0)
        std::printf("; %zu could not be decoded: %s/history-errors.csv", errorCount, out.c_str());
    if (partialCount > 0)
        std::printf("; %zu decoded only in part: %s/history-errors.csv", partialCount, out.c_str());
    if (!unread.empty())
        std::printf("; %zu %s could not be read: %s/history-errors.csv", unread.size(),
                    unread.size() == 1 ? "folder" : "folders", out.c_str());
    std::printf("\n");
    finishStandardOutput(kProgram);
    if (!unsent.empty())
        failTool(kProgram, unsent);
    if (stopWasRequested()) {
        std::fprintf(stderr, "%s: stopped with %zu recordings still to decode; run it again to go on\n", kProgram,
                     unfinished);
        return 130;
    }
    return 0;
}
