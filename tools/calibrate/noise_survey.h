// The threshold procedure of the usage text in one run: measure every whole
// chunk of a noise recording exactly as the decoder does and find the least
// threshold at which none of them would be written as a row.
#pragma once

#include "recording.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NoiseSurvey {
    std::int64_t chunks = 0;       // whole chunks measured
    std::vector<float> inBandSnrs; // SNRs of the chunks whose peak lies inside the band
    // The least threshold that yields no row: the largest in-band SNR (a row
    // needs an SNR strictly above the threshold). Empty: any threshold does.
    std::optional<float> leastQuietThreshold() const;
};

// Reads the recording to its end. Returns an empty string, or the message
// for a read error. progress is called now and then with the fraction done.
std::string surveyNoise(Recording& recording, NoiseSurvey& survey, void (*progress)(double) = nullptr);

// A text histogram of the in-band SNRs in bins of binDb dB.
std::string snrHistogram(const std::vector<float>& snrs, double binDb, int width);
