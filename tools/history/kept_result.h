// The text of a kept result of satbeep-history: a recording's beeps, or the
// failure that stopped its decoding, ending in a digest of the text itself,
// and its strict reading back, which nothing in a file can crash.
#pragma once

#include "dc_watch.h"
#include "target.h"

#include <cstdint>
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
    // What the demodulator found of an IQ recording's carrier, said as it
    // is decoded and not kept; empty for audio.
    std::string carrier;

    // Opened, then failed: the beeps before the failure are its history.
    bool partial() const { return !failure.empty() && sampleRate > 0; }
};

// The kept result as text, ending in "end" and keptTextDigest of the text
// before that line.
std::string storeText(const DecodedRecording& decoded);
std::string keptTextDigest(const std::string& text);

// A kept result read back for FFTLEN n: its digest and every value checked
// (the numbers by strict readers, each in its range; the beeps in order
// within the chunks read). `damage` says what was wrong where there is no
// result: empty for no text at all (nothing was kept).
struct StoreReading {
    std::optional<DecodedRecording> result;
    std::string damage;
};
StoreReading parseStoreText(const std::string& text, WordInt n);
