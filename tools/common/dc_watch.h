// The chunks whose strongest line is the 0 Hz one. The decoder takes the
// strongest line as the tone, so a DC offset above a weak tone hides it:
// FM demodulators put one into the audio whenever the receiver is off the
// carrier. Counted from the exact measurements (the chunk screen measures
// every chunk whose peak may be bin 0), so every build counts the same.
#pragma once

#include "chunk_measure.h"

#include <cstdint>
#include <limits>
#include <string>

struct DcWatch {
    // What a level of one step of the samples gives bin 0, and full scale
    // in those steps (128 for 8-bit samples, 32768 for 16-bit).
    double unitGain = 0.0;
    double fullScale = 32768.0;
    // A DC line hides a tone that a row would have been made of where it
    // stands above the threshold; -infinity (a noise survey) counts them all.
    float threshold = -std::numeric_limits<float>::infinity();

    std::int64_t chunks = 0;   // whole chunks
    std::int64_t silent = 0;   // their spectrum all 0 (digital silence)
    std::int64_t dcPeaks = 0;  // their peak at bin 0, on a spectrum that is not 0
    std::int64_t hiding = 0;   // of those, above the threshold
    double offsetSum = 0.0;    // of the hiding ones' offsets, as shares of full scale

    void chunk(const ChunkMeasurement& measured);
};

// What a run's DC did: the chunks it hid tones in, of how many, and the
// mean offset over those chunks in tenths of a percent of full scale (whole
// numbers, so that a kept result says it as the run did).
struct DcOffset {
    std::int64_t hiding = 0;
    std::int64_t chunks = 0;
    std::int64_t tenthsOfPercent = 0;

    // In at least one chunk in a hundred, and in one at all.
    bool worthSaying() const { return hiding > 0 && hiding * 100 >= chunks; }
    // With the remedy, or (where the DC was blocked already) what is left.
    std::string text(bool dcBlocked) const;
};
DcOffset dcOffset(const DcWatch& watch);

// Where it is worth saying: one line on standard error, "<program>: " then
// `subject` and ": " where given, then its text.
void sayDcOffset(const char* program, const DcOffset& offset, bool dcBlocked, const std::string& subject = "");
