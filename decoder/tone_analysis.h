// The measurement of one transformed chunk and the beep bookkeeping.
#pragma once

#include "chunk_measure.h"
#include "target.h"

#include <cstdint>
#include <cstdio>
#include <optional>

// Frequency of a bin in Hz, rounded to single precision.
float binFrequency(WordInt bin, std::int32_t sampleRate, WordInt n);

// Run state of the tone detector, never reset during a run. Chunk and beep
// numbers are 64-bit so that no recording is long enough to wrap them.
struct ToneTracker {
    float snrThreshold = 0.0f;
    float bandLow = 500.0f;
    float bandHigh = 1500.0f;
    std::int64_t chunkCount = 0;
    std::int64_t lastToneChunk = 0;
    std::int64_t nextBeep = 1;
};

// Whether the chunk would be a tone chunk at a low enough threshold: some
// noise to measure against (digital silence has none) and a frequency
// strictly inside the band.
bool isInBand(const ToneTracker& tracker, const ChunkMeasurement& measured, float toneFreq);

// A tone chunk's row of the report, and its place among the beeps.
struct ToneRow {
    float toneFreq = 0.0f;     // Hz
    float temperature = 0.0f;  // degrees Celsius
    float snrDb = 0.0f;
    std::int64_t chunk = 0;   // 1-based number of the whole chunk
    std::int64_t beep = 0;    // number of the beep it belongs to
    bool startsBeep = false;  // the report gives the beep its heading here
};

// Counts the chunk and, when it is a tone chunk (SNR strictly above the
// threshold, frequency strictly inside the band, some noise to measure
// against), returns its row, with the beep bookkeeping done.
std::optional<ToneRow> takeChunk(ToneTracker& tracker, const ChunkMeasurement& measured, std::int32_t sampleRate,
                                 WordInt n);

// A row in the report, preceded by a beep heading when it starts a beep.
void writeReportRow(std::FILE* report, const ToneRow& row);

// takeChunk, then the row in the report, preceded by a beep heading when it
// starts a beep. Returns whether a row was written. Prints nothing on the
// console.
bool recordChunk(ToneTracker& tracker, const ChunkMeasurement& measured, std::int32_t sampleRate, WordInt n,
                 std::FILE* report);
