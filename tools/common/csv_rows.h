// The rows as CSV records (RFC 4180, CR LF line ends), as satbeep-csv
// writes them to a file and satbeep-live to its standard output.
#pragma once

#include "start_time.h"
#include "tone_analysis.h"

#include <cstdint>
#include <string>

// No field ever holds a comma, a quote or a line end: nothing is quoted.
inline constexpr char kCsvHeader[] = "time_s,time_utc,beep,frequency_hz,temperature_c,snr_db,chunk\r\n";

// The record of a report row: the chunk's start time from the recording's
// start and in UTC (empty where the start is unknown), its beep, and the
// frequency, temperature and SNR as the report gives them.
std::string csvRecord(const ToneRow& row, WordInt n, std::int32_t sampleRate, const RecordingStart& start = {});

// The UTC time of a recording's sample, or an empty text without a start.
std::string utcField(const RecordingStart& start, std::int64_t sample, std::int32_t sampleRate);
