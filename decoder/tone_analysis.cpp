#include "tone_analysis.h"

#include "report_format.h"
#include "single_precision.h"
#include "temperature.h"

namespace {

// snr > threshold, strictly; a NaN on either side is no tone. Decided on the
// bits first: an emulated FPU (DOSBox's) takes NaN > 1 for true.
bool exceeds(float snr, float threshold)
{
    return !isNan(snr) && !isNan(threshold) && snr > threshold;
}

}  // namespace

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

std::optional<ToneRow> takeChunk(ToneTracker& tracker, const ChunkMeasurement& measured, std::int32_t sampleRate,
                                 WordInt n)
{
    tracker.chunkCount++;
    const float toneFreq = binFrequency(measured.peakBin, sampleRate, n);

    if (!(exceeds(measured.snrDb, tracker.snrThreshold) && isInBand(tracker, measured, toneFreq)))
        return std::nullopt;

    ToneRow row;
    // A beep starts unless the chunk before was a tone chunk; chunk 1 always
    // starts one (lastToneChunk is 0 before the first tone).
    row.startsBeep = tracker.lastToneChunk < tracker.chunkCount - 1 || tracker.chunkCount == 1;
    if (row.startsBeep)
        tracker.nextBeep++;
    row.beep = tracker.nextBeep - 1;
    row.chunk = tracker.chunkCount;
    row.toneFreq = toneFreq;
    row.temperature = static_cast<float>(temperatureCubic(toneFreq));
    row.snrDb = measured.snrDb;
    tracker.lastToneChunk = tracker.chunkCount;
    return row;
}

bool recordChunk(ToneTracker& tracker, const ChunkMeasurement& measured, std::int32_t sampleRate, WordInt n,
                 std::FILE* report)
{
    const std::optional<ToneRow> row = takeChunk(tracker, measured, sampleRate, n);
    if (!row)
        return false;
    writeReportRow(report, *row);
    return true;
}

void writeReportRow(std::FILE* report, const ToneRow& row)
{
    if (row.startsBeep)
        writeBeepHeading(report, row.beep);
    writeDataRow(report, row.toneFreq, row.temperature, row.snrDb, row.chunk);
}
