/*
 * Turns rows and beeps into records and hands them to each destination: standard output, the
 * report, the MQTT publisher or the InfluxDB writer. The beeps flag decides which of the two kinds
 * a record sink passes on, while the report takes rows regardless. Failures while running are kept
 * or printed, and finish() sums them up as one line.
 */
#include "record_sinks.h"

#include "report_format.h"
#include "tool_cli.h"

void StandardOutputSink::row(const ToneRow& row)
{
    if (!beeps_)
        out_.put(rowRecord(row, context_));
}

void StandardOutputSink::beep(const PassBeep& beep)
{
    if (beeps_)
        out_.put(beepRecord(beep, context_));
}

void ReportSink::row(const ToneRow& row)
{
    writeReportRow(file_, row);
    std::fflush(file_);
}

std::string ReportSink::finish()
{
    closeOutput(program_, name_, file_);
    return {};
}

namespace {

// The record's JSON object, without its line end.
std::string withoutLineEnd(std::string line)
{
    // Relies on the record ending in exactly one line end character; an empty string must not come
    // here.
    line.pop_back();
    return line;
}

// Works on a copy because the sinks hold the context by reference: its format stays as it was, and
// each record sees the start time known by then.
RecordContext contextIn(RecordContext context, RecordFormat format)
{
    context.format = format;
    return context;
}

}  // namespace

void MqttSink::row(const ToneRow& row)
{
    if (!beeps_)
        publish(withoutLineEnd(rowRecord(row, contextIn(context_, RecordFormat::Jsonl))));
}

void MqttSink::beep(const PassBeep& beep)
{
    publish(withoutLineEnd(beepRecord(beep, contextIn(context_, RecordFormat::Jsonl))));
}

void MqttSink::publish(std::string json)
{
    // A refused record is counted here, and the publisher takes it out of its own count, so
    // finish() never waits for its acknowledgement.
    if (const std::string failure = publisher_.publish(json); !failure.empty()) {
        unpublished_++;
        std::fprintf(stderr, "%s: a record was not published to the MQTT broker: %s\n", program_, failure.c_str());
    }
}

std::string MqttSink::finish()
{
    // What the broker has not acknowledged yet: it may be reconnecting.
    if (const long long unacknowledged = publisher_.finish(30.0); unacknowledged > 0)
        return std::to_string(unacknowledged) + " records were not acknowledged by the MQTT broker";
    if (unpublished_ > 0)
        return std::to_string(unpublished_) + " records were not published to the MQTT broker";
    return {};
}

void InfluxSink::row(const ToneRow& row)
{
    if (!beeps_)
        writer_.add(rowRecord(row, contextIn(context_, RecordFormat::Influx)));
}

void InfluxSink::beep(const PassBeep& beep)
{
    writer_.add(beepRecord(beep, contextIn(context_, RecordFormat::Influx)));
}

std::string InfluxSink::finish()
{
    // The wait comes before the refusal is read, so that a refusal arriving during it is still
    // reported, ahead of the mere count of waiting records.
    const long long waiting = writer_.finish(30.0);
    if (std::string refusal = writer_.refusal(); !refusal.empty())
        return refusal;
    if (waiting > 0)
        return std::to_string(waiting) + " records were not written to InfluxDB: it did not take them within 30 s";
    return {};
}
