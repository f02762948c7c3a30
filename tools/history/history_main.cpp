// satbeep-history: the temperature history of a mission from every
// recording under the given paths, decoded in a pool of processes, each
// recording decoded once for as long as its content and the settings stay.
#include "heap.h"
#include "host_system.h"
#include "influx_writer.h"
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
#include "file_settling.h"
#include "folder_watch.h"
#include "recording_folders.h"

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
#include <memory>
#include <optional>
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
                          "                       [--influx URL [--station NAME] [--influx-user USER]\n"
                          "                       [--influx-password-file FILE] [--influx-token-file FILE]\n"
                          "                       [--influx-cafile FILE]] [--watch [--settle SECONDS]]\n"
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
                         "--influx URL writes each new beep with a UTC time into InfluxDB, as\n"
                         "satbeep-csv --beeps --format influx writes it (tagged with the file's name\n"
                         "and --station NAME), with satbeep-csv's --influx options; the points wait\n"
                         "in DIR/.satbeep-history/influx/ until the server has them, so that a\n"
                         "server that is down, or a run that ends, loses none: the next run sends\n"
                         "them first. A refusal (4xx) is said in a line with the server's answer.\n"
                         "--watch keeps running after the first pass and decodes each recording\n"
                         "that appears or changes under the PATHs once it is complete (closed after\n"
                         "writing and left alone for 2 s, moved in, or not grown for --settle\n"
                         "SECONDS, default 10), writing the history again (the bytes of a run from\n"
                         "scratch over the recordings there) and publishing the new beeps; one\n"
                         "deleted is left out of it.\n"
                         "Ctrl-C or SIGTERM stops it with what is finished written (status 0 for a\n"
                         "watch); the next run goes on from there.\n"
                         "--version prints the program's version and those of the libraries it links.\n";

// Fills the list of extensions in between the two fixed texts, so that the help follows
// kSoundFileExtensions. Words are added to a line while it stays within 72 columns, counting the
// space before them.
std::string helpText()
{
    std::string text = kHelpStart;
    std::string line = "sound files and IQ recordings in them:";
    std::vector<std::string> words(std::begin(kSoundFileExtensions), std::end(kSoundFileExtensions));
    for (std::string& word : words)
        word += ",";
    // The last extension ends in a semicolon in place of its comma, as the SigMF and gqrx names
    // follow it. This needs at least one extension in the list.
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

// Set by each pass before it decodes and read by showProgress, which the pool calls as a plain
// function pointer and which can therefore carry no state of its own.
bool terminal = false;
// Used for the summary lines of a watch only; a single run writes its line with fputs.
RecordOutput passLines;
std::chrono::steady_clock::time_point began;

void showProgress(std::size_t done, std::size_t total)
{
    if (!terminal)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Takes the mean time per recording so far for the rest: 4 of 10 done in 10 s gives 10 / 4 * 6
    // = 15 s. `done` must not be 0; the pool calls this only after counting a process that ended.
    const double left = seconds / static_cast<double>(done) * static_cast<double>(total - done);
    // The carriage return writes over the previous line, and the blanks at the end cover what a
    // longer one left.
    std::fprintf(stderr, "\r%zu of %zu recordings decoded, %.0f s left   ", done, total, left);
}

// The recordings under the paths, each once, in the order of their names.
// A path that is not there ends the run where it `mustExist`, else it holds
// none.
std::vector<std::string> recordingsUnder(const std::vector<std::string>& paths, std::vector<UnreadFolder>& unread,
                                         bool mustExist)
{
    std::vector<std::string> found;
    for (const std::string& given : paths) {
        std::error_code error;
        if (!std::filesystem::exists(namedPath(given), error)) {
            if (mustExist)
                failTool(kProgram, given + ": " + (error ? error.message() : "no such file or folder"));
            continue;
        }
        if (std::filesystem::is_directory(namedPath(given), error))
            walkFolder(namedPath(given), found, unread);
        else  // a SigMF pair by its meta file, whichever was named
            found.push_back(isSigmfPath(given) ? sigmfMetaPath(given) : given);
    }
    // Sorting makes the order independent of the folder listing, and equal neighbours go: a file
    // may be named itself and lie under a folder that is named too.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::sort(unread.begin(), unread.end(),
              [](const UnreadFolder& a, const UnreadFolder& b) { return a.path < b.path; });
    return found;
}

