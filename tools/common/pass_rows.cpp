/*
 * Runs a recording through the tone tracker chunk by chunk and hands each result to a callback.
 */
#include "pass_rows.h"

#include <optional>

double chunkStartSeconds(std::int64_t chunk, WordInt n, std::int32_t sampleRate)
{
    // Chunk 1 starts at 0 s. The cast comes first, so the division is not an integer one.
    return static_cast<double>(chunk - 1) * n / sampleRate;
}

std::string decodeRows(Recording& recording, float threshold, const std::function<void(const ToneRow*)>& each,
                       void (*progress)(double), Magnitudes magnitudes)
{
    ToneTracker tracker;
    tracker.snrThreshold = threshold;
    // The DC watch and the screening are set up before the first chunk is read.
    recording.watchDcAbove(threshold);
    if (magnitudes == Magnitudes::NotWanted)
        recording.screenRows(tracker);
    std::string failure = forEachChunk(
        recording,
        [&](const ChunkMeasurement& measured) {
            // A chunk without a row is passed on as null. The row is local, so the callback must
            // copy what it wants to keep.
            const std::optional<ToneRow> row = takeChunk(tracker, measured, recording.sampleRate(), recording.n());
            each(row ? &*row : nullptr);
        },
        progress);
    recording.endScreening();
    return failure;
}
