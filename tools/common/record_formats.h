// The rows and beeps of a run in the forms programs read: CSV for
// spreadsheets, JSON Lines (one object a line) for programs, and InfluxDB
// line protocol for time-series dashboards. Every form holds the values
// with the digits the report prints, so a row's values are the report's.
#pragma once

#include "pass_beeps.h"
#include "start_time.h"
#include "tone_analysis.h"

#include <optional>
#include <string>
#include <vector>

enum class RecordFormat { Csv, Jsonl, Influx };

// "csv", "jsonl" or "influx"; anything else is none.
std::optional<RecordFormat> parseRecordFormat(const std::string& text);

// What every record of a run shares.
struct RecordContext {
    RecordFormat format = RecordFormat::Csv;
    WordInt n = 0;
    std::int32_t sampleRate = 0;
    RecordingStart start;
    std::string recording;  // the recording's name, where there is one
    std::string station;    // --station, where given
};

// The context of a run's CSV records.
RecordContext csvContext(WordInt n, std::int32_t sampleRate, const RecordingStart& start);

// One value of a record: its column's name and the text the CSV holds. A
// time is a text that may be empty (left out of JSON, no influx field); a
// text (a file's name) is quoted in CSV as it needs and is no influx field.
struct RecordField {
    const char* name;
    std::string text;
    enum Kind { Number, Integer, Time, Text } kind;
};

// The CSV header of records of these fields: their names.
std::string csvHeaderOf(const std::vector<RecordField>& fields);

// A report row's fields: time_s, time_utc, beep, frequency_hz,
// temperature_c, snr_db, chunk; and a beep's: beep, start_s, end_s,
// start_utc, end_utc, chunks, frequency_hz, temperature_c, snr_db.
std::vector<RecordField> rowFields(const ToneRow& row, const RecordContext& context);
std::vector<RecordField> beepFields(const PassBeep& beep, const RecordContext& context);

// The line that comes before the records: the CSV's header, else nothing.
std::string recordsHeader(const RecordContext& context, bool beeps);

// One record, with its line end: CR LF in CSV, LF in the others. An influx
// record needs the start (the instant of the row's chunk or the beep's first
// chunk, to the nanosecond, is its timestamp).
std::string formatRecord(const std::vector<RecordField>& fields, const RecordContext& context, bool beep,
                         UnixNanoseconds instant);
std::string rowRecord(const ToneRow& row, const RecordContext& context);
std::string beepRecord(const PassBeep& beep, const RecordContext& context);

// The file extension of a format's records: ".csv", ".jsonl", ".lp".
const char* recordExtension(RecordFormat format);
