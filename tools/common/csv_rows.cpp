/*
 * Thin adapters that pack a run's parameters into a CSV context for the shared record formatter,
 * and give a sample's UTC text.
 */
#include "csv_rows.h"

#include "pass_rows.h"
#include "record_formats.h"

#include <cstdio>

std::string utcField(const RecordingStart& start, std::int64_t sample, std::int32_t sampleRate)
{
    return start.instant ? utcAtSample(*start.instant, sample, sampleRate) : "";
}

std::string csvRecord(const ToneRow& row, WordInt n, std::int32_t sampleRate, const RecordingStart& start)
{
    return rowRecord(row, csvContext(n, sampleRate, start));
}
