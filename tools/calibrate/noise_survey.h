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
    std::int64_t dcPeaks = 0;  // chunks whose peak is the 0 Hz line
    std::int64_t silent = 0;   // chunks of digital silence
    // The least threshold that yields no row: the largest in-band SNR (a row
    // needs an SNR strictly above the threshold). Empty: any threshold does.
    std::optional<float> leastQuietThreshold() const;
};

// What the survey's tail says of a threshold above all its SNRs: the
// highest in-band SNRs' excesses over the lowest of them, taken as
// exponential in dB, extrapolated to the threshold. Each SNR counts as the
// middle of its histogram bin, the same with the screen or without.
struct FalseToneEstimate {
    bool known = false;     // the tail was long enough, and not flat
    int tail = 0;           // the in-band SNRs it was taken from
    double perChunk = 0.0;  // expected tone chunks per chunk of noise
};
// The least number of in-band chunks the estimate takes its tail from, and
// the share of them it takes.
inline constexpr std::size_t kLeastTail = 25;
inline constexpr std::size_t kTailShare = 10;
FalseToneEstimate falseToneChunks(const NoiseSurvey& survey, double threshold);

// Reads the recording to its end. Returns an empty string, or the message
// for a read error. progress is called now and then with the fraction done.
// With the screen, chunks that cannot change the histogram or the largest
// SNR are not measured exactly.
enum class SurveyScreen { Off, On };
std::string surveyNoise(Recording& recording, NoiseSurvey& survey, void (*progress)(double) = nullptr,
                        SurveyScreen screen = SurveyScreen::Off);

// A text histogram of the in-band SNRs in bins of binDb dB.
std::string snrHistogram(const std::vector<float>& snrs, double binDb, int width);
