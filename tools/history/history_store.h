// What satbeep-history keeps of each recording it has decoded, under the
// output folder: the beeps (or the failure) of one content, FFTLEN,
// THRESHOLD, channel and program version, so that a second run decodes only
// recordings that are new or changed and gives a run from scratch's bytes.
#pragma once

#include "dc_watch.h"
#include "level_rule.h"
#include "pass_beeps.h"
#include "target.h"

#include <optional>
#include <string>
#include <vector>

// A recording's beeps as the history needs them; the values as texts, the
// digits the beeps' CSV has, so that a kept result reads back as it was.
struct HistoryBeep {
    std::int64_t beep = 0;
    std::int64_t firstChunk = 0;
    std::int64_t lastChunk = 0;
    std::string frequency;    // %.2f Hz
    std::string temperature;  // %.2f deg C
    std::string snr;          // %.1f dB
};

struct DecodedRecording {
    std::string failure;          // empty when decoded whole
    std::int32_t sampleRate = 0;  // 0 where it could not be opened
    WordInt n = 0;
    std::int64_t chunks = 0;  // read before the end, or before the failure
    std::vector<HistoryBeep> beeps;
    DcOffset dc;  // where the 0 Hz line hid tones

    // Opened, then failed: the beeps before the failure are its history.
    bool partial() const { return !failure.empty() && sampleRate > 0; }
};

// The 128-bit XXH3 digest of a file's bytes, as 32 hex digits; empty when it
// cannot be read, with the reason in `failure`.
std::string contentDigest(const std::string& path, std::string& failure);

// What changes whenever a file is written to: its size, its times of
// change and modification (to the nanosecond where the system keeps them),
// its file number; empty where it cannot be had.
std::string fileStamp(const std::string& path);

// The name of the kept result for that content and those settings.
std::string storeName(const std::string& digest, WordInt n, float threshold, const ChannelChoice& channel);

// Decodes the recording as satbeep-csv --beeps does, keeping the beeps
// before a failure as it does.
DecodedRecording decodeRecording(const std::string& path, WordInt n, float threshold, const ChannelChoice& channel);

// The kept result as text, ending in a digest of itself.
std::string storeText(const DecodedRecording& decoded);

// A kept result read back for FFTLEN n: its digest and every value checked
// (the numbers by strict readers, each in its range; the beeps in order
// within the chunks read). `damage` says what was wrong where there is no
// result: empty for no text at all (nothing was kept).
struct StoreReading {
    std::optional<DecodedRecording> result;
    std::string damage;
};
StoreReading parseStoreText(const std::string& text, WordInt n);
