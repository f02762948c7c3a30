/*
 * Turns tone rows and beeps into lines of CSV, JSON or line protocol. rowFields and beepFields
 * first make a list of named texts, each with a kind, and formatRecord then writes that list in
 * the context's format, using the kind to decide on quoting, omission and suffixes. The CSV header
 * comes from the same lists, so names and values keep one order. Numbers are rounded once, when
 * the list is made, so the formats cannot differ in their digits.
 */
#include "record_formats.h"

#include "pass_rows.h"
#include "text_escapes.h"

#include <charconv>

namespace {

// printf's "%.<decimals>f": to_chars with a precision rounds the exact
// binary value as printf does (halfway to even), several times as fast.
std::string fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so sign, point and the few decimals
    // asked for here fit well within 400. to_chars writes no terminating zero; the string is built
    // from the two pointers instead.
    char text[400];
    return {text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr};
}

std::string whole(std::int64_t value)
{
    return std::to_string(value);
}

// Works on the printed text: a finite number holds just digits, a sign and a point, so an 'i' or
// an 'n' gives away the others.
bool finite(const std::string& number)
{
    return number.find_first_of("in") == std::string::npos;  // inf, -inf, nan
}

}  // namespace

// The match is exact, so "CSV" in capitals is none.
std::optional<RecordFormat> parseRecordFormat(const std::string& text)
{
    if (text == "csv")
        return RecordFormat::Csv;
    if (text == "jsonl")
        return RecordFormat::Jsonl;
    if (text == "influx")
        return RecordFormat::Influx;
    return std::nullopt;
}

RecordContext csvContext(WordInt n, std::int32_t sampleRate, const RecordingStart& start)
{
    RecordContext context;
    context.n = n;
    context.sampleRate = sampleRate;
    context.start = start;
    return context;
}

// Chunks count from 1, so the row's first sample is (chunk - 1) * n: chunk 3 with n 4096 starts at
// sample 8192, which at 8192 Hz is time_s 1.000000.
std::vector<RecordField> rowFields(const ToneRow& row, const RecordContext& c)
{
    return {
        {"time_s", fixed(chunkStartSeconds(row.chunk, c.n, c.sampleRate), 6), RecordField::Number},
        {"time_utc", utcField(c.start, (row.chunk - 1) * c.n, c.sampleRate), RecordField::Time},
        {"beep", whole(row.beep), RecordField::Integer},
        {"frequency_hz", fixed(static_cast<double>(row.toneFreq), 1), RecordField::Number},
        {"temperature_c", fixed(static_cast<double>(row.temperature), 2), RecordField::Number},
        {"snr_db", fixed(static_cast<double>(row.snrDb), 1), RecordField::Number},
        {"chunk", whole(row.chunk), RecordField::Integer},
    };
}

// The end is where the chunk after the last one starts. A beep of chunks 3 to 5 runs from sample
// 2n to sample 5n and counts 5 - 3 + 1 = 3 chunks.
std::vector<RecordField> beepFields(const PassBeep& beep, const RecordContext& c)
{
    return {
        {"beep", whole(beep.beep), RecordField::Integer},
        {"start_s", fixed(chunkStartSeconds(beep.firstChunk, c.n, c.sampleRate), 6), RecordField::Number},
        {"end_s", fixed(chunkStartSeconds(beep.lastChunk + 1, c.n, c.sampleRate), 6), RecordField::Number},
        {"start_utc", utcField(c.start, (beep.firstChunk - 1) * c.n, c.sampleRate), RecordField::Time},
        {"end_utc", utcField(c.start, beep.lastChunk * c.n, c.sampleRate), RecordField::Time},
        {"chunks", whole(beep.lastChunk - beep.firstChunk + 1), RecordField::Integer},
        {"frequency_hz", fixed(beep.frequency, 2), RecordField::Number},
        {"temperature_c", fixed(beep.temperature, 2), RecordField::Number},
        {"snr_db", fixed(static_cast<double>(beep.snrDb), 1), RecordField::Number},
    };
}

std::string recordsHeader(const RecordContext& context, bool beeps)
{
    if (context.format != RecordFormat::Csv)
        return {};
    // The values are thrown away and the names kept. N and the rate are 1 because the start times
    // are still worked out, and a rate of 0 would divide by zero.
    const RecordContext any = csvContext(1, 1, {});
    return csvHeaderOf(beeps ? beepFields(PassBeep{}, any) : rowFields(ToneRow{}, any));
}