// A file that cannot be opened reads as empty text. The callers hand the text to parseStoreText
// and go by whether it gives a result, so there is no error to pass on.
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
        // For history.svg.part1234 the last ".part" is found at 11, the digits after it are the
        // process number, and history.svg is the name compared with `names`. A name with no digits
        // there, or with anything else among them, is left alone.
        const std::string name = textOf(it->path().filename());
        const std::size_t part = name.rfind(".part");
        if (part == std::string::npos || part + 5 == name.size() ||
            name.find_first_not_of("0123456789", part + 5) != std::string::npos || name.size() - part > 15)
            continue;
        if (!names.empty() && std::find(names.begin(), names.end(), name.substr(0, part)) == names.end())
            continue;
        // A part file of a process that still runs may be in the middle of being written by
        // another run that shares the folder.
        if (!processRuns(std::stol(name.substr(part + 5)))) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// What a run was told, read once from its command line.
struct HistoryOptions {
    std::size_t jobs = 1;
    std::string out;
    std::string store;  // out/.satbeep-history
    WordInt n = 0;
    float threshold = 0;
    std::string thresholdText;
    InputOptions input;
    std::vector<std::string> paths;
    std::optional<MqttSettings> broker;
    std::optional<InfluxSettings> influx;
    std::string station;  // the influx points' tag
    std::int64_t minChunks = 1;
    bool watch = false;
};

// Where the new beeps go besides the history.
struct Publishers {
    MqttPublisher* mqtt = nullptr;
    InfluxWriter* influx = nullptr;
};

// What passes of a watch keep between them: each recording's digest, for as
// long as its file has the same stamp.
struct KnownDigest {
    std::string stamp;
    std::string digest;
};

// How a pass ended: the recordings a stop left undecoded, and the line of a
// failure that ends the run.
struct PassEnd {
    std::size_t unfinished = 0;
    std::string failure;
};

// The recording a changed file belongs to: a SigMF pair by its meta file.
std::string recordingOf(const std::string& file)
{
    // Either file of a pair gives the same name, so changes to both come down to one recording.
    return isSigmfPath(file) ? sigmfMetaPath(file) : file;
}

