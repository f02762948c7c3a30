// An SVG picture of a decoder run: each beep's temperature from its fine
// frequency, over the lighter temperatures of the rows against time, beeps
// told apart, over the waterfall of the recording's spectrum with the
// detected tones marked on it.
#pragma once

#include "pass_beeps.h"
#include "start_time.h"
#include "tone_analysis.h"
#include "waterfall.h"

#include <cstdint>
#include <string>
#include <vector>

struct PassPicture {
    std::string title;  // the recording's name
    WordInt n = 0;
    float threshold = 0.0f;
    std::int32_t sampleRate = 0;
    std::int64_t chunks = 0;  // whole chunks: the time axis ends after the last
    std::vector<ToneRow> rows;
    std::vector<PassBeep> beeps;  // with their fine temperatures
    RecordingStart start;         // where known, the time axis and tooltips are in UTC too
    double spectrumTop = 0.0;     // Hz at the waterfall's top edge
};

// The whole SVG document.
std::string renderPassSvg(const PassPicture& pass, const Waterfall& waterfall);
