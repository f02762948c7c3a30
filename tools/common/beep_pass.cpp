/*
 * Ties the decoder's pass to the refiner: each chunk goes to the caller's `each` first and then to
 * the refiner, which measures beeps from the samples the keeper holds and appends them to `beeps`.
 */
#include "beep_pass.h"

#include "beep_refiner.h"
#include "sample_keeper.h"

std::string decodeRowsAndBeeps(Recording& recording, float threshold, std::vector<PassBeep>& beeps,
                               const std::function<void(const ToneRow*)>& each, void (*progress)(double),
                               Magnitudes magnitudes)
{
    SampleKeeper keeper;
    recording.keepSamples(keeper);
    KeptSamples samples(keeper, recording.bytesPerSample());
    // Named rather than passed as a temporary: the refiner keeps only a reference to it.
    const std::function<void(const PassBeep&)> done = [&](const PassBeep& beep) { beeps.push_back(beep); };
    BeepRefiner refiner(recording.n(), recording.sampleRate(), recording.dataSamples(), samples, done);
    const std::string failure = decodeRows(
        recording, threshold,
        [&](const ToneRow* row) {
            if (each)
                each(row);
            refiner.afterChunk(row);
        },
        progress, magnitudes);
    recording.stopKeepingSamples();
    refiner.finish();
    return failure;
}