// One pass over the paths: every recording decoded that has no kept result,
// the outputs written from scratch, the new beeps published. The recordings
// in `unsettled` are still being written and left out.
PassEnd historyPass(const HistoryOptions& o, std::map<std::string, KnownDigest>& known,
                    const std::set<std::string>& unsettled, const Publishers& publishers, bool first)
{
    std::vector<UnreadFolder> unread;
    // In a watch a path may come and go, so a missing one merely holds no recordings; main has
    // already refused a path that was missing at the start.
    std::vector<std::string> recordings = recordingsUnder(o.paths, unread, first && !o.watch);
    // A SigMF pair is unsettled by its meta file's name, whichever file changed.
    std::erase_if(recordings, [&](const std::string& r) { return unsettled.count(r) != 0; });
    const WordInt n = o.n;
    const std::string& store = o.store;
    ShortBeeps shortBeeps(o.minChunks);

    // Which recordings have a result kept already; the others are decoded.
    std::vector<std::string> names(recordings.size());
    std::vector<std::string> failures(recordings.size());
    std::vector<DecodeJob> pending;
    // The index in `recordings` of each pending job, by which its failure finds its way back after
    // the pool is done.
    std::vector<std::size_t> pendingRecordings;
    // A copy of a recording already listed is decoded and listed once.
    std::map<std::string, std::size_t> firstWithContent;
    std::vector<bool> copies(recordings.size(), false);
    for (std::size_t r = 0; r < recordings.size(); r++) {
        // The stamp is taken before the content is read and compared again afterwards. Only where
        // both agree does the digest belong to the stamp that the worker checks once more around
        // its decoding.
        const std::string stamp = fileStamp(recordings[r]);
        std::string digest;
        // An empty stamp matches nothing, not even another empty one, so such a file is read
        // again.
        if (const auto k = known.find(recordings[r]); k != known.end() && !stamp.empty() && k->second.stamp == stamp) {
            digest = k->second.digest;
        } else {
            digest = contentDigest(recordings[r], failures[r]);
            if (digest.empty())
                continue;
            if (stamp.empty() || fileStamp(recordings[r]) != stamp) {
                failures[r] = "it was written to while it was read; run again to decode what it holds now";
                continue;
            }
            // A single run makes one pass and would not look the entry up again.
            if (o.watch)
                known[recordings[r]] = {stamp, digest};
        }
        // emplace leaves an existing entry as it is, so the recording first in the sorted order
        // stands for all with the same content, and later ones point to it in the message.
        if (const auto [firstOne, isNew] = firstWithContent.emplace(digest, r); !isNew) {
            copies[r] = true;
            std::fprintf(stderr, "%s: %s has the content of %s: listed once, as %s\n", kProgram, recordings[r].c_str(),
                         recordings[firstOne->second].c_str(), recordings[firstOne->second].c_str());
            continue;
        }
        // The name holds what the result depends on, so that other settings or changed content
        // lead to another file and do not find the old result.
        names[r] = store + "/" + storeName(digest, n, o.threshold, o.input.channel);
        const StoreReading kept = parseStoreText(readFile(names[r]), n);
        if (!kept.result) {
            // A damaged result is decoded again and replaced.
            if (!kept.damage.empty())
                std::fprintf(stderr, "%s: the result kept in %s for %s is damaged (%s): decoding it again\n", kProgram,
                             names[r].c_str(), recordings[r].c_str(), kept.damage.c_str());
            // The fields in order: recording, store file, stamp and a failure that starts out
            // empty, which is how success is told later.
            pending.push_back({recordings[r], names[r], stamp, {}});
            pendingRecordings.push_back(r);
        }
    }

    terminal = isatty(STDERR_FILENO) == 1;
    began = std::chrono::steady_clock::now();
    // A fork copies what still waits in the stdio buffers, and a child that flushed its copy would
    // print it a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const DecodeSettings settings = {n, o.threshold, o.thresholdText, o.input.channel};
    const std::size_t done = decodeInPool(pending, o.jobs, settings, showProgress);
    // The recordings decoded now, whose beeps are new.
    std::set<std::string> decodedNow;
    for (std::size_t p = 0; p < pending.size(); p++) {
        // A job that a stop kept from starting also has no failure and gets into `decodedNow`;
        // without a kept result it lists no beeps, so nothing is published for it.
        failures[pendingRecordings[p]] = pending[p].failure;
        if (pending[p].failure.empty())
            decodedNow.insert(recordings[pendingRecordings[p]]);
    }
    // Covers the progress line with blanks and goes back to the first column, so that the next
    // message starts on a clean line.
    if (terminal && !pending.empty())
        std::fputs("\r                                                            \r", stderr);

    // The recordings with a result, in their order, and what the picture's
    // frame needs; their beeps are read again as the outputs are written, so
    // that they are never all held at once.
    std::vector<KeptRecording> kept;
    // Shares its index with `kept` and `keptDigests`. That index is the number by which beepsOf is
    // asked for a recording's beeps further down.
    std::vector<std::string> keptNames;    // the store file of each
    std::vector<std::string> keptDigests;  // of the text read from it
    HistoryExtent extent;
    std::string errors = "path,message\r\n";
    for (const UnreadFolder& folder : unread)
        errors += csvField(folder.path) + "," + csvField(folder.reason) + "\r\n";
    std::size_t errorCount = 0;
    std::size_t partialCount = 0;
    PassEnd end;
    for (std::size_t r = 0; r < recordings.size(); r++) {
        // A copy's content is already listed under the recording that came first, so it counts
        // neither as a beep source nor as an error.
        if (copies[r])
            continue;
        std::string text;
        std::optional<DecodedRecording> result;
        if (failures[r].empty()) {
            // Results decoded just now and those kept from earlier runs are read the same way from
            // the store, which is why both kinds of run write the same outputs.
            text = readFile(names[r]);
            result = parseStoreText(text, n).result;
        }
        // No result and no reason for it: the pool did not get this far. Such a recording is
        // counted for the closing message and does not become an error, since a later run decodes
        // it.
        if (!result && failures[r].empty()) {
            end.unfinished++;  // stopped before it was done
            continue;
        }
        // With a result, the reason is the one kept with it, so a recording the decoder refused is
        // listed again on each run without being decoded again. Without one, it is the failure of
        // this pass.
        const std::string failure = result ? result->failure : failures[r];
        // Chunks times samples per chunk over the sample rate: 100 chunks of 1024 at 48000 Hz end
        // after 2.133 s. Such a recording gets a line among the errors and still goes on to give
        // its beeps, unlike the branch below, which leaves the recording out.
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
        sayDcOffset(kProgram, result->dc, o.input.channel.dcBlock, recordings[r]);
        kept.push_back({recordings[r], findStart(recordings[r], o.input.start)});
        keptNames.push_back(names[r]);
        // Fixes which text the extent was worked out from, for the second reading to be compared
        // with.
        keptDigests.push_back(keptTextDigest(text));
        // Only the beeps that pass --min-chunks widen the extent, so short ones do not stretch the
        // picture's frame.
        for (const HistoryBeep& b : result->beeps) {
            if (shortBeeps.keeps(b.firstChunk, b.lastChunk))
                extent.add(missionBeep(kept.back().path, kept.back().start, *result, b));
        }
    }

    // Dated and undated count recordings and not beeps, by whether a start is known for them.
    HistoryRecordings drawn;
    for (const KeptRecording& k : kept)
        (k.start.instant ? drawn.dated : drawn.undated)++;
    drawn.failed = errorCount;
    const std::string& out = o.out;
    // The numbers given to write() are positions in this list: 0 the CSV, 1 the JSON Lines, 2 the
    // picture and 3 the errors.
    OutputParts outputs(kProgram, {out + "/" + kOutputNames[0], out + "/" + kOutputNames[1],
                                   out + "/" + kOutputNames[2], out + "/" + kOutputNames[3]});
    HistoryPicture picture(extent, drawn);
    outputs.write(0, historyCsvHeader());
    // The frame is written ahead of the points, so the extent must be complete by now; that is why
    // the results are read twice.
    outputs.write(2, picture.frame());
    // Reads one recording's result when the merge asks for it. A text that differs from the first
    // reading ends the run, as its beeps need not fit the frame and the counts already written.
    // The code after the check relies on fail() not coming back, since it uses the result at once.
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
    std::size_t untimedNews = 0;    // of them, without a UTC time: no InfluxDB point
    // Hands over each beep in the history's order, so the files are written in one go and the new
    // beeps are collected in the same order. The callback writes every beep it gets, and returns
    // early for those of recordings that were not decoded in this pass, which keeps a watch from
    // publishing old beeps again.
    mergeMissionBeeps(kept, beepsOf, [&](const MissionBeep& b) {
        outputs.write(0, historyCsvRecord(b));
        const std::string json = historyJsonRecord(b);
        outputs.write(1, json);
        outputs.write(2, picture.point(b));
        if (decodedNow.count(b.recording) == 0)
            return;
        // A message is the JSON object alone, without the line end that JSON Lines needs.
        if (publishers.mqtt != nullptr)
            news.push_back(json.ends_with('\n') ? json.substr(0, json.size() - 1) : json);
        if (publishers.influx != nullptr) {
            // A point without a time has no place in the series, so it is only counted here and
            // named once after the outputs are committed.
            if (b.instant)
                publishers.influx->add(historyInfluxRecord(b, o.station));
            else
                untimedNews++;
        }
    });
    // Closes the picture after its last point; the errors follow in a file of their own, so their
    // place in the order does not matter.
    outputs.write(2, HistoryPicture::end());
    outputs.write(3, errors);
    // The points kept for InfluxDB before the history holds their beeps: a
    // run that ends now sends them next time.
    if (publishers.influx != nullptr)
        publishers.influx->keep();
    // Before this the new contents are not yet the run's results; the MQTT messages wait until it
    // is done, so that none tells of a beep the history lacks.
    outputs.commit();
    shortBeeps.say(kProgram);
    if (untimedNews > 0)
        std::fprintf(stderr,
                     "%s: %zu new %s no UTC time (their recordings' starts are not known): not written to "
                     "InfluxDB\n",
                     kProgram, untimedNews, untimedNews == 1 ? "beep has" : "beeps have");
    // Each new beep one message, once the history holds it; the broker's
    // acknowledgements awaited as satbeep-live awaits them, at the end of a
    // watch only.
    if (publishers.mqtt != nullptr) {
        // publish() returns an empty text for a message it took and a reason otherwise. Each
        // message is tried even after one was refused, so that the count is of all of them.
        std::size_t refused = 0;
        for (const std::string& message : news)
            refused += publishers.mqtt->publish(message).empty() ? 0 : 1;
        if (refused > 0)
            end.failure = std::to_string(refused) + " of " + std::to_string(news.size()) +
                          " new beeps were not published to the MQTT broker";
        // A watch would stand still for up to 30 s after each pass if it waited here; main waits
        // once when the watch ends. For a single run, missing acknowledgements replace the line
        // about refused messages.
        if (!o.watch) {
            if (const long long unacknowledged = publishers.mqtt->finish(30.0); unacknowledged > 0)
                end.failure = std::to_string(unacknowledged) + " of " + std::to_string(news.size()) +
                              " new beeps were not acknowledged by the MQTT broker";
        }
    }
    if (publishers.influx != nullptr) {
        // A watch does not wait and takes the number as 0, but a refusal already known is still
        // reported. A refusal goes before points that merely wait, and neither replaces a failure
        // noted earlier.
        const long long waiting = o.watch ? 0 : publishers.influx->finish(30.0);
        if (std::string refusal = publishers.influx->refusal(); !refusal.empty() && end.failure.empty())
            end.failure = refusal;
        else if (waiting > 0 && end.failure.empty())
            end.failure = std::to_string(waiting) +
                          " of the new beeps' points are not written to InfluxDB yet: they "
                          "wait in " +
                          store + "/influx/ for the next run";
    }
    // The beeps are those counted for the extent, timed and untimed together; "decoded now" is the
    // number of processes that ended, including those whose recording failed.
    std::string line = printed("%s/history-beeps.csv: %zu beeps from %zu recordings (%zu decoded now)", out.c_str(),
                               extent.timed() + extent.untimed(), kept.size(), done);
    if (errorCount > 0)
        line += printed("; %zu could not be decoded: %s/history-errors.csv", errorCount, out.c_str());
    if (partialCount > 0)
        line += printed("; %zu decoded only in part: %s/history-errors.csv", partialCount, out.c_str());
    if (!unread.empty())
        line += printed("; %zu %s could not be read: %s/history-errors.csv", unread.size(),
                        unread.size() == 1 ? "folder" : "folders", out.c_str());
    line += "\n";
    // A watch's line goes out at once; a reader that went away is no end of
    // the watch, any other failure to write it is.
    if (!o.watch)
        std::fputs(line.c_str(), stdout);
    else if (!passLines.put(line) && end.failure.empty())
        end.failure = passLines.failure();
    // A failure is handed back rather than ending the program here, so that main can finish
    // standard output first.
    return end;
}