std::string csvHeaderOf(const std::vector<RecordField>& fields)
{
    // No name holds a comma, a quote or a line end: none is quoted.
    std::string line;
    for (const RecordField& f : fields) {
        if (!line.empty())
            line += ',';
        line += f.name;
    }
    return line + "\r\n";
}

std::string formatRecord(const std::vector<RecordField>& fields, const RecordContext& c, bool beep,
                         UnixNanoseconds instant)
{
    std::string line;
    switch (c.format) {
    case RecordFormat::Csv:
        // Only a text can hold a comma, a quote or a line end: only it is quoted.
        for (const RecordField& f : fields) {
            // An empty line marks the first field, so that field needs a text, or the comma after
            // it would be lost. Rows lead with time_s and beeps with their number, which are not
            // empty.
            if (!line.empty())
                line += ',';
            line += f.kind == RecordField::Text ? csvField(f.text) : f.text;
        }
        return line + "\r\n";
    case RecordFormat::Jsonl:
        // The recording and the station, then the CSV's columns; a UTC time
        // only where the start is known, a value the report writes as inf
        // or nan (which JSON has no number for) as its text.
        if (!c.recording.empty())
            line += "\"recording\":" + jsonString(c.recording);
        if (!c.station.empty())
            line += std::string(line.empty() ? "" : ",") + "\"station\":" + jsonString(c.station);
        for (const RecordField& f : fields) {
            // Left out here, where CSV keeps an empty column so that the later ones stay under
            // their names.
            if (f.kind == RecordField::Time && f.text.empty())
                continue;
            // Numbers go in bare, except that inf or nan would make the line invalid JSON and so
            // become strings such as "inf".
            const bool text = f.kind == RecordField::Time || f.kind == RecordField::Text || !finite(f.text);
            if (!line.empty())
                line += ',';
            line.append("\"").append(f.name).append("\":").append(text ? jsonString(f.text) : f.text);
        }
        return "{" + line + "}\n";
    case RecordFormat::Influx:
        // Tags in the order of their keys, then the numbers as fields, then
        // the instant; the UTC texts are the timestamp.
        line = std::string("satbeep,record=") + (beep ? "beep" : "row");
        if (!c.recording.empty())
            line += ",recording=" + influxTag(c.recording);
        if (!c.station.empty())
            line += ",station=" + influxTag(c.station);
        {
            std::string values;
            for (const RecordField& f : fields) {
                // Line protocol has no inf or nan either, so such a field is dropped. The integer
                // fields of rows and beeps are always finite, so those records keep the one field
                // that the protocol demands.
                if (f.kind == RecordField::Time || f.kind == RecordField::Text || !finite(f.text))
                    continue;
                if (!values.empty())
                    values += ',';
                values.append(f.name).append("=").append(f.text);
                // The suffix makes the field an integer, as in chunk=12i; without it the database
                // takes the number for a float.
                if (f.kind == RecordField::Integer)
                    values += 'i';
            }
            // The spaces are syntax: the first ends the tags, the next ends the fields and comes
            // before the timestamp.
            line += " " + values;
        }
        return line + " " + std::to_string(instant) + "\n";
    }
    return line;
}

std::string rowRecord(const ToneRow& row, const RecordContext& c)
{
    // The 0 for an unknown start goes unseen in CSV and JSON, which ignore the instant; an influx
    // line would carry it as its timestamp.
    const UnixNanoseconds instant =
        c.start.instant ? instantAtSample(*c.start.instant, (row.chunk - 1) * c.n, c.sampleRate) : 0;
    return formatRecord(rowFields(row, c), c, false, instant);
}

std::string beepRecord(const PassBeep& beep, const RecordContext& c)
{
    const UnixNanoseconds instant =
        c.start.instant ? instantAtSample(*c.start.instant, (beep.firstChunk - 1) * c.n, c.sampleRate) : 0;
    return formatRecord(beepFields(beep, c), c, true, instant);
}

const char* recordExtension(RecordFormat format)
{
    switch (format) {
    case RecordFormat::Jsonl:
        return ".jsonl";
    case RecordFormat::Influx:
        return ".lp";
    case RecordFormat::Csv:
        break;
    }
    return ".csv";
}
