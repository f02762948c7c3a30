/*
 * Gathers the SNRs of a recording's in-band chunks and draws from them the largest, a text
 * histogram and an extrapolated rate of false tones. surveyNoise fills the survey in one pass, and
 * the other functions only read it. With the screen some SNRs are merely values from the right
 * bin, so the results use the largest SNR or go by bins of kSnrHistogramBinDb.
 */
#include "noise_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

std::optional<float> NoiseSurvey::leastQuietThreshold() const
{
    if (inBandSnrs.empty())
        return std::nullopt;
    return *std::max_element(inBandSnrs.begin(), inBandSnrs.end());
}

// Chunks and in-band SNRs are added to what the survey already holds, while the 0 Hz and silent
// counts are overwritten, so pass a fresh survey.
std::string surveyNoise(Recording& recording, NoiseSurvey& survey, void (*progress)(double), SurveyScreen screen)
{
    const ToneTracker band;  // the decoder's band limits
    if (screen == SurveyScreen::On)
        recording.screenSurvey(kSnrHistogramBinDb);
    std::string failure = forEachChunk(
        recording,
        [&](const ChunkMeasurement& measured) {
            survey.chunks++;
            // The screen has already placed this chunk in the band, so the frequency test below is
            // not needed.
            if (measured.screened == Screened::InBand) {
                survey.inBandSnrs.push_back(measured.snrDb);
                return;
            }
            const float toneFreq = binFrequency(measured.peakBin, recording.sampleRate(), recording.n());
            if (isInBand(band, measured, toneFreq))
                survey.inBandSnrs.push_back(measured.snrDb);
        },
        progress);
    recording.endScreening();
    survey.dcPeaks = recording.dcWatch().dcPeaks;
    survey.silent = recording.dcWatch().silent;
    return failure;
}

FalseToneEstimate falseToneChunks(const NoiseSurvey& survey, double threshold)
{
    FalseToneEstimate estimate;
    // A tenth of the in-band SNRs, at most 1000: 249 give 24, which is too few, and 250 give 25.
    const std::size_t tail = std::min<std::size_t>(1000, survey.inBandSnrs.size() / kTailShare);
    if (tail < kLeastTail || survey.chunks == 0)
        return estimate;
    // Each SNR at the middle of its histogram bin: the screen proves the bin
    // of the chunks it spares, not their SNR, and the estimate must not hang
    // on whether a processor had the screen.
    std::vector<double> highest;
    highest.reserve(survey.inBandSnrs.size());
    // With bins of 0.5 dB, 7.3 becomes 7.25 and -0.2 becomes -0.25.
    for (const float snr : survey.inBandSnrs)
        highest.push_back((std::floor(snr / kSnrHistogramBinDb) + 0.5) * kSnrHistogramBinDb);
    // One more than the tail is sorted, because highest[tail] is the level the excesses are
    // measured from.
    std::partial_sort(highest.begin(), highest.begin() + static_cast<std::ptrdiff_t>(tail + 1), highest.end(),
                      std::greater<>());
    // The tail's excesses over the next SNR below it: their mean is the
    // exponential's scale.
    const double floor = highest[tail];
    double excess = 0.0;
    for (std::size_t i = 0; i < tail; i++)
        excess += highest[i] - floor;
    const double scale = excess / static_cast<double>(tail);
    // Zero when the whole tail shares the bin of the SNR below it; the exponent would then divide
    // by zero.
    if (!(scale > 0.0))
        return estimate;
    estimate.known = true;
    estimate.tail = static_cast<int>(tail);
    // With a tail of 100 in 10000 chunks, a floor of 8 dB, a scale of 0.5 dB and a threshold of 12
    // dB: 0.01 * e^-8, about 0.0000034.
    estimate.perChunk =
        static_cast<double>(tail) / static_cast<double>(survey.chunks) * std::exp(-(threshold - floor) / scale);
    return estimate;
}

std::string snrHistogram(const std::vector<float>& snrs, double binDb, int width)
{
    if (snrs.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(snrs.begin(), snrs.end());
    // Bins start at multiples of binDb: with 0.5 dB, SNRs from 7.3 to 9.1 start at 7.0 and fill 5
    // bins.
    const double first = std::floor(*lowest / binDb) * binDb;
    const int bins = static_cast<int>(std::floor((*highest - first) / binDb)) + 1;
    std::vector<long> counts(static_cast<std::size_t>(bins), 0);
    for (float snr : snrs)
        counts[static_cast<std::size_t>(std::min(bins - 1, static_cast<int>(std::floor((snr - first) / binDb))))]++;
    const long most = *std::max_element(counts.begin(), counts.end());

    std::string out;
    char line[64];
    for (int i = 0; i < bins; i++) {
        std::snprintf(line, sizeof line, "%7.1f to %5.1f dB |", first + i * binDb, first + (i + 1) * binDb);
        out += line;
        // Scaled so that the fullest bin has width marks, with at least one for a bin that is not
        // empty: at width 40 and a fullest bin of 500, 250 give 20 and 1 gives 1.
        const long bar = counts[static_cast<std::size_t>(i)] == 0
                             ? 0
                             : std::max(1L, counts[static_cast<std::size_t>(i)] * width / most);
        out.append(static_cast<std::size_t>(bar), '#');
        std::snprintf(line, sizeof line, " %ld\n", counts[static_cast<std::size_t>(i)]);
        out += line;
    }
    return out;
}
