#include "tone_analysis.h"

#include "report_format.h"
#include "run_setup.h"
#include "temperature.h"
#include "realfftf.h"

#include <cmath>

ChunkMeasurement measureChunk(const double* chunkBuffer, double* magnitudeBuffer, WordInt n)
{
    const WordInt bins = static_cast<WordInt>(n / 2);
    for (WordInt k = 0; k < bins; k++) {
        const double re = chunkBuffer[BitReversed[k]];
        const double im = chunkBuffer[BitReversed[k] + 1];
        magnitudeBuffer[k] = std::sqrt(re * re + im * im);
    }

    // A later bin takes over only by exceeding the single-precision peak.
    ChunkMeasurement m;
    m.peakMag = static_cast<float>(magnitudeBuffer[0]);
    for (WordInt k = 1; k < bins; k++) {
        if (magnitudeBuffer[k] > m.peakMag) {
            m.peakMag = static_cast<float>(magnitudeBuffer[k]);
            m.peakBin = k;
        }
    }

    // Every bin but DC and the peak, the sum rounded to single precision
    // after each addition, then divided by the number of bins, not of terms.
    float noise = 0.0f;
    for (WordInt k = 1; k < m.peakBin; k++)
        noise = static_cast<float>(noise + magnitudeBuffer[k] * magnitudeBuffer[k]);
    for (WordInt k = static_cast<WordInt>(m.peakBin + 1); k < bins; k++)
        noise = static_cast<float>(noise + magnitudeBuffer[k] * magnitudeBuffer[k]);
    noise = static_cast<float>(noise / (n / 2.0));
    m.noiseRms = static_cast<float>(std::sqrt(static_cast<double>(noise)));

    if (m.noiseRms != 0.0f)
        m.snrDb = toSingle(20.0 * std::log10(static_cast<double>(m.peakMag) / m.noiseRms));
    return m;
}

float binFrequency(WordInt bin, std::int32_t sampleRate, WordInt n)
{
    return toSingle(static_cast<double>(bin) * sampleRate / n);
}

bool isInBand(const ToneTracker& tracker, const ChunkMeasurement& measured, float toneFreq)
{
    // Digital silence, or a spectrum with nothing but DC and the peak, has no
    // noise to compare with: no tone, whatever the peak.
    return measured.noiseRms != 0.0f && toneFreq < tracker.bandHigh && toneFreq > tracker.bandLow;
}

bool recordChunk(ToneTracker& tracker, const ChunkMeasurement& measured, std::int32_t sampleRate, WordInt n,
                 std::FILE* report)
{
    tracker.chunkCount++;
    const float toneFreq = binFrequency(measured.peakBin, sampleRate, n);

    if (!(measured.snrDb > tracker.snrThreshold && isInBand(tracker, measured, toneFreq)))
        return false;

    if (tracker.lastToneChunk < tracker.chunkCount - 1 || tracker.chunkCount == 1) {
        writeBeepHeading(report, tracker.nextBeep);
        tracker.nextBeep++;
    }
    const float temperature = static_cast<float>(temperatureCubic(toneFreq));
    writeDataRow(report, toneFreq, temperature, measured.snrDb, tracker.chunkCount);
    tracker.lastToneChunk = tracker.chunkCount;
    return true;
}
