#include "pass_beeps.h"

#include "pass_rows.h"
#include "sample_reader.h"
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
    if (row.snrDb > beep.snrDb) {
        beep.snrDb = row.snrDb;
        beep.binFrequency = row.toneFreq;
    }
}

namespace {

// How far beyond its tone chunks a beep's tone may reach.
std::int64_t reach(WordInt n, std::int32_t sampleRate)
{
    return std::max<std::int64_t>(n, sampleRate / 20);
}

}  // namespace

void beepSampleSpan(const PassBeep& beep, WordInt n, std::int32_t sampleRate, std::int64_t& from,
                    std::int64_t& count)
{
    from = std::max<std::int64_t>((beep.firstChunk - 1) * n - reach(n, sampleRate), 0);
    count = beep.lastChunk * n + reach(n, sampleRate) - from;
}

void refineBeep(PassBeep& beep, const BeepSamples& samples, WordInt n, std::int32_t sampleRate)
{
    const BeepEstimate estimate =
        estimateBeepFrequency(samples, beep.firstChunk, beep.lastChunk, n, sampleRate, beep.binFrequency);
    beep.frequency = estimate.frequency;
    beep.temperature = temperatureCubic(estimate.frequency);
}

std::string refineBeepsFromFile(const std::string& path, std::vector<PassBeep>& beeps, WordInt n,
                                std::int32_t sampleRate)
{
    SampleReader reader;
    if (std::string failure = reader.open(path); !failure.empty())
        return failure;
    for (PassBeep& beep : beeps) {
        std::int64_t from = 0;
        std::int64_t count = 0;
        beepSampleSpan(beep, n, sampleRate, from, count);
        refineBeep(beep, reader.read(from, count), n, sampleRate);
    }
    return {};
}

std::string beepCsvRecord(const PassBeep& beep, WordInt n, std::int32_t sampleRate)
{
    char record[256];
    const int length = std::snprintf(record, sizeof record, "%lld,%.6f,%.6f,%lld,%.2f,%.2f,%.1f\r\n",
                                     static_cast<long long>(beep.beep), chunkStartSeconds(beep.firstChunk, n, sampleRate),
                                     chunkStartSeconds(beep.lastChunk + 1, n, sampleRate),
                                     static_cast<long long>(beep.lastChunk - beep.firstChunk + 1), beep.frequency,
                                     beep.temperature, static_cast<double>(beep.snrDb));
    return std::string(record, static_cast<std::size_t>(length));
}
