#include "tone_analysis.h"

#include "report_format.h"
#include "run_setup.h"
#include "temperature.h"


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
