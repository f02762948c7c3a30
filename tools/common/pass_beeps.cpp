/*
 * Groups tone rows into beeps and gives each a fine frequency and temperature. addRow builds the
 * list in row order; once a beep has ended, lastOfBeaconBeep finds the neighbours that belong with
 * it, beepSampleSpan says which samples are needed, and refineBeep writes one shared estimate into
 * the group. Chunks are numbered from 1.
 */
#include "pass_beeps.h"

#include "pass_rows.h"
#include "record_formats.h"
#include "temperature.h"

#include <algorithm>
#include <cstdio>

void addRow(std::vector<PassBeep>& beeps, const ToneRow& row)
{
    if (row.startsBeep || beeps.empty()) {
        PassBeep beep;
        beep.beep = row.beep;
        beep.firstChunk = row.chunk;
        beep.snrDb = row.snrDb;
        beep.binFrequency = row.toneFreq;
        beeps.push_back(beep);
    }
    PassBeep& beep = beeps.back();
    beep.lastChunk = row.chunk;
    // Strictly greater, so the earliest of equally strong rows keeps its frequency.
    if (row.snrDb > beep.snrDb) {
        beep.snrDb = row.snrDb;
        beep.binFrequency = row.toneFreq;
    }
}

bool continuesBeep(const PassBeep& before, const PassBeep& after, WordInt n, std::int32_t sampleRate)
{
    // The chunks between the two beeps, in samples, against a twentieth of a second. At 48000 Hz
    // the limit is 2400: with n = 1024, two missing chunks (2048) still join, three (3072) do not.
    return (after.firstChunk - 1 - before.lastChunk) * n <= sampleRate / 20;
}

std::size_t lastOfBeaconBeep(const std::vector<PassBeep>& beeps, std::size_t first, WordInt n, std::int32_t sampleRate)
{
    std::size_t last = first;
    // Each beep is compared with its direct neighbour, so a chain of short gaps joins however long
    // it grows.
    while (last + 1 < beeps.size() && continuesBeep(beeps[last], beeps[last + 1], n, sampleRate))
        last++;
    return last;
}

void beepSampleSpan(const std::vector<PassBeep>& beeps, std::size_t first, std::size_t last, WordInt n,
                    std::int32_t sampleRate, std::int64_t& from, std::int64_t& count)
{
    // The span is widened by the reach on both sides and held at 0 at the start. The count is
    // taken from the held value, so the end does not move; it is not held to the recording's
    // length.
    from = std::max<std::int64_t>((beeps[first].firstChunk - 1) * n - beepReach(n, sampleRate), 0);
    count = beeps[last].lastChunk * n + beepReach(n, sampleRate) - from;
}

std::int64_t samplesAfterBeep(WordInt n, std::int32_t sampleRate)
{
    return beepReach(n, sampleRate) + n;
}

void refineBeep(std::vector<PassBeep>& beeps, std::size_t first, std::size_t last, const BeepSamples& samples,
                WordInt n, std::int32_t sampleRate)
{
    // The pitch of the strongest row of them all to start from.
    std::size_t strongest = first;
    for (std::size_t b = first; b <= last; b++) {
        if (beeps[b].snrDb > beeps[strongest].snrDb)
            strongest = b;
    }
    const BeepEstimate estimate = estimateBeepFrequency(samples, beeps[first].firstChunk, beeps[last].lastChunk, n,
                                                        sampleRate, beeps[strongest].binFrequency);
    // The report's beeps keep their own chunks and SNR; only the fine values are shared.
    for (std::size_t b = first; b <= last; b++) {
        beeps[b].frequency = estimate.frequency;
        beeps[b].temperature = temperatureCubic(estimate.frequency);
    }
}