// --settle SECONDS: how long a file that is not closed must not change.
std::chrono::milliseconds settleOption(const std::string& text)
{
    // An empty text also leaves `end` at a null character, so it is tested apart. The range is
    // written as a negated "inside", which turns away NaN too, as each comparison with it is
    // false.
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0.1 && seconds <= 86400))
        failTool(kProgram, "--settle takes a number of seconds from 0.1 to 86400, not '" + text + "'");
    // The half rounds to the nearest millisecond: 1.2346 s becomes 1234.6 + 0.5 and is cut to
    // 1235.
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareProgram(argc, argv);
#ifdef _WIN32
    // Tested before the options are read: a worker's command line is a fixed list of values and
    // would not pass as one of the program's own.
    if (argc > 1 && std::strcmp(argv[1], kWorkerOption) == 0)
        return runWorker(argc, argv);
#endif
    answerHelpOrVersion(kProgram, helpText().c_str(), argc, argv,
                        inputLibraries() + ", " + mqttLibrary() + ", " + influxLibrary());
    HistoryOptions o;
    // The options are taken out step by step from here on, and what remains is read as FFTLEN,
    // THRESHOLD and the PATHs; an option added later has to be taken before positionalArguments.
    const std::map<std::string, std::string> values =
        takeValueOptions(kProgram, argc, argv, {"-j", "--out", "--min-chunks", "--settle", "--station"});
    o.input = takeInputOptions(kProgram, argc, argv);
    if (!o.input.start.start.empty())
        failTool(kProgram, "--start names one recording's start; each recording here brings its own");
    // hardware_concurrency may return 0 where the number of cores is not known, and one process is
    // used then.
    long jobs = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    if (values.count("-j")) {
        const std::string& text = values.at("-j");
        char* end = nullptr;
        // A number too large for long comes back as its largest value, which the range check
        // refuses like any other above 1024.
        jobs = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || jobs < 1 || jobs > 1024)
            failTool(kProgram, "-j takes a number of processes from 1 to 1024, not '" + text + "'");
    }
    o.jobs = static_cast<std::size_t>(std::max(jobs, 1L));
    o.out = values.count("--out") ? values.at("--out") : ".";
    o.minChunks = values.count("--min-chunks") ? minChunksOption(kProgram, values.at("--min-chunks").c_str()) : 1;
    o.watch = takeFlag(argc, argv, "--watch");
    if (values.count("--settle") && !o.watch)
        failTool(kProgram, "--settle says when a file that appears while watching is complete: it goes with --watch");
    // The default is the 10 s that the help names. It is set even for a single run, which does not
    // use it.
    const std::chrono::milliseconds settle =
        values.count("--settle") ? settleOption(values.at("--settle")) : std::chrono::milliseconds(10000);
    o.broker = takeMqttOptions(kProgram, argc, argv);
    o.influx = takeInfluxOptions(kProgram, argc, argv);
    if (values.count("--station")) {
        if (!o.influx)
            failTool(kProgram, "--station tags the points written into InfluxDB: it goes with --influx");
        o.station = values.at("--station");
    }
    const std::vector<const char*> words = positionalArguments(kProgram, argc, argv, static_cast<std::size_t>(argc),
                                                               "needs FFTLEN, THRESHOLD and a PATH (see --help)", 3);
    o.n = toolFftLength(kProgram, words[0]);
    o.threshold = toolThreshold(kProgram, words[1]);
    // Kept beside the number because a worker on Windows is given the text and reads it again for
    // itself.
    o.thresholdText = words[1];
    noteSwappedArguments(kProgram, words[0], o.n, words[1], o.threshold);
    // At least three words are asked for above, so that there is a first path for the messages
    // that name it.
    o.paths.assign(words.begin() + 2, words.end());
    // A path that is not there ends the run before anything is written, and
    // a run that is not watching needs a recording.
    {
        std::vector<UnreadFolder> unread;
        // A folder that could not be read is no reason to end here: the pass goes on and lists it
        // in history-errors.csv. A watch may start with nothing, as its recordings can come later.
        if (recordingsUnder(o.paths, unread, true).empty() && unread.empty() && !o.watch)
            failTool(kProgram, "no sound file under " + o.paths[0] + (o.paths.size() > 1 ? " and the rest" : "") +
                                   " (see --help for the names taken)");
    }

    // A broker that cannot be reached, or an InfluxDB that refuses the
    // writes, ends the run before anything is decoded.
    MqttPublisher publisher;
    // Holds plain pointers to objects declared in main, so those must stay alive until the last
    // finish() at the end.
    Publishers publishers;
    if (o.broker) {
        if (std::string failure = publisher.connect(*o.broker); !failure.empty())
            failTool(kProgram, failure);
        publishers.mqtt = &publisher;
    }

    std::error_code error;
    o.store = o.out + "/.satbeep-history";
    std::filesystem::create_directories(namedPath(o.store), error);
    // Judged by whether the folder is there and not by the error code, so one left by an earlier
    // run is as good as a new one.
    if (!std::filesystem::is_directory(namedPath(o.store), error))
        failTool(kProgram, "cannot create " + o.store);
    // The store is the program's own folder, so a part file of whatever name is cleared there. In
    // the output folder, which may hold other files, only parts of the four outputs are.
    removeLeftParts(o.store, {});
    removeLeftParts(o.out, {kOutputNames.begin(), kOutputNames.end()});
    // Made only when asked for, since it needs its settings to be built; its queue lies in the
    // store, which therefore has to exist by now.
    std::unique_ptr<InfluxWriter> influx;
    if (o.influx) {
        influx = std::make_unique<InfluxWriter>(kProgram, *o.influx, o.store + "/influx");
        if (std::string failure = influx->start(); !failure.empty())
            failTool(kProgram, failure);
        publishers.influx = influx.get();
    }

    // Ctrl-C and SIGTERM stop the run with what is finished written.
    catchStopRequests();
    // Lives across the passes of a watch; in a single run it stays empty.
    std::map<std::string, KnownDigest> known;
    if (!o.watch) {
        const PassEnd end = historyPass(o, known, {}, publishers, true);
        // Comes before the failure is reported, so that the summary line is out even when the run
        // ends with an error.
        finishStandardOutput(kProgram);
        if (!end.failure.empty())
            failTool(kProgram, end.failure);
        // The pass has already written the outputs from what was finished, yet the status is not
        // 0, so that a script can tell an incomplete history from a whole one. A watch, for which
        // a stop is the usual end, returns 0.
        if (stopWasRequested()) {
            std::fprintf(stderr, "%s: stopped with %zu recordings still to decode; run it again to go on\n", kProgram,
                         end.unfinished);
            return 130;
        }
        return 0;
    }

    // Watching: the folders are watched before the first pass, so that
    // nothing that lands during it is missed; a recording changed within the
    // settle time waits as one that changes later does.
    FolderWatch watch(o.paths);
    if (!watch.failure().empty())
        failTool(kProgram, watch.failure());
    // Takes in changes from two sources: the recordings listed just below, by their time of
    // modification, and later the events of the folder watch.
    FileSettling settling(settle);
    {
        std::vector<UnreadFolder> unread;
        const auto now = FileSettling::Clock::now();
        for (const std::string& r : recordingsUnder(o.paths, unread, false)) {
            // Both files of a pair are entered, as either may still be growing. The pair stays out
            // of a pass while one of them is unsettled.
            for (const std::string& file :
                 isSigmfPath(r) ? std::vector<std::string>{r, sigmfDataPath(r)} : std::vector<std::string>{r})
                settling.changed(file, FileSettling::Change::Written, modifiedAt(file, now));
        }
    }
    std::fprintf(stderr, "%s: watching %s%s for new recordings (Ctrl-C stops)\n", kProgram, o.paths[0].c_str(),
                 o.paths.size() > 1 ? " and the rest" : "");
    std::set<std::string> unsettled;
    // Files last changed longer ago than the settle time are complete at once and dropped here.
    // With 10 s, one modified 3 s ago is left out of the first pass and comes due 7 s later.
    for (const std::string& file : settling.takeUnsettled(FileSettling::Clock::now()))
        unsettled.insert(recordingOf(file));
    PassEnd end = historyPass(o, known, unsettled, publishers, true);
    // Each round waits for events, enters them, and runs a pass once some change is complete. A
    // pass can take long, and events that arrive during it are read by the next wait(). A failure
    // from any pass ends the loop.
    while (end.failure.empty() && !stopWasRequested()) {
        const auto now = FileSettling::Clock::now();
        const auto next = settling.nextDue();
        // The cast cuts off fractions, so one millisecond is added: with 3.4 ms left it waits 4 ms
        // and does not wake just too early. An overdue change gives 0, and the limit of one second
        // lets the loop come round for the check of InfluxDB below.
        const auto wait = next == FileSettling::Clock::time_point::max()
                              ? std::chrono::milliseconds(1000)
                              : std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                                               std::chrono::milliseconds(1),
                                           std::chrono::milliseconds(0), std::chrono::milliseconds(1000));
        for (const FolderEvent& e : watch.wait(wait))
            settling.changed(e.path, e.what, e.when);
        // The server may refuse points between two passes, when no pass is there to notice it.
        if (publishers.influx != nullptr && !publishers.influx->refusal().empty()) {
            end.failure = publishers.influx->refusal();
            break;
        }
        // Events alone start no pass: while a recorder keeps writing, each change moves its
        // completion on, and nothing is due.
        if (stopWasRequested() || !settling.due(FileSettling::Clock::now()))
            continue;
        unsettled.clear();
        // Also forgets the changes that are complete, so that they do not start another pass;
        // those still waiting come due in a later round.
        for (const std::string& file : settling.takeUnsettled(FileSettling::Clock::now()))
            unsettled.insert(recordingOf(file));
        end = historyPass(o, known, unsettled, publishers, false);
    }
    // The end of a watch: what the broker and the server have not taken yet
    // gets its time, as at the end of a run.
    if (end.failure.empty() && publishers.mqtt != nullptr) {
        // The passes of a watch did not wait for acknowledgements, so the number covers messages
        // of all of them. After a failure the wait is skipped and the first reason is the one
        // reported.
        if (const long long unacknowledged = publishers.mqtt->finish(30.0); unacknowledged > 0)
            end.failure = std::to_string(unacknowledged) + " new beeps were not acknowledged by the MQTT broker";
    }
    if (end.failure.empty() && publishers.influx != nullptr) {
        const long long waiting = publishers.influx->finish(30.0);
        // As at the end of a pass, a refusal goes before points that only wait: those are kept in
        // the store for the next run, which sends them first.
        if (std::string refusal = publishers.influx->refusal(); !refusal.empty())
            end.failure = refusal;
        else if (waiting > 0)
            end.failure = std::to_string(waiting) +
                          " of the new beeps' points are not written to InfluxDB yet: they "
                          "wait in " +
                          o.store + "/influx/ for the next run";
    }
    // Standard output is finished before either ending, so that lines of earlier passes are not
    // lost when the watch ends with a failure.
    finishStandardOutput(kProgram);
    if (!end.failure.empty())
        failTool(kProgram, end.failure);
    std::fprintf(stderr, "%s: stopped watching\n", kProgram);
    return 0;
}
