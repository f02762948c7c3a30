#include "csv_rows.h"

#include "pass_rows.h"

#include <cstdio>

std::string utcField(const RecordingStart& start, std::int64_t sample, std::int32_t sampleRate)
{
    return start.instant ? utcAtSample(*start.instant, sample, sampleRate) : "";
}

std::string csvRecord(const ToneRow& row, WordInt n, std::int32_t sampleRate, const RecordingStart& start)
{
    char record[256];
    const std::string utc = utcField(start, (row.chunk - 1) * n, sampleRate);
    const int length = std::snprintf(record, sizeof record, "%.6f,%s,%lld,%.1f,%.2f,%.1f,%lld\r\n",
                                     chunkStartSeconds(row.chunk, n, sampleRate), utc.c_str(),
                                     static_cast<long long>(row.beep),
                                     static_cast<double>(row.toneFreq), static_cast<double>(row.temperature),
                                     static_cast<double>(row.snrDb), static_cast<long long>(row.chunk));
    return std::string(record, static_cast<std::size_t>(length));
}
