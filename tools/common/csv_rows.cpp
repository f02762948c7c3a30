#include "csv_rows.h"

#include "pass_rows.h"

#include <cstdio>

std::string csvRecord(const ToneRow& row, WordInt n, std::int32_t sampleRate)
{
    char record[256];
    const int length = std::snprintf(record, sizeof record, "%.6f,%lld,%.1f,%.2f,%.1f,%lld\r\n",
                                     chunkStartSeconds(row.chunk, n, sampleRate), static_cast<long long>(row.beep),
                                     static_cast<double>(row.toneFreq), static_cast<double>(row.temperature),
                                     static_cast<double>(row.snrDb), static_cast<long long>(row.chunk));
    return std::string(record, static_cast<std::size_t>(length));
}
