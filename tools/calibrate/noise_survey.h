// The threshold procedure of the usage text in one run: measure every whole
// chunk of a noise recording exactly as the decoder does and find the least
// threshold at which none of them would be written as a row.
#pragma once

#include "recording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The histogram's bins, in dB: a power of two, so that the chunk screen can
// prove a chunk's bin.
inline constexpr double kSnrHistogramBinDb = 0.5;

struct NoiseSurvey {
    std::int64_t chunks = 0;  // whole chunks measured
    // SNRs of the chunks whose peak lies inside the band: each the exact
    // one, or (with the screen) for a chunk it proved to lie in a bin of
    // kSnrHistogramBinDb below the largest, a value of that bin: the
    // histogram and the largest are the same either way.
    std::vector<float> inBandSnrs;
    // The least threshold that yields no row: the largest in-band SNR (a row
    // needs an SNR strictly above the threshold). Empty: any threshold does.
    std::optional<float> leastQuietThreshold() const;
};

// Reads the recording to its end. Returns an empty string, or the message
// for a read error. progress is called now and then with the fraction done.
// With the screen, chunks that cannot change the histogram or the largest
// SNR are not measured exactly.
enum class SurveyScreen { Off, On };
std::string surveyNoise(Recording& recording, NoiseSurvey& survey, void (*progress)(double) = nullptr,
                        SurveyScreen screen = SurveyScreen::Off);

// A text histogram of the in-band SNRs in bins of binDb dB.
std::string snrHistogram(const std::vector<float>& snrs, double binDb, int width);
